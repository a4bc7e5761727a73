// SPDX-License-Identifier: GPL-3.0-or-later
// StrToNumber on any text. It must never fail and never give a NaN or an
// infinity; for a plain decimal number (sign, digits, "." and digits, with
// commas and blanks anywhere) it must give what the C library's strtod gives
// for the same digits, or 0 when they are out of range.
#include "FuzzSupport.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The digits without commas and blanks, when they form a plain decimal
// number; empty otherwise.
std::string PlainDecimal(const QString& text)
{
    std::string cleaned;
    for (QChar c : text)
        if (c != u',' && c != u' ')
            cleaned.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    size_t i = 0;
    if (i < cleaned.size() && (cleaned[i] == '+' || cleaned[i] == '-'))
        ++i;
    bool digit = false, point = false;
    for (; i < cleaned.size(); ++i) {
        if (cleaned[i] >= '0' && cleaned[i] <= '9')
            digit = true;
        else if (cleaned[i] == '.' && !point)
            point = true;
        else
            return std::string();
    }
    return digit ? cleaned : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double value = StrToNumber(text);
    Require(std::isfinite(value), "StrToNumber gives a finite number");

    const std::string plain = PlainDecimal(text);
    if (plain.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    double expected = std::strtod(plain.c_str(), &end);
    Require(end == plain.c_str() + plain.size(), "the oracle reads the whole number");
    // Out of range: beyond the largest double, or nothing left but zero.
    const bool nonZeroDigits = plain.find_first_of("123456789") != std::string::npos;
    if (std::isinf(expected) || (expected == 0 && nonZeroDigits))
        expected = 0;
    Require(value == expected, "a plain decimal number reads as strtod reads it");
    return 0;
}
