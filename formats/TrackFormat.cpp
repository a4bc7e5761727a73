// SPDX-License-Identifier: GPL-3.0-or-later
// Telling formats apart: binary formats by a signature at a fixed place,
// XML by its root element, found by the parser in the start alone (one call
// over a few kilobytes, so that no token, however long, costs more than
// reading them). Another format is a line in one of the tables below.
#include "formats/TrackFormat.h"

#include "formats/FitFile.h"
#include "formats/GpxEncodings.h"
#include "formats/KmlFile.h"
#include "formats/PltFile.h"
#include "formats/TcxFile.h"
#include "formats/XmlNamespaces.h"

#include <QFile>

#include <expat.h>

#include <algorithm>
#include <memory>

namespace {

// Formats whose first bytes say what they are; a FIT file is told by its
// header instead (StartsAsFit).
struct Signature {
    QByteArrayView Bytes;
    TrackFormat Format;
};
constexpr Signature Signatures[] = {
    {"PK\x03\x04", TrackFormat::Kmz},  // a zip's first local header
    {"PK\x05\x06", TrackFormat::Kmz},  // the end of an empty zip
};

// XML formats, by the local name of their root element; the reader checks
// the namespace and says when it is not its own.
struct Root {
    QByteArrayView Local;
    TrackFormat Format;
};
constexpr Root Roots[] = {
    {"gpx", TrackFormat::Gpx},
    {"kml", TrackFormat::Kml},
    {"TrainingCenterDatabase", TrackFormat::Tcx},
};

// A FIT file's header: its own size, 12 or 14 bytes, then the protocol and
// profile versions and the data size, then ".FIT".
bool StartsAsFit(QByteArrayView start)
{
    return start.size() >= 12 && (start[0] == 12 || start[0] == 14) && start.sliced(8, 4) == ".FIT";
}

bool IsXmlSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the start says XML: after a byte order mark and blanks, in UTF-8
// (or an encoding like it) or UTF-16, the first character is '<'.
bool LooksLikeXml(QByteArrayView start)
{
    int width = 1;
    bool bigEndian = false;
    if (start.startsWith("\xEF\xBB\xBF")) {
        start = start.sliced(3);
    } else if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
        width = 2;
        bigEndian = start.startsWith("\xFE\xFF");
        start = start.sliced(2);
    } else if (start.startsWith(QByteArrayView("<\0", 2)) || start.startsWith(QByteArrayView("\0<", 2))) {
        width = 2;
        bigEndian = start.front() == '\0';
    }
    for (qsizetype i = 0; i + width <= start.size(); i += width) {
        const auto first = static_cast<unsigned char>(start[i]);
        const char16_t c = width == 1 ? first
                           : bigEndian ? static_cast<char16_t>(first << 8 | static_cast<unsigned char>(start[i + 1]))
                                       : static_cast<char16_t>(static_cast<unsigned char>(start[i + 1]) << 8 | first);
        if (!IsXmlSpace(c))
            return c == u'<';
    }
    return false;
}

// The root element of an XML start, as far as the parser gets in it.
class RootFinder {
public:
    // The root's local name; empty when the start does not reach it, or
    // goes wrong before it.
    QByteArray Find(QByteArrayView start)
    {
        XML_Parser parser = XML_ParserCreateNS(nullptr, gpx::NamespaceSeparator);
        if (!parser)
            return {};
        fParser = parser;
        XML_SetUserData(parser, this);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetStartElementHandler(parser, &RootFinder::StartElement);
        XML_SetUnknownEncodingHandler(parser, &RootFinder::OnUnknownEncoding, this);
        XML_Parse(parser, start.data(), static_cast<int>(start.size()), XML_FALSE);
        XML_ParserFree(parser);
        return fLocal;
    }

private:
    static void StartElement(void* data, const XML_Char* name, const XML_Char**)
    {
        auto* self = static_cast<RootFinder*>(data);
        self->fLocal = gpx::ExpandedName(name).Local.toByteArray();
        XML_StopParser(self->fParser, XML_FALSE);
    }

    static int OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
    {
        return gpx::DescribeUnknownEncoding(static_cast<RootFinder*>(data)->fEncoding, name, info);
    }

    XML_Parser fParser = nullptr;
    QByteArray fLocal;
    std::unique_ptr<gpx::UnknownEncoding> fEncoding;  // described to the parser, which uses it while it reads
};

}  // namespace

TrackFormat TrackFormatOf(QByteArrayView start)
{
    start = start.first(std::min(start.size(), TrackSniffSize));
    if (StartsAsFit(start))
        return TrackFormat::Fit;
    for (const Signature& signature : Signatures)
        if (start.startsWith(signature.Bytes))
            return signature.Format;
    if (!LooksLikeXml(start))
        return TrackFormat::Plt;
    const QByteArray root = RootFinder().Find(start);
    if (!root.isEmpty()) {
        for (const Root& known : Roots)
            if (root == known.Local)
                return known.Format;
        return TrackFormat::Gpx;
    }
    // Wrong before its root, or with a root further in than the start: the
    // reader of the format whose root the start names says what is wrong.
    for (const Root& known : Roots)
        if (start.indexOf("<" + known.Local.toByteArray()) >= 0)
            return known.Format;
    return TrackFormat::Gpx;
}

TrackFormat SniffTrackFormat(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return TrackFormat::Plt;
    QByteArray start(TrackSniffSize, Qt::Uninitialized);
    const qint64 read = file.read(start.data(), start.size());
    if (read <= 0)
        return TrackFormat::Plt;
    start.resize(read);
    return TrackFormatOf(start);
}

bool IsAnsweredInGpx(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    const QByteArray start = file.read(512);
    // Blanks, NULs of UTF-16 and the bytes of a byte order mark alone leave
    // the question to the whole look.
    const bool told = std::any_of(start.begin(), start.end(), [](char c) {
        return !IsXmlSpace(static_cast<unsigned char>(c)) && c != '\0' && static_cast<unsigned char>(c) < 0xEF;
    });
    return (told ? TrackFormatOf(start) : SniffTrackFormat(path)) != TrackFormat::Plt;
}

TrackLoader LoaderOf(TrackFormat format)
{
    switch (format) {
    case TrackFormat::Gpx: return &LoadGpxTrack;
    case TrackFormat::Kml:
    case TrackFormat::Kmz: return &LoadKmlTrack;
    case TrackFormat::Fit: return &LoadFitTrack;
    case TrackFormat::Tcx: return &LoadTcxTrack;
    case TrackFormat::Plt: break;
    }
    return nullptr;
}
