// SPDX-License-Identifier: GPL-3.0-or-later
// The encodings a GPX file may be written in, beyond those the parser reads
// by itself, and how the bytes of a point become UTF-8, the encoding of every
// file we write. All the differences between Linux and Windows of the GPX
// reader are here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <expat.h>

#include <memory>

#ifndef Q_OS_WIN
#include <QStringDecoder>
#endif

namespace gpx {

// The platform's converter for an encoding that the parser does not know
// itself: ICU through Qt on Linux; Windows' own code pages there, since our
// Qt for Windows carries only Unicode and Latin-1.
class CodePage {
public:
    explicit CodePage(const QByteArray& name);
    bool IsValid() const;
    // The text of whole characters; a byte that is no character of the
    // encoding gives U+FFFD.
    QString Decode(QByteArrayView bytes) const;

private:
#ifdef Q_OS_WIN
    unsigned fCodePage = 0;
#else
    mutable QStringDecoder fDecoder;
#endif
};

// What the parser needs to read an encoding it does not know: for each first
// byte the character, or how many bytes the character takes, asking the
// platform's converter.
class UnknownEncoding {
public:
    explicit UnknownEncoding(const QByteArray& name) : fCodePage(name) {}

    // Fills in the parser's description; false when the platform cannot
    // read the encoding.
    bool Describe(XML_Encoding* info);

    QString Decode(QByteArrayView bytes) const { return fCodePage.Decode(bytes); }
    bool IsCharacterStart(unsigned char byte) const { return fLength[byte] != -1; }

private:
    int Describe(char first) const;
    static int Convert(void* data, const char* bytes);

    CodePage fCodePage;
    int fLength[256] = {};
};

// How the bytes of the source become UTF-8: as they are, or through the
// encoding the parser reads them with.
class SourceEncoding {
public:
    enum Kind { Utf8, Latin1, Utf16LE, Utf16BE, Other };

    Kind What = Utf8;
    QByteArray Name = "UTF-8";
    std::unique_ptr<UnknownEncoding> Unknown;

    QByteArray ToUtf8(QByteArray bytes) const;
    // Whether the bytes at the start of `bytes` are a character of this
    // encoding, as far as they tell.
    bool StartsWithCharacter(QByteArrayView bytes) const;
};

// Whether a valid UTF-8 character starts at `bytes`.
bool StartsWithUtf8Character(QByteArrayView bytes);

// The parser's handler for an encoding it does not know, for a reader that
// keeps the description in `kept` while the parser reads with it.
int DescribeUnknownEncoding(std::unique_ptr<UnknownEncoding>& kept, const XML_Char* name, XML_Encoding* info);

}  // namespace gpx
