// SPDX-License-Identifier: GPL-3.0-or-later
// The general number text of any double, as a round trip: the text holds at
// most 15 significant digits, without trailing zeros, in the fixed form for
// decimal exponents -3 to 15 and the scientific form otherwise, and reading
// it back gives the value rounded to 15 significant digits (halves away from
// zero on its 18-digit expansion). The 18 digits come from the C library's
// printf, independently of the code under test.
#include "FuzzSupport.h"

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Decimal {
    std::string Digits;  // d1 d2 ... without trailing zeros
    int Exponent = 0;    // the value is 0.d1d2... x 10^Exponent
};

Decimal RoundedTo15Digits(double magnitude)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", magnitude);
    Decimal d;
    const char* e = std::strchr(buffer, 'e');
    for (const char* p = buffer; p < e; ++p)
        if (*p != '.')
            d.Digits.push_back(*p);
    d.Exponent = std::atoi(e + 1) + 1;
    const bool up = d.Digits[15] >= '5';
    d.Digits.resize(15);
    if (up) {
        int k = 14;
        while (k >= 0 && d.Digits[k] == '9')
            d.Digits[k--] = '0';
        if (k < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            d.Digits.pop_back();
            ++d.Exponent;
        } else {
            ++d.Digits[k];
        }
    }
    while (d.Digits.back() == '0')
        d.Digits.pop_back();
    return d;
}

// Reads digits and exponent back out of a general number text.
Decimal FromText(const std::string& text, char separator, bool& wellFormed)
{
    Decimal d;
    wellFormed = true;
    size_t i = text[0] == '-' ? 1 : 0;
    const size_t e = text.find('E');
    const std::string mantissa = text.substr(i, e == std::string::npos ? std::string::npos : e - i);
    const size_t point = mantissa.find(separator);
    std::string digits = mantissa;
    if (point != std::string::npos)
        digits.erase(point, 1);
    int exponent = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
    if (e != std::string::npos) {
        wellFormed = point == std::string::npos ? mantissa.size() == 1 : point == 1;
        exponent = std::atoi(text.c_str() + e + 1) + 1;
    }
    const size_t first = digits.find_first_not_of('0');
    wellFormed = wellFormed && first != std::string::npos;
    if (!wellFormed)
        return d;
    exponent -= static_cast<int>(first);
    digits.erase(0, first);
    wellFormed = digits.back() != '0' || point == std::string::npos;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    d.Digits = digits;
    d.Exponent = exponent;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    LocaleSettings locale;
    locale.DecimalSeparator = size > sizeof(double) && data[sizeof(double)] % 2 ? u',' : u'.';
    const std::string text = GeneralNumberText(value, locale).toStdString();
    if (!std::isfinite(value)) {
        Require(text == (std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF"), "special values");
        return 0;
    }
    if (value == 0) {
        Require(text == "0", "zero is written 0");
        return 0;
    }

    const char separator = static_cast<char>(locale.DecimalSeparator.unicode());
    bool wellFormed = false;
    const Decimal shown = FromText(text, separator, wellFormed);
    Require(wellFormed, "one digit before the point in the scientific form, no trailing zeros");
    Require((text[0] == '-') == (value < 0), "the sign");
    const Decimal expected = RoundedTo15Digits(std::fabs(value));
    Require(shown.Digits == expected.Digits && shown.Exponent == expected.Exponent,
            "the digits are the value's rounded to 15 significant digits");
    const bool scientific = text.find('E') != std::string::npos;
    Require(scientific == (expected.Exponent < -3 || expected.Exponent > 15), "fixed or scientific by exponent");

    // Reading the text back gives the rounded value.
    std::string readable = text;
    for (char& c : readable)
        if (c == separator)
            c = '.';
    const std::string rounded =
        std::string(value < 0 ? "-" : "") + "0." + expected.Digits + "e" + std::to_string(expected.Exponent);
    Require(std::strtod(readable.c_str(), nullptr) == std::strtod(rounded.c_str(), nullptr),
            "the text reads back as the rounded value");
    return 0;
}
