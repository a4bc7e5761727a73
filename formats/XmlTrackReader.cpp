// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/XmlTrackReader.h"

#include "common/Global.h"
#include "formats/PltFile.h"
#include "formats/TrackFormat.h"
#include "formats/XmlNamespaces.h"

#include <ios>
#include <new>

namespace gpx {

// The bytes are cut before they are decoded, so a value of many megabytes costs no more to quote
// than a short one.
QString QuotedValue(QByteArrayView text)
{
    return ShortenedForMessage(QString::fromUtf8(text.first(std::min(text.size(), LongestShown + 1))), LongestShown);
}

// The format name is kept as a view, so the caller's bytes must outlive the reader. The parser is
// created later, by Start.
XmlTrackReader::XmlTrackReader(QByteArrayView format, bool rootOnly) : fRootOnly(rootOnly), fFormat(format) {}

XmlTrackReader::~XmlTrackReader()
{
    // Still null if the first read threw, since Start runs only after it.
    if (fParser)
        XML_ParserFree(fParser);
}

void XmlTrackReader::ReadDocument(const Source& read, qint64 sniffLimit)
{
    QByteArray block(fRootOnly ? RootSniffBlockSize : TrackReadBlockSize, Qt::Uninitialized);
    qint64 given = 0;
    // The first block is read before there is a parser, because Start looks at its bytes;
    // NextBlockSize, which asks the parser, has to wait until then.
    for (bool started = false;;) {
        // Larger blocks while the parser holds a long token, which it reads
        // again with each block.
        if (started && !fRootOnly)
            block.resize(NextBlockSize(fParser, given, TrackReadBlockSize));
        const qint64 size = read(block.data(), block.size());
        if (!std::exchange(started, true))
            Start(QByteArrayView(block.constData(), size));
        // An empty read is handed on as the final block, which makes expat report a document left
        // unfinished. An empty file takes this path on its first pass.
        const bool last = size == 0;
        if (XML_Parse(fParser, block.constData(), static_cast<int>(size), last) != XML_STATUS_OK) {
            // While sniffing, malformed XML just ends the reading, and what the handlers saw
            // before it stands. An exception kept by Callback still goes on to Failed.
            if (fRootOnly && !fFailure)
                return;
            Failed(ElementOpen());
        }
        if (last)
            return;
        // Added only after the parse, so that it matches the parser's byte index when
        // HoldsTooLongToken compares the two.
        given += size;
        if (fRootOnly && (ElementOpen() || (sniffLimit > 0 && given >= sniffLimit)))
            return;
        if (HoldsTooLongToken(fParser, given))
            throw RunError(TooLongTokenMessage(fParser));
        BlockRead();
    }
}

// Creates the parser. Expat tells UTF-16 by itself; its name is only wanted
// for a message.
void XmlTrackReader::Start(QByteArrayView start)
{
    // The explicit length 2 keeps the zero byte: as a plain literal the view would end before it
    // and match any document starting with '<'.
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF") || start.startsWith(QByteArrayView("<\0", 2)) ||
        start.startsWith(QByteArrayView("\0<", 2)))
        fEncodingName = "UTF-16";
    fParser = XML_ParserCreateNS(nullptr, NamespaceSeparator);
    if (!fParser)
        throw std::bad_alloc();
    ParseEveryBlock(fParser);
    XML_SetUserData(fParser, this);
    XML_SetParamEntityParsing(fParser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetXmlDeclHandler(fParser,
                          &Callback<XmlTrackReader, &XmlTrackReader::Declaration, const XML_Char*, const XML_Char*, int>);
    XML_SetStartDoctypeDeclHandler(fParser, &Callback<XmlTrackReader, &XmlTrackReader::DocumentType, const XML_Char*,
                                                      const XML_Char*, const XML_Char*, int>);
    // Expat passes this handler its own data argument, not the user data set above.
    XML_SetUnknownEncodingHandler(fParser, &XmlTrackReader::OnUnknownEncoding, this);
    // Comes last because the reader sets its handlers on fParser.
    Started();
}

void XmlTrackReader::Declaration(const XML_Char*, const XML_Char* encoding, int)
{
    // What the first bytes showed wins over the declaration, and a declaration without an encoding
    // leaves UTF-8.
    if (encoding && fEncodingName != "UTF-16")
        fEncodingName = encoding;
}

// Such a document never needs a document type, and its entities could reach
// outside the file or expand without end.
void XmlTrackReader::DocumentType(const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // The exception thrown here is kept by Callback and comes out through Failed. Sniffing passes
    // over the DOCTYPE to reach the root.
    if (!fRootOnly)
        FailAsTrack(QStringLiteral("tiene una declaración de tipo de documento (DOCTYPE), que un %1 no lleva")
                        .arg(QString::fromLatin1(fFormat)));
}

int XmlTrackReader::OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
{
    return DescribeUnknownEncoding(static_cast<XmlTrackReader*>(data)->fUnknownEncoding, name, info);
}

qint64 XmlTrackReader::Line() const
{
    return XML_GetCurrentLineNumber(fParser);
}

qint64 XmlTrackReader::Column() const
{
    return static_cast<qint64>(XML_GetCurrentColumnNumber(fParser)) + 1;
}

void XmlTrackReader::Failed(bool open)
{
    // Must come first: after Callback stops the parser, expat's own error says only that it was
    // aborted.
    if (fFailure)
        std::rethrow_exception(fFailure);
    if (fRootOnly)
        throw std::ios_base::failure("not " + fFormat.toByteArray().toStdString());
    const XML_Error error = XML_GetErrorCode(fParser);
    const qint64 line = Line();
    const qint64 column = Column();
    switch (error) {
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
        // Expat also reports "no elements" when the input ends inside an open root, so `open`
        // tells that from a file with no root, which gets the general message below.
        if (open || error != XML_ERROR_NO_ELEMENTS)
            FailAsTrack(QStringLiteral("se acaba en la línea %1 sin cerrar el documento %2")
                            .arg(line)
                            .arg(QString::fromLatin1(fFormat)));
        break;
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING:
        FailAsTrack(QStringLiteral("su codificación ('%1') no se puede leer").arg(QString::fromLatin1(fEncodingName)));
    case XML_ERROR_INVALID_TOKEN: {
        // Whether the bytes there are UTF-8, as far as the parser's
        // buffer tells.
        int offset = 0, size = 0;
        const char* context = XML_GetInputContext(fParser, &offset, &size);
        // A lone byte E9 in a document without a declaration gets this message; a misplaced '<' is
        // valid UTF-8 and gets the general one.
        if (context && offset < size && fEncodingName.compare("UTF-8", Qt::CaseInsensitive) == 0 &&
            !StartsWithUtf8Character(QByteArrayView(context + offset, size - offset)))
            FailAsTrack(QStringLiteral("en la línea %1, columna %2 hay bytes que no son texto UTF-8 válido")
                            .arg(line)
                            .arg(column));
        break;
    }
    default: break;
    }
    FailAsTrack(QStringLiteral("el XML no está bien formado en la línea %1, columna %2").arg(line).arg(column));
}

}  // namespace gpx
