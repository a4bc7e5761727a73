// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/SystemNames.h"

namespace {

// Turns names given as bytes into QString and back without loss. Valid UTF-8 is decoded as usual;
// any other byte is held as a lone low surrogate, this base plus the byte, which SystemName turns
// into the same byte again. Valid UTF-8 never yields a lone surrogate, so the two cannot be
// confused.
constexpr char16_t HeldByteBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, with its code point, or 0
// where the byte there starts none: overlong forms, surrogates and code
// points past U+10FFFF are not UTF-8 either.
int Utf8Sequence(const unsigned char* at, qsizetype left, char32_t& point)
{
    const unsigned char lead = at[0];
    int length = 0;
    char32_t least = 0;
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence, so none of
    // them is a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (at[i] & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 has the right shape but gives 0,
    // below the least value for three bytes.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

QString NameFromSystem(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    for (qsizetype i = 0; i < size;) {
        if (data[i] < 0x80) {
            name.append(QChar(data[i]));
            ++i;
            continue;
        }
        char32_t point = 0;
        if (const int length = Utf8Sequence(data + i, size - i, point); length > 0) {
            if (point > 0xFFFF) {
                const QChar pair[2] = {QChar::highSurrogate(point), QChar::lowSurrogate(point)};
                name.append(pair, 2);
            } else {
                name.append(QChar(char16_t(point)));
            }
            i += length;
        } else {
            // Byte E9 becomes U+DCE9. Only this one byte is consumed, so a valid sequence starting
            // right after it is still decoded.
            name.append(QChar(char16_t(HeldByteBase + data[i])));
            ++i;
        }
    }
    return name;
}

QByteArray SystemName(const QString& name)
{
    QByteArray bytes;
    // Three bytes a unit is the most needed: a surrogate pair takes four for its two units.
    bytes.reserve(name.size() * 3);
    const auto put = [&](char32_t point) {
        if (point < 0x80) {
            bytes.append(char(point));
        } else if (point < 0x800) {
            bytes.append(char(0xC0 | (point >> 6)));
            bytes.append(char(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            bytes.append(char(0xE0 | (point >> 12)));
            bytes.append(char(0x80 | ((point >> 6) & 0x3F)));
            bytes.append(char(0x80 | (point & 0x3F)));
        } else {
            bytes.append(char(0xF0 | (point >> 18)));
            bytes.append(char(0x80 | ((point >> 12) & 0x3F)));
            bytes.append(char(0x80 | ((point >> 6) & 0x3F)));
            bytes.append(char(0x80 | (point & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // Pairs are tested before held bytes because a pair's second half can fall in their range:
        // U+1F480 is D83D DC80, and its DC80 is not a held byte 80.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            put(QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
            ++i;
        } else if (unit >= HeldByteBase + 0x80 && unit <= HeldByteBase + 0xFF) {
            bytes.append(char(unit - HeldByteBase));
        } else if (QChar::isSurrogate(unit)) {
            // Other lone surrogates have no UTF-8 form and are written as U+FFFD, so such a name
            // does not read back the same.
            put(QChar::ReplacementCharacter);
        } else {
            put(unit);
        }
    }
    return bytes;
}
