// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/GpxEncodings.h"

#include <QStringDecoder>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace gpx {

#ifdef Q_OS_WIN
namespace {

// Windows knows its code pages by number only: the names that XML files
// declare, and the code page of each.
UINT CodePageNumber(QByteArray name)
{
    // Every name compared below is in lower case, so this makes the match indifferent to case.
    name = name.toLower();
    static const struct {
        const char* Name;
        UINT Number;
    } named[] = {
        {"shift_jis", 932}, {"sjis", 932}, {"ms_kanji", 932}, {"windows-31j", 932}, {"euc-jp", 20932},
        {"gbk", 936}, {"gb2312", 936}, {"big5", 950}, {"euc-kr", 949}, {"ks_c_5601-1987", 949},
        {"koi8-r", 20866}, {"koi8-u", 21866}, {"macintosh", 10000}, {"macroman", 10000},
        {"x-mac-roman", 10000}, {"mac", 10000}, {"tis-620", 874},
    };
    // The exact names go before the prefixes: "windows-31j" also starts with "windows-", but "31j"
    // is no number and would give 0.
    for (const auto& entry : named)
        if (name == entry.Name)
            return entry.Number;
    bool ok = false;
    for (const QByteArrayView prefix : {"windows-", "x-cp", "cp", "ibm"}) {
        if (name.startsWith(prefix)) {
            const UINT number = name.sliced(prefix.size()).toUInt(&ok);
            return ok ? number : 0;
        }
    }
    if (name.startsWith("iso-8859-") || name.startsWith("iso8859-") || name.startsWith("iso_8859-")) {
        // The part follows the last hyphen in all three spellings: "iso-8859-15" gives 15, and so
        // code page 28605.
        const UINT part = name.sliced(name.lastIndexOf('-') + 1).toUInt(&ok);
        return ok && part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    return 0;
}

}  // namespace

CodePage::CodePage(const QByteArray& name) : fCodePage(CodePageNumber(name))
{
    CPINFO info;
    // A number that Windows has no code page for becomes 0, the mark of an invalid one. To Windows
    // 0 means the system's own ANSI code page, so IsValid has to be asked before decoding.
    if (fCodePage != 0 && !GetCPInfo(fCodePage, &info))
        fCodePage = 0;
}

bool CodePage::IsValid() const
{
    return fCodePage != 0;
}

QString CodePage::Decode(QByteArrayView bytes) const
{
    // MultiByteToWideChar fails on a size of 0, which would be taken below for bytes that cannot
    // be decoded.
    if (bytes.isEmpty())
        return QString();
    // Strictly: without it, a byte that starts a longer character (a lead
    // byte of Shift_JIS) would pass for the code page's default character.
    const int size = static_cast<int>(bytes.size());
    // With no output buffer the call only counts the UTF-16 units needed; it gives 0 when the
    // bytes are invalid.
    const int needed = MultiByteToWideChar(fCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (needed <= 0)
        return QString(QChar::ReplacementCharacter);
    QString text(needed, Qt::Uninitialized);
    MultiByteToWideChar(fCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        needed);
    return text;
}
#else
// Stateless, so that a lead byte tried alone is an error at once and is not held back to be joined
// to the bytes of the next call.
CodePage::CodePage(const QByteArray& name) : fDecoder(name.constData(), QStringConverter::Flag::Stateless) {}

bool CodePage::IsValid() const
{
    return fDecoder.isValid();
}

QString CodePage::Decode(QByteArrayView bytes) const
{
    return fDecoder.decode(bytes);
}
#endif

namespace {

// The character that `bytes` make in `codePage`, or -1 when they are not
// exactly one character of the parser's range.
int SingleCharacter(const CodePage& codePage, QByteArrayView bytes)
{
    const QString text = codePage.Decode(bytes);
    // A character beyond the BMP takes two UTF-16 units, so the size check refuses it too.
    if (text.size() != 1 || text[0] == QChar::ReplacementCharacter || text[0].isSurrogate())
        return -1;
    return text[0].unicode();
}

}  // namespace

bool UnknownEncoding::Describe(XML_Encoding* info)
{
    if (!fCodePage.IsValid())
        return false;
    // fLength keeps what the parser's map gets: a character when 0 or more, minus a length from -2
    // down, -1 for a byte that starts nothing. Convert reads the lengths back from it.
    for (int byte = 0; byte < 256; ++byte)
        info->map[byte] = fLength[byte] = Describe(static_cast<char>(byte));
    // The parser holds a bare pointer to this object, which must therefore stay alive and in place
    // while the parser may convert. With no release function, the parser never frees it.
    info->data = this;
    info->convert = &Convert;
    info->release = nullptr;
    return true;
}

// The character of a one-byte sequence, or minus the length of a longer one
// (found by trying it with the bytes that usually follow), or -1.
int UnknownEncoding::Describe(char first) const
{
    const int single = SingleCharacter(fCodePage, QByteArrayView(&first, 1));
    if (single >= 0)
        return single;
    // In Shift_JIS, 0x82 alone is no character, but 0x82 0x4F is one, so 0x82 gives -2.
    for (int second = 0x40; second <= 0xFE; ++second) {
        const char pair[] = {first, static_cast<char>(second)};
        if (SingleCharacter(fCodePage, QByteArrayView(pair, 2)) >= 0)
            return -2;
    }
    // The third byte stays at 0xA1, which limits the search to 94 tries per lead byte.
    for (int second = 0xA1; second <= 0xFE; ++second) {
        const char three[] = {first, static_cast<char>(second), '\xA1'};
        if (SingleCharacter(fCodePage, QByteArrayView(three, 3)) >= 0)
            return -3;
    }
    return -1;
}

int UnknownEncoding::Convert(void* data, const char* bytes)
{
    const auto* self = static_cast<const UnknownEncoding*>(data);
    // The stored value is negative for a lead byte: -2 means that two bytes are read from `bytes`,
    // which carries no size of its own.
    const int length = -self->fLength[static_cast<unsigned char>(bytes[0])];
    return SingleCharacter(self->fCodePage, QByteArrayView(bytes, length));
}

QByteArray SourceEncoding::ToUtf8(QByteArray bytes) const
{
    switch (What) {
    case Utf8: return bytes;
    case Latin1: return QString::fromLatin1(bytes).toUtf8();
    case Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE, QStringConverter::Flag::Stateless)(bytes).operator QString().toUtf8();
    case Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE, QStringConverter::Flag::Stateless)(bytes).operator QString().toUtf8();
    case Other: return Unknown ? Unknown->Decode(bytes).toUtf8() : bytes;
    }
    return bytes;
}

