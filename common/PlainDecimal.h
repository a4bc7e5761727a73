// SPDX-License-Identifier: GPL-3.0-or-later
// The quick reading of the one form nearly every number of a track takes:
// an optional minus, digits, and a "." with more digits. Millions of them
// stand in a long track, and a call through the general parser for each
// costs more than the reading itself.
#pragma once

#include <QtGlobal>

// Powers of ten that a double holds exactly.
inline constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads a plain decimal at `p`: "-" or nothing, then one digit or more, then
// "." and one digit or more, or nothing; at most 19 digits in all, whose
// value without the point is at most 2^53. Returns where the digits end and
// stores the number, which is the double ParseDecimalPrefix gives for the
// same text (the same one rounding: the digits divided by an exact power of
// ten). Returns nullptr, storing nothing, for any other text: another form
// ("+5", ".5", "5.", "1e3"), too many digits, or no number at all, which the
// general parser is left to read or refuse. What follows the number is the
// caller's to check.
inline const char* ReadPlainDecimal(const char* p, const char* end, double& value)
{
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* const first = p;
    quint64 mantissa = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10)
        mantissa = mantissa * 10 + static_cast<unsigned char>(*p++ - '0');
    if (p == first)
        return nullptr;
    qsizetype fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = p++;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10)
            mantissa = mantissa * 10 + static_cast<unsigned char>(*p++ - '0');
        fraction = p - point - 1;
        if (fraction == 0)
            return nullptr;
    }
    // Up to 19 digits cannot wrap the mantissa; below 2^53 it is exact.
    constexpr quint64 ExactMantissa = quint64(1) << 53;
    if (p - first - (fraction > 0 ? 1 : 0) > 19 || mantissa > ExactMantissa)
        return nullptr;
    const double m = static_cast<double>(mantissa);
    value = fraction > 0 ? m / ExactPowersOfTen[fraction] : m * ExactPowersOfTen[0];
    if (negative)
        value = -value;
    return p;
}
