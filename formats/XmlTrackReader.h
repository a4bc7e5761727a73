// SPDX-License-Identifier: GPL-3.0-or-later
// What the readers of the XML track formats that become a GpxTrack point by
// point (TCX, KML) share: the parser fed a document in blocks, the
// exceptions carried across its C callbacks, the encodings it does not know,
// and the messages for a document that is no well-formed XML.
#pragma once

#include "common/LineList.h"
#include "formats/GpxEncodings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expat.h>

#include <exception>
#include <functional>
#include <memory>

namespace gpx {

// XML's white space, which is all that may stand around a value.
inline bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// `text` without the white space at either end.
inline QByteArrayView TrimmedXml(QByteArrayView text)
{
    return Trimmed(text, IsXmlSpace);
}

// A value quoted in a message: only what the message shows of it.
QString QuotedValue(QByteArrayView text);

// Appends `text` as the text of a GPX element takes it.
template <typename Text>
void AppendEscaped(Text& out, QByteArrayView text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

class XmlTrackReader {
public:
    XmlTrackReader(const XmlTrackReader&) = delete;
    XmlTrackReader& operator=(const XmlTrackReader&) = delete;

    // Where the bytes of the document come from: reads at most `size` bytes
    // into `into`, 0 at the end. Throws RunError for a source that cannot go
    // on, std::ios_base::failure when the file under it cannot be read.
    using Source = std::function<qint64(char* into, qint64 size)>;

protected:
    // `format` names the document in messages ("TCX"); `rootOnly` reads no
    // further than its root element, enough to tell whether it is one.
    XmlTrackReader(QByteArrayView format, bool rootOnly);
    virtual ~XmlTrackReader();

    // Reads the document to its end, or with `fRootOnly` to its root
    // element or, when `sniffLimit` is not 0, that many bytes.
    void ReadDocument(const Source& read, qint64 sniffLimit = 0);

    // Calls a member function of the reader from one of the parser's C
    // callbacks. An exception cannot cross the parser's C code: it is kept,
    // the parser is stopped, and the exception is thrown again once it has
    // returned.
    template <class Reader, auto Member, typename... Args>
    static void Callback(void* data, Args... args)
    {
        auto* base = static_cast<XmlTrackReader*>(data);
        if (base->fFailure)
            return;
        try {
            (static_cast<Reader*>(base)->*Member)(args...);
        } catch (...) {
            base->fFailure = std::current_exception();
            XML_StopParser(base->fParser, XML_FALSE);
        }
    }

    // The parser has been created: the reader sets its element handlers.
    virtual void Started() = 0;
    // Whether an element is open: the root, once it has been read.
    virtual bool ElementOpen() const = 0;
    // A block of the document has been parsed.
    virtual void BlockRead() {}

    // Throws the reader's message for the parser's failure; `open`: some
    // element is open where it failed.
    [[noreturn]] void Failed(bool open);

    // Where the parser's current event starts: its line, and its column
    // from 1.
    qint64 Line() const;
    qint64 Column() const;

    const bool fRootOnly;
    XML_Parser fParser = nullptr;

private:
    void Start(QByteArrayView start);
    void Declaration(const XML_Char*, const XML_Char* encoding, int);
    void DocumentType(const XML_Char*, const XML_Char*, const XML_Char*, int);
    static int OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);

    const QByteArrayView fFormat;
    std::exception_ptr fFailure;
    QByteArray fEncodingName = "UTF-8";
    std::unique_ptr<UnknownEncoding> fUnknownEncoding;  // described to the parser, which uses it while it reads
};

}  // namespace gpx