bool SourceEncoding::StartsWithCharacter(QByteArrayView bytes) const
{
    // Answered here because StartsWithUtf8Character says false for no bytes.
    if (bytes.isEmpty())
        return true;
    switch (What) {
    case Utf8: return StartsWithUtf8Character(bytes);
    // Only the first byte is looked at here, whereas UTF-8 has its whole sequence checked.
    case Other: return !Unknown || Unknown->IsCharacterStart(static_cast<unsigned char>(bytes[0]));
    default: return true;
    }
}

bool StartsWithUtf8Character(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
    // 0xF5 upwards would pass U+10FFFF: all get length 0.
    const int length = first < 0x80 ? 1 : first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                                      : first >= 0xF0 && first < 0xF5 ? 4 : 0;
    if (length == 0 || bytes.size() < length)
        return false;
    // Decoding finds what the first byte cannot show, such as a wrong continuation byte or an
    // encoded surrogate. A four-byte character gives two UTF-16 units, hence "at least 1".
    const QString decoded = QString::fromUtf8(bytes.first(length));
    return decoded.size() >= 1 && !decoded.contains(QChar::ReplacementCharacter);
}

int DescribeUnknownEncoding(std::unique_ptr<UnknownEncoding>& kept, const XML_Char* name, XML_Encoding* info)
{
    // The parser is C code, which no exception may cross: a failure here becomes its error status.
    try {
        auto unknown = std::make_unique<UnknownEncoding>(QByteArray(name));
        if (!unknown->Describe(info))
            return XML_STATUS_ERROR;
        // Moving the pointer leaves the object where it is, so the address that Describe put in
        // `info` still holds. On failure `kept` is left as it was.
        kept = std::move(unknown);
        return XML_STATUS_OK;
    } catch (...) {
        return XML_STATUS_ERROR;
    }
}

}  // namespace gpx
