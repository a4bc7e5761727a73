// SPDX-License-Identifier: GPL-3.0-or-later
// The GPX reader and the files it is made of:
//
//   formats/GpxFile         the public types (GpxTrack, its points), IsGpxFile,
//                           LoadGpxTrack, the point fields, and writing GPX
//   formats/GpxReader       this file: the read loop, GPX's grammar, the
//                           points and tracks read, and the messages
//   formats/HeldInput       the blocks of the file handed to the parser, from
//                           which every element kept is copied
//   formats/FilterThread    the point filter, asked on a thread of its own
//   formats/XmlNamespaces   the bindings in force, and what a copied element
//                           must declare in a file we write
//   formats/GpxEncodings    encodings the parser does not know, and UTF-8;
//                           everything that differs on Windows
//
// Every element kept (a point, or another child of a track) is a range of
// the file's bytes, copied from the held blocks once, when its end tag has
// been read and, for a point, the filter has answered for it (at once
// without a filter). Blocks are let go of once neither the parser's events
// to come, nor a point waiting for its answer, nor the element being read
// can need them.
#include "formats/GpxReader.h"

#include "common/Global.h"
#include "common/LineList.h"
#include "formats/TrackFormat.h"

#include <cstring>
#include <ios>
#include <new>

namespace gpx {

namespace {

struct Step {
    Kind Parent;
    QByteArrayView Name;  // in GPX's namespace
    Kind Child;
};
constexpr Step Grammar[] = {
    {Kind::Root, "trk", Kind::Trk},        {Kind::Root, "rte", Kind::Rte},
    {Kind::Trk, "name", Kind::Name},       {Kind::Trk, "trkseg", Kind::TrkSeg},
    {Kind::TrkSeg, "trkpt", Kind::Point},  {Kind::Rte, "name", Kind::Name},
    {Kind::Rte, "rtept", Kind::Point},
};

}  // namespace

// Calls a member function of the reader from one of the parser's C
// callbacks. An exception cannot cross the parser's C code: it is kept, the
// parser is stopped, and the exception is thrown again once it has returned.
template <auto Member, typename... Args>
void GpxReader::Callback(void* data, Args... args)
{
    auto* reader = static_cast<GpxReader*>(data);
    if (reader->fFailure)
        return;
    try {
        (reader->*Member)(args...);
    } catch (...) {
        reader->fFailure = std::current_exception();
        XML_StopParser(reader->fParser, XML_FALSE);
    }
}

GpxReader::GpxReader(QFile& file, Options options)
    : fFile(file), fRootOnly(options.RootOnly), fOrigin(options.Origin), fHeld(options.Origin)
{
    if (options.Keep && !fRootOnly)
        fFilterThread = std::make_unique<FilterThread>(std::move(options.Keep));
}

GpxReader::~GpxReader()
{
    if (fParser)
        XML_ParserFree(fParser);
}

void GpxReader::Read()
{
    qint64 given = 0;
    for (bool started = false;;) {
        QByteArray block = fHeld.Spare();
        block.resize(fRootOnly ? RootSniffBlockSize
                     : started ? NextBlockSize(fParser, given, TrackReadBlockSize)
                               : TrackReadBlockSize);
        const qint64 size = fFile.read(block.data(), block.size());
        if (size < 0)
            throw std::ios_base::failure("read");
        block.resize(size);
        if (!std::exchange(started, true))
            Start(block);
        const bool last = size == 0;
        const char* bytes = fHeld.Add(std::move(block));
        given += size;
        if (XML_Parse(fParser, bytes, static_cast<int>(size), last) != XML_STATUS_OK)
            return Failed();
        if (last) {
            Settle();
            return;
        }
        // The root is in the start of any GPX.
        if (fRootOnly && (!fKinds.empty() || given >= TrackSniffSize))
            return;
        if (HoldsTooLongToken(fParser, given))
            throw RunError(TooLongTokenMessage(fParser));
        // The points that this block started wait for their answers until
        // the next block is parsed; those of the block before have theirs now.
        if (fFilterThread)
            Answer(fFilterThread->Exchange());
        Release();
    }
}

GpxTrack GpxReader::Result()
{
    const bool routes = fPointsRead[0] == 0;
    GpxTrack& read = routes ? fRoutes : fTracks;
    if (routes && fRouteFailure)
        std::rethrow_exception(fRouteFailure);
    if (fPointsRead[routes] == 0)
        throw GpxWithoutPoints(QStringLiteral("El fichero indicado no es un track correcto: "
                                              "no tiene puntos de track ni de ruta."));
    read.Routes = &read == &fRoutes;
    read.Version10 = fVersion10;
    read.Namespaces = fRootNamespaces;
    return std::move(read);
}

// Creates the parser for a file that starts with `start`. A byte order mark
// tells the encoding whatever the declaration says, as XML wants.
void GpxReader::Start(QByteArrayView start)
{
    const char* encoding = nullptr;
    if (start.startsWith("\xEF\xBB\xBF")) {
        encoding = "UTF-8";
    } else if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF")) {
        encoding = "UTF-16";
        fEncoding.What = start.startsWith("\xFF\xFE") ? SourceEncoding::Utf16LE : SourceEncoding::Utf16BE;
        fEncoding.Name = "UTF-16";
    } else if (start.startsWith(QByteArrayView("<\0", 2))) {
        fEncoding.What = SourceEncoding::Utf16LE;
        fEncoding.Name = "UTF-16";
    } else if (start.startsWith(QByteArrayView("\0<", 2))) {
        fEncoding.What = SourceEncoding::Utf16BE;
        fEncoding.Name = "UTF-16";
    }
    fEncodingFixed = encoding != nullptr;
    fParser = XML_ParserCreateNS(encoding, NamespaceSeparator);
    if (!fParser)
        throw std::bad_alloc();
    ParseEveryBlock(fParser);
    XML_SetUserData(fParser, this);
    XML_SetParamEntityParsing(fParser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetElementHandler(fParser, &Callback<&GpxReader::StartElement, const XML_Char*, const XML_Char**>,
                          &Callback<&GpxReader::EndElement, const XML_Char*>);
    XML_SetNamespaceDeclHandler(fParser, &Callback<&GpxReader::StartNamespace, const XML_Char*, const XML_Char*>,
                                &Callback<&GpxReader::EndNamespace, const XML_Char*>);
    XML_SetXmlDeclHandler(fParser, &Callback<&GpxReader::Declaration, const XML_Char*, const XML_Char*, int>);
    XML_SetStartDoctypeDeclHandler(
        fParser, &Callback<&GpxReader::DocumentType, const XML_Char*, const XML_Char*, const XML_Char*, int>);
    XML_SetUnknownEncodingHandler(fParser, &GpxReader::OnUnknownEncoding, this);
}

void GpxReader::Declaration(const XML_Char*, const XML_Char* encoding, int)
{
    if (fEncodingFixed || !encoding)
        return;
    const QByteArray name = QByteArray(encoding).toUpper();
    fEncoding.Name = encoding;
    if (name == "ISO-8859-1" || name == "LATIN1")
        fEncoding.What = SourceEncoding::Latin1;
    else if (name == "UTF-8" || name == "US-ASCII" || name == "UTF-16")
        ;  // UTF-16 was told by the first bytes
    else
        fEncoding.What = SourceEncoding::Other;
}

int GpxReader::OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
{
    return DescribeUnknownEncoding(static_cast<GpxReader*>(data)->fEncoding.Unknown, name, info);
}

void GpxReader::DocumentType(const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    if (!fRootOnly)
        FailAsTrack(QStringLiteral("tiene una declaración de tipo de documento (DOCTYPE), que un GPX no lleva"));
}

void GpxReader::StartNamespace(const XML_Char* prefix, const XML_Char* uri)
{
    fNamespaces.Declare(prefix, uri);
}

void GpxReader::EndNamespace(const XML_Char*)
{
    fNamespaces.Undeclare();
}

void GpxReader::StartElement(const XML_Char* name, const XML_Char** attributes)
{
    const Kind parent = fKinds.empty() ? Kind::Prolog : fKinds.back();
    const Kind kind = KindOf(parent, name);
    fKinds.push_back(kind);
    // An element in no namespace inside an element kept, where no default
    // namespace is in force, makes that element say so in a file we write.
    if (fOpen && fOpen->Context->NoDefault && InNoNamespace(name))
        fOpen->NoDefaultUsed = true;
    switch (kind) {
    case Kind::Root: Root(name, attributes); break;
    case Kind::Trk:
        // A track starts after the points before it are answered for.
        Settle();
        fTracks.Tracks.push_back({fTracks.Count(), QString(), {}});
        break;
    case Kind::Rte:
        Settle();
        fRoutes.Tracks.push_back({fRoutes.Count(), QString(), {}});
        fNewSegment = true;
        break;
    case Kind::TrkSeg: fNewSegment = true; break;
    case Kind::Name:
        fText.resize(0);
        XML_SetCharacterDataHandler(fParser, &Callback<&GpxReader::Characters, const XML_Char*, int>);
        break;
    case Kind::Point: StartPoint(name, attributes); break;
    case Kind::TrackElement:
        Open(fTrackElement, name,
             !fNamespaces.SourceNamespace().isEmpty() && ExpandedName(name).Uri == fNamespaces.SourceNamespace());
        break;
    default: break;
    }
    fNamespaces.ElementStarted();
}

void GpxReader::EndElement(const XML_Char*)
{
    const Kind kind = fKinds.back();
    fKinds.pop_back();
    switch (kind) {
    case Kind::Name:
        XML_SetCharacterDataHandler(fParser, nullptr);
        Sink().Tracks.back().Name = TrackName(fText);
        break;
    case Kind::Point:
        // Unless the filter has already dropped it.
        if (fOpen) {
            Close(*fOpen);
            Flush();
        }
        break;
    case Kind::TrackElement:
        Close(fTrackElement);
        Sink().Tracks.back().Elements.push_back(Copied(fTrackElement));
        fTrackElement.Start = -1;
        break;
    default: break;
    }
}

void GpxReader::Characters(const XML_Char* text, int length)
{
    AppendNameText(fText, text, length);
}

Kind GpxReader::KindOf(Kind parent, const XML_Char* name) const
{
    switch (parent) {
    case Kind::Point:
    case Kind::Inside: return Kind::Inside;
    case Kind::Name:
    case Kind::TrackElement:
    case Kind::Other: return Kind::Other;
    case Kind::Prolog: return Kind::Root;
    default: break;
    }
    // Most elements are the track's points.
    if (parent == Kind::TrkSeg && std::strcmp(name, fTrackPointName.constData()) == 0)
        return Kind::Point;
    const ExpandedName expanded(name);
    const bool routesDone = fPointsRead[0] > 0;
    if (expanded.Uri == fNamespaces.SourceNamespace()) {
        for (const Step& step : Grammar) {
            if (step.Parent == parent && step.Name == expanded.Local)
                return step.Child == Kind::Rte && routesDone ? Kind::Other : step.Child;
        }
    }
    if (parent == Kind::Trk || parent == Kind::Rte)
        return Kind::TrackElement;
    return Kind::Other;
}

// The root, which must be gpx, in GPX's namespace or in none.
void GpxReader::Root(const XML_Char* rootName, const XML_Char** attributes)
{
    const ExpandedName name(rootName);
    const QStringView gpx = GpxNamespaceOf(name.Uri);
    fIsGpx = name.Local == "gpx" && (name.Uri.isEmpty() || !gpx.isEmpty());
    if (fRootOnly) {
        XML_StopParser(fParser, XML_FALSE);
        return;
    }
    if (!fIsGpx)
        NotGpx(name);
    const QByteArray source = name.Uri.toByteArray();
    fTrackPointName = source.isEmpty() ? QByteArray("trkpt") : source + NamespaceSeparator + "trkpt";
    QByteArrayView version;
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
        if (QByteArrayView(attribute[0]) == "version")
            version = QByteArrayView(attribute[1]).trimmed();
    fVersion10 = gpx == Gpx10Namespace || (gpx.isEmpty() && version == "1.0");
    fRootNamespaces = fNamespaces.EnterRoot(source, (fVersion10 ? Gpx10Namespace : Gpx11Namespace).toUtf8());
}

// XML that is no GPX is no track: said as such, with what it is instead. XML
// of no track format comes to this reader too.
void GpxReader::NotGpx(const ExpandedName& root) const
{
    const QString uri = ShortenedForMessage(QString::fromUtf8(root.Uri), 60);
    const QString local = ShortenedForMessage(QString::fromUtf8(root.Local), LongestShown);
    QString what;
    if (root.Local == "gpx")
        what = QStringLiteral("no es un documento GPX: su elemento gpx es del espacio de nombres '%1', que no es el "
                              "de GPX").arg(uri);
    else if (root.Uri.isEmpty())
        what = QStringLiteral("es un documento XML de otro tipo, no un GPX ni un KML (su elemento raíz es '%1')")
                   .arg(local);
    else
        what = QStringLiteral("es un documento XML de otro tipo, no un GPX ni un KML (su elemento raíz es '%1', del "
                              "espacio de nombres '%2')").arg(local, uri);
    throw GpxWithoutPoints(QStringLiteral("El fichero indicado no es un track correcto: %1.").arg(what));
}

GpxTrack& GpxReader::Sink()
{
    return InRoute() ? fRoutes : fTracks;
}

bool GpxReader::InRoute() const
{
    for (auto kind = fKinds.rbegin(); kind != fKinds.rend(); ++kind) {
        if (*kind == Kind::Trk)
            return false;
        if (*kind == Kind::Rte)
            return true;
    }
    return false;
}

void GpxReader::StartPoint(const XML_Char* name, const XML_Char** attributes)
{
    const bool route = fKinds[fKinds.size() - 2] == Kind::Rte;
    if (!route && fPointsRead[0] == 0 && fPointsRead[1] > 0) {
        // Track points win: the routes are not used, nor checked.
        fRoutes = GpxTrack();
        fRouteFailure = nullptr;
    }
    const XML_Char* lat = nullptr;
    const XML_Char* lon = nullptr;
    for (const XML_Char** attribute = attributes; *attribute; attribute += 2) {
        if (std::strcmp(attribute[0], "lat") == 0)
            lat = attribute[1];
        else if (std::strcmp(attribute[0], "lon") == 0)
            lon = attribute[1];
    }
    GpxTrack::Position position;
    try {
        position = {Coordinate(lat, "lat", 90, u"latitud"), Coordinate(lon, "lon", 180, u"longitud")};
    } catch (const RunError&) {
        if (!route)
            throw;
        // A route point is only checked when the routes are what is read.
        if (!fRouteFailure)
            fRouteFailure = std::current_exception();
    }
    ++fPointsRead[route];
    if (fFilterThread && fRouteFailure)
        return;
    PendingPoint& point = fPending.emplace_back();
    Open(point, name, !fNamespaces.SourceNamespace().isEmpty());  // a point is GPX's
    point.Route = route;
    point.NewSegment = std::exchange(fNewSegment, false);
    if (fFilterThread) {
        fFilterThread->Add(route, position);
    } else {
        point.Kept = 1;
        ++fAnswered;
    }
}

// The filter's answers for the points after those answered for, in order.
void GpxReader::Answer(const std::vector<char>& answers)
{
    for (const char kept : answers)
        fPending[fAnswered++].Kept = kept ? 1 : 0;
    Flush();
}

// Answers for every pending point.
void GpxReader::Settle()
{
    if (fFilterThread && fAnswered < fPending.size())
        Answer(fFilterThread->Finish());
}

// Keeps or drops the first pending points, in the order of the file, as far
// as their answers are in and the points kept have ended.
void GpxReader::Flush()
{
    while (fAnswered > 0) {
        PendingPoint& point = fPending.front();
        if (point.Kept && point.End < 0)
            return;
        Answered(point.Route, point.NewSegment, point.Kept);
        if (point.Kept)
            AppendPoint(point.Route ? fRoutes.Points : fTracks.Points, point);
        if (fOpen == &point)
            fOpen = nullptr;
        fPending.pop_front();
        --fAnswered;
    }
}

// Notes that a point read was answered for, kept or not, in the order of the
// file: the first point kept after a segment starts starts it among the
// points kept.
void GpxReader::Answered(bool route, bool newSegment, bool kept)
{
    fSegmentStarting[route] = fSegmentStarting[route] || newSegment;
    if (kept && fSegmentStarting[route]) {
        GpxTrack& sink = route ? fRoutes : fTracks;
        sink.SegmentStarts.push_back(sink.Count());
        fSegmentStarting[route] = false;
    }
}

// --- copying elements as they stand ---

// Notes where the element whose start tag the parser is at starts, and what
// it needs to keep its meaning in a file we write.
void GpxReader::Open(HeldElement& element, const XML_Char* name, bool gpxElement)
{
    element.Start = ByteIndex();
    element.TagEnd = element.Start + XML_GetCurrentByteCount(fParser);
    element.End = -1;
    element.Context = fNamespaces.ContextHere(gpxElement);
    element.NoDefaultUsed = element.Context->NoDefault && InNoNamespace(name);
    element.Prefixed = false;
    // Only a GPX element in UTF-8 can go out as its bytes stand; whether its
    // name has a prefix is read from its start tag, at hand in the parser.
    if (gpxElement && fEncoding.What == SourceEncoding::Utf8) {
        int offset = 0, size = 0;
        const char* context = XML_GetInputContext(fParser, &offset, &size);
        const int count = XML_GetCurrentByteCount(fParser);
        element.Prefixed = true;  // unless the tag says otherwise
        if (context && count > 0 && offset + count <= size) {
            const char* tag = context + offset;
            int i = 1;
            while (i < count && !std::strchr(" \t\r\n/>:", tag[i]))
                ++i;
            element.Prefixed = i < count && tag[i] == ':';
        }
    }
    fOpen = &element;
}

// The element whose end tag the parser is at has ended.
void GpxReader::Close(HeldElement& element)
{
    const int count = XML_GetCurrentByteCount(fParser);
    // The end of an empty-element tag has no bytes of its own.
    element.End = count > 0 ? ByteIndex() + count : element.TagEnd;
    if (element.End <= element.Start)
        throw std::ios_base::failure("lost");
    if (fOpen == &element)
        fOpen = nullptr;
}

// Appends a point kept, copied from the held blocks: as its bytes stand when
// it can go so into a file we write, transcribed otherwise.
void GpxReader::AppendPoint(GpxPointList& points, const HeldElement& element)
{
    if (fEncoding.What != SourceEncoding::Utf8 ||
        !KeepsItsText(*element.Context, element.NoDefaultUsed, element.Prefixed))
        return points.Append(Copied(element));
    points.AppendWritten(element.End - element.Start, [&](char* place) {
        if (!fHeld.ForEachPiece(element.Start, element.End, [&](const char* bytes, qint64 size) {
                std::memcpy(place, bytes, size);
                place += size;
            }))
            throw std::ios_base::failure("lost");
    });
}

// The element, in UTF-8, declaring what it needs.
QByteArray GpxReader::Copied(const HeldElement& element) const
{
    QByteArray bytes = fHeld.Bytes(element.Start, element.End);
    if (bytes.size() != element.End - element.Start)
        throw std::ios_base::failure("lost");
    return Transcribed(fEncoding.ToUtf8(std::move(bytes)), *element.Context, element.NoDefaultUsed);
}

// Lets go of the blocks that hold nothing the reader may still need: the
// parser's events to come start where it has got to, which after a long
// token can be well behind what it has been given; the points waiting for
// an answer or for their end need their bytes, and so does the child of a
// track being read.
void GpxReader::Release()
{
    // No event yet. (Counted in 32 bits, -1 is also one byte in 4 GB, where
    // the release then waits for the next block.)
    if (XML_GetCurrentByteIndex(fParser) == -1)
        return;
    qint64 needed = ByteIndex();
    if (!fPending.empty())
        needed = std::min(needed, fPending.front().Start);
    if (fTrackElement.Start >= 0)
        needed = std::min(needed, fTrackElement.Start);
    fHeld.ReleaseBefore(needed);
}

// Where in the file the parser's current event starts. Where expat counts in
// 32 bits (a long on Windows), its count wraps in files beyond 2 GB, and is
// negative from 2 GB on: only its low 32 bits are taken, and the offset
// meant is the one at or before the end of the bytes given to the parser,
// which it is never 4 GB behind.
qint64 GpxReader::ByteIndex() const
{
    constexpr qint64 Wrap = qint64(1) << 32;
    const auto low = static_cast<quint32>(static_cast<quint64>(XML_GetCurrentByteIndex(fParser)) +
                                          static_cast<quint64>(fOrigin));
    const qint64 end = fHeld.End();
    qint64 full = (end & ~(Wrap - 1)) | low;
    if (full > end)
        full -= Wrap;
    return full;
}

double GpxReader::Coordinate(const XML_Char* text, QByteArrayView name, double limit, const char16_t* what) const
{
    if (!text)
        FailAsTrack(QStringLiteral("al punto de la línea %1 le falta la %2").arg(TagLine()).arg(what));
    const QByteArrayView value = QByteArrayView(text).trimmed();
    double number = 0;
    bool failed = false;
    if (value.isEmpty() || ParseDecimalPrefix(value, number, &failed) != value.size() || failed ||
        !(number >= -limit && number <= limit))
        FailAsTrack(QStringLiteral("la %1 del punto de la línea %2 no es válida ('%3')")
                        .arg(what)
                        .arg(AttributeLine(name))
                        .arg(ShortenedForMessage(QString::fromUtf8(text), LongestShown)));
    return number;
}

// The line on which the start tag being read begins. Asked for only when a
// message needs it: the parser then counts the lines up to the tag.
qint64 GpxReader::TagLine() const
{
    return static_cast<qint64>(XML_GetCurrentLineNumber(fParser));
}

// The line of the start tag being read on which attribute `name` is written.
qint64 GpxReader::AttributeLine(QByteArrayView name) const
{
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(fParser, &offset, &size);
    const int count = XML_GetCurrentByteCount(fParser);
    if (!context || offset + count > size)
        return TagLine();
    const QByteArray tag = fEncoding.ToUtf8(QByteArray(context + offset, count));
    qint64 line = TagLine();
    qsizetype i = 1;
    auto skipBlanks = [&] {
        for (; i < tag.size() && std::strchr(" \t\r\n", tag[i]) && tag[i]; ++i) {
            line += EndsLine(tag, i);
        }
    };
    auto word = [&](const char* ends) {
        const qsizetype from = i;
        while (i < tag.size() && !std::strchr(ends, tag[i]))
            ++i;
        return QByteArrayView(tag).sliced(from, i - from);
    };
    word(" \t\r\n/>");
    for (;;) {
        skipBlanks();
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>')
            return TagLine();
        const QByteArrayView attribute = word(" \t\r\n=");
        if (attribute == name)
            return line;
        skipBlanks();
        ++i;  // =
        skipBlanks();
        if (i >= tag.size())
            return TagLine();
        const char quote = tag[i++];
        for (; i < tag.size() && tag[i] != quote; ++i) {
            line += EndsLine(tag, i);
        }
        ++i;
    }
}

void GpxReader::Failed()
{
    if (fFailure)
        std::rethrow_exception(fFailure);
    if (fRootOnly)
        return;
    const XML_Error error = XML_GetErrorCode(fParser);
    const qint64 line = XML_GetCurrentLineNumber(fParser);
    const qint64 column = XML_GetCurrentColumnNumber(fParser) + 1;
    switch (error) {
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
        if (!fKinds.empty() || error != XML_ERROR_NO_ELEMENTS)
            FailAsTrack(QStringLiteral("se acaba en la línea %1 sin cerrar el documento GPX").arg(line));
        break;
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING:
        FailAsTrack(QStringLiteral("su codificación ('%1') no se puede leer").arg(QString::fromLatin1(fEncoding.Name)));
    case XML_ERROR_INVALID_TOKEN: {
        // Whether the bytes there are a character of the encoding, as far
        // as the blocks at hand tell.
        const qint64 at = ByteIndex();
        if (!fEncoding.StartsWithCharacter(fHeld.Bytes(at, at + 4)))
            FailAsTrack(QStringLiteral("en la línea %1, columna %2 hay bytes que no son texto %3 válido")
                            .arg(line)
                            .arg(column)
                            .arg(QString::fromLatin1(fEncoding.Name)));
        break;
    }
    default: break;
    }
    FailAsTrack(QStringLiteral("el XML no está bien formado en la línea %1, columna %2").arg(line).arg(column));
}

}  // namespace gpx
