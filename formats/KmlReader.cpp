// SPDX-License-Identifier: GPL-3.0-or-later
// The KML reader and the files it is made of:
//
//   formats/KmlFile       the public side: IsKmlFile, IsKmzFile, LoadKmlTrack
//   formats/KmlReader     this file: the read loop, KML's grammar, the
//                         points and tracks read, and the messages
//   formats/KmzArchive    the main KML of a KMZ, found in the zip and
//                         inflated as it is read
//
// A LineString's coordinates are one text node, tens of megabytes long in a
// long track: they are read as the parser hands them over, a piece at a
// time, and only a coordinate that a piece ends in is kept until the next.
// Each point is checked, asked about (with a filter) and written as the text
// of a GPX trkpt, so that the runs take it as they take a GPX track's point.
#include "formats/KmlReader.h"

#include "common/Global.h"
#include "common/PlainDecimal.h"
#include "formats/TrackFormat.h"
#include "formats/XmlNamespaces.h"
#include "formats/XmlTrackReader.h"

#include <QLocale>

#include <cstring>
#include <ios>
#include <new>

namespace kml {

namespace {

// No coordinate is longer: a longer one is not a coordinate, and is not
// gathered further.
constexpr qsizetype LongestCoordinate = 1024;

// No time is longer: a longer one is not a time, and is not gathered further.
constexpr qsizetype LongestTime = 64;
// Altitudes in metres, as far as a track goes: from below the deepest sea to
// far above any flight.
constexpr double LargestAltitude = 1e6;

// KML 2.3 is read as 2.2: it has Google's gx:Track and gx:MultiTrack as
// Track and MultiTrack, in its own namespace.
constexpr QByteArrayView Kml23Namespace = "http://www.opengis.net/kml/2.3";
constexpr QByteArrayView KmlNamespaces[] = {
    Kml23Namespace,
    "http://www.opengis.net/kml/2.2",
    "http://earth.google.com/kml/2.2",
    "http://earth.google.com/kml/2.1",
    "http://earth.google.com/kml/2.0",
};
constexpr QByteArrayView GoogleExtensions = "http://www.google.com/kml/ext/2.2";

// The elements the reader knows, in KML's namespace or, for those marked,
// in Google's extensions or in KML's namespace (where KML 2.3 has them).
// KML 2.3's names are known in a KML 2.2 document too.
struct Step {
    Kind Parent;
    QByteArrayView Name;
    bool Extension;
    Kind Child;
};
constexpr Step Grammar[] = {
    {Kind::Root, "Document", false, Kind::Container},
    {Kind::Root, "Folder", false, Kind::Container},
    {Kind::Root, "Placemark", false, Kind::Placemark},
    {Kind::Container, "Document", false, Kind::Container},
    {Kind::Container, "Folder", false, Kind::Container},
    {Kind::Container, "Placemark", false, Kind::Placemark},
    {Kind::Placemark, "name", false, Kind::Name},
    {Kind::Placemark, "LineString", false, Kind::LineString},
    {Kind::Placemark, "MultiGeometry", false, Kind::Lines},
    {Kind::Placemark, "Track", true, Kind::Track},
    {Kind::Placemark, "MultiTrack", true, Kind::Lines},
    {Kind::Lines, "LineString", false, Kind::LineString},
    {Kind::Lines, "MultiGeometry", false, Kind::Lines},
    {Kind::Lines, "Track", true, Kind::Track},
    {Kind::Lines, "MultiTrack", true, Kind::Lines},
    {Kind::LineString, "coordinates", false, Kind::Coordinates},
    {Kind::Track, "when", false, Kind::When},
    {Kind::Track, "coord", true, Kind::Coord},
};

// Reads `count` digits at `at` into `value`, moving `at` past them.
bool Digits(QByteArrayView text, qsizetype& at, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// A time zone at `at` to the end of the text, or none: Z, or +hh:mm or -hh:mm.
bool TimeZone(QByteArrayView text, qsizetype at)
{
    if (at == text.size())
        return true;
    if (text[at] == 'Z')
        return at + 1 == text.size();
    if (text[at] != '+' && text[at] != '-')
        return false;
    int hours = 0, minutes = 0;
    ++at;
    return Digits(text, at, 2, hours) && at < text.size() && text[at++] == ':' && Digits(text, at, 2, minutes) &&
           at == text.size() && minutes < 60 && (hours < 14 || (hours == 14 && minutes == 0));
}

// The time of a point as a GPX time takes it (an XML Schema dateTime), from
// a KML when, which may also give a date alone, a year and month, or a
// year: a date alone is its midnight, in UTC unless it has a zone; a year,
// a year and month, or a text that is no time give the point no time (an
// empty view).
QByteArrayView GpxTime(QByteArrayView when, QByteArray& out)
{
    constexpr int DaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    qsizetype at = 0;
    int year = 0, month = 0, day = 0;
    if (!Digits(when, at, 4, year) || at >= when.size() || when[at++] != '-' || !Digits(when, at, 2, month) ||
        at >= when.size() || when[at++] != '-' || !Digits(when, at, 2, day))
        return {};
    if (year == 0 || month < 1 || month > 12 || day < 1 ||
        day > DaysIn[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0))
        return {};
    if (at == when.size() || when[at] != 'T') {
        if (!TimeZone(when, at))
            return {};
        out = when.first(at).toByteArray() + "T00:00:00";
        out += at == when.size() ? QByteArrayView("Z") : when.sliced(at);
        return out;
    }
    ++at;
    int hours = 0, minutes = 0, seconds = 0;
    if (!Digits(when, at, 2, hours) || at >= when.size() || when[at++] != ':' || !Digits(when, at, 2, minutes) ||
        at >= when.size() || when[at++] != ':' || !Digits(when, at, 2, seconds) || hours > 23 || minutes > 59 ||
        seconds > 59)
        return {};
    if (at < when.size() && when[at] == '.') {
        const qsizetype fraction = ++at;
        while (at < when.size() && when[at] >= '0' && when[at] <= '9')
            ++at;
        if (at == fraction)
            return {};
    }
    return TimeZone(when, at) ? when : QByteArrayView();
}

}  // namespace

KmlReader::KmlReader(KmlSource& source, Options options)
    : XmlTrackReader("KML", options.RootOnly), fSource(source),
      fTrack(options.RootOnly ? GpxPointFilter() : std::move(options.Keep))
{
}

// The root is in the start of any KML.
void KmlReader::Read()
{
    ReadDocument([this](char* into, qint64 size) { return fSource.Read(into, size); }, TrackSniffSize);
}

GpxTrack KmlReader::Result()
{
    return fTrack.Finish(QStringLiteral("El fichero indicado no es un track correcto: no tiene tracks."));
}

template <auto Member, typename... Args>
void KmlReader::Callback(void* data, Args... args)
{
    XmlTrackReader::Callback<KmlReader, Member, Args...>(data, args...);
}

void KmlReader::Started()
{
    XML_SetElementHandler(fParser, &Callback<&KmlReader::StartElement, const XML_Char*, const XML_Char**>,
                          &Callback<&KmlReader::EndElement, const XML_Char*>);
}

bool KmlReader::ElementOpen() const
{
    return !fKinds.empty();
}

void KmlReader::BlockRead()
{
    // The points read wait for their answers while the next blocks are
    // parsed.
    fTrack.BlockRead();
}

void KmlReader::StartElement(const XML_Char* name, const XML_Char**)
{
    const Kind parent = fKinds.empty() ? Kind::Prolog : fKinds.back();
    const Kind kind = KindOf(parent, name);
    fKinds.push_back(kind);
    switch (kind) {
    case Kind::Root: Root(name); break;
    case Kind::Placemark:
        fPlacemarkHasTrack = false;
        fPlacemarkName.clear();
        break;
    case Kind::LineString: StartLine(); break;
    case Kind::Track: StartLine(); break;
    case Kind::Coordinates:
        fTuple.clear();
        XML_SetCharacterDataHandler(fParser, &Callback<&KmlReader::CoordinatesText, const char*, int>);
        break;
    case Kind::Name:
    case Kind::When:
    case Kind::Coord:
        fText.resize(0);
        fTextKind = kind;
        if (kind == Kind::Coord)
            fTextWhere = Here();
        XML_SetCharacterDataHandler(fParser, &Callback<&KmlReader::Text, const XML_Char*, int>);
        break;
    default: break;
    }
}

void KmlReader::EndElement(const XML_Char*)
{
    const Kind kind = fKinds.back();
    fKinds.pop_back();
    switch (kind) {
    case Kind::Name:
        XML_SetCharacterDataHandler(fParser, nullptr);
        fPlacemarkName = gpx::TrackName(fText);
        if (fPlacemarkHasTrack)
            fTrack.NameTrack(fPlacemarkName);
        break;
    case Kind::Coordinates:
        XML_SetCharacterDataHandler(fParser, nullptr);
        if (!fTuple.empty())
            Tuple(fTuple, fTupleWhere, false);
        fTuple.clear();
        break;
    case Kind::When:
        XML_SetCharacterDataHandler(fParser, nullptr);
        gpx::AppendEscaped(fWhens, GpxTime(gpx::TrimmedXml(fText), fTime));
        fWhenEnds.push_back(static_cast<qsizetype>(fWhens.size()));
        PairTrackPoints();
        break;
    case Kind::Coord:
        XML_SetCharacterDataHandler(fParser, nullptr);
        fCoords.append(fText.constData(), fText.size());
        fCoordEnds.emplace_back(static_cast<qsizetype>(fCoords.size()), fTextWhere);
        PairTrackPoints();
        break;
    case Kind::Track: EndTrack(); break;
    case Kind::Placemark: fPlacemarkHasTrack = false; break;
    default: break;
    }
}

void KmlReader::Text(const XML_Char* text, int length)
{
    switch (fTextKind) {
    case Kind::Name: gpx::AppendNameText(fText, text, length); break;
    case Kind::When:
        // Past the longest time, enough is kept to tell that it is none.
        if (fText.size() <= LongestTime)
            fText.append(text, std::min<qsizetype>(length, LongestTime + 1 - fText.size()));
        break;
    default:
        fText.append(text, length);
        if (fTextKind == Kind::Coord && fText.size() > LongestCoordinate)
            Tuple(fText, fTextWhere, true);  // refused for its length
    }
}

// A piece of a LineString's coordinates: tuples separated by white space,
// the first of which may have begun in the piece before, the last of which
// may go on in the next.
void KmlReader::CoordinatesText(const char* text, int length)
{
    const char* p = text;
    const char* const end = text + length;
    fTrack.HoldText(QByteArrayView(text, length));
    fPiece = {text, text, 0, 0};
    while (p < end) {
        if (fTuple.empty()) {
            for (; p < end && gpx::IsXmlSpace(*p); ++p) {
                if (*p == '\n')
                    fPiece = {text, p + 1, fPiece.Lines + 1, 0};
            }
            if (p == end)
                break;
            if (const char* const after = PlainTuple(p, end)) {
                p = after;
                continue;
            }
        }
        const char* const start = p;
        while (p < end && !gpx::IsXmlSpace(*p))
            ++p;
        if (fTuple.empty() && p < end) {
            Tuple(QByteArrayView(start, p - start), {0, 0, text, start}, false);
            fPiece.CountContinuations(start, p);
            continue;
        }
        if (fTuple.empty())
            fTupleWhere = Located({0, 0, text, start});
        fPiece.CountContinuations(start, p);
        fTuple.append(start, p - start);
        if (static_cast<qsizetype>(fTuple.size()) > LongestCoordinate)
            Tuple(fTuple, fTupleWhere, false);  // refused for its length
        if (p < end) {
            Tuple(fTuple, fTupleWhere, false);
            fTuple.clear();
        }
    }
}

// The tuple at `p` when it is what nearly every tuple is: lon,lat or
// lon,lat,alt of plain decimals within their bounds, ended by white space in
// this piece of text. It is then a point at once, and the end of the tuple
// is returned; any other tuple, or one that may go on in the next piece, is
// left to Tuple (nullptr), which reads it or says what is wrong with it.
const char* KmlReader::PlainTuple(const char* p, const char* end)
{
    GpxTrack::Position position;
    const char* const lonEnd = ReadPlainDecimal(p, end, position.Lon);
    if (!lonEnd || lonEnd == end || *lonEnd != ',' || !(position.Lon >= -180 && position.Lon <= 180))
        return nullptr;
    const char* const latStart = lonEnd + 1;
    const char* const latEnd = ReadPlainDecimal(latStart, end, position.Lat);
    if (!latEnd || latEnd == end || !(position.Lat >= -90 && position.Lat <= 90))
        return nullptr;
    const char* tupleEnd = latEnd;
    PointText text{QByteArrayView(latStart, latEnd), QByteArrayView(p, lonEnd), {}, {}};
    if (*latEnd == ',') {
        // An empty altitude after a comma is none, as some writers leave it.
        const char* const eleStart = latEnd + 1;
        tupleEnd = eleStart;
        double altitude = 0;
        if (eleStart < end && !gpx::IsXmlSpace(*eleStart)) {
            tupleEnd = ReadPlainDecimal(eleStart, end, altitude);
            if (!tupleEnd || !(altitude >= -LargestAltitude && altitude <= LargestAltitude))
                return nullptr;
        }
        text.Ele = QByteArrayView(eleStart, tupleEnd);
    }
    if (tupleEnd == end || !gpx::IsXmlSpace(*tupleEnd) || tupleEnd - p > LongestCoordinate)
        return nullptr;
    fTrack.AddHeld(text.Lat, text.Lon, text.Ele, position);
    return tupleEnd;
}

Kind KmlReader::KindOf(Kind parent, const XML_Char* name) const
{
    switch (parent) {
    case Kind::Prolog: return Kind::Root;
    case Kind::Other:
    case Kind::Name:
    case Kind::Coordinates:
    case Kind::When:
    case Kind::Coord: return Kind::Other;
    default: break;
    }
    for (const Named& named : fNames)
        if (named.Parent == parent && std::strcmp(name, named.Name.constData()) == 0)
            return named.Child;
    return Kind::Other;
}

// The root, which must be kml in one of KML's namespaces.
void KmlReader::Root(const XML_Char* rootName)
{
    const gpx::ExpandedName name(rootName);
    QByteArrayView uri;
    for (const QByteArrayView known : KmlNamespaces)
        if (name.Uri == known)
            uri = known;
    fIsKml = name.Local == "kml" && !uri.isEmpty();
    if (fRootOnly) {
        XML_StopParser(fParser, XML_FALSE);
        return;
    }
    if (!fIsKml)
        throw GpxWithoutPoints(
            QStringLiteral("El fichero indicado no es un track correcto: no es un documento KML: su elemento kml es "
                           "del espacio de nombres '%1', que no es el de KML.")
                .arg(ShortenedForMessage(QString::fromUtf8(name.Uri), 60)));
    // Each element by its names, the document's own first.
    for (const Step& step : Grammar) {
        QList<QByteArrayView> uris = {uri};
        if (step.Extension)
            uris.append(GoogleExtensions);
        if (uri != Kml23Namespace)
            uris.append(Kml23Namespace);
        for (const QByteArrayView in : uris)
            fNames.push_back({step.Parent, in.toByteArray() + gpx::NamespaceSeparator + step.Name.toByteArray(),
                              step.Child});
    }
}

// A LineString or gx:Track has started: a segment of the placemark's track,
// which starts with its first line once the points before it are answered
// for.
void KmlReader::StartLine()
{
    if (!fPlacemarkHasTrack) {
        fTrack.StartTrack(fPlacemarkName);
        fPlacemarkHasTrack = true;
    }
    fTrack.StartSegment();
    ClearTrackQueues();
}

// The coordinates of a gx:Track left without a time have none; times left
// without a coordinate give no point.
void KmlReader::EndTrack()
{
    for (; fCoordsUsed < fCoordEnds.size(); ++fCoordsUsed) {
        const qsizetype start = fCoordsUsed == 0 ? 0 : fCoordEnds[fCoordsUsed - 1].first;
        TrackPoint(QByteArrayView(fCoords).sliced(start, fCoordEnds[fCoordsUsed].first - start),
                   fCoordEnds[fCoordsUsed].second, {});
    }
    ClearTrackQueues();
}

void KmlReader::ClearTrackQueues()
{
    fWhens.clear();
    fWhenEnds.clear();
    fWhensUsed = 0;
    fCoords.clear();
    fCoordEnds.clear();
    fCoordsUsed = 0;
}

// Pairs a gx:Track's times and coordinates, in order, as far as both are in.
void KmlReader::PairTrackPoints()
{
    while (fWhensUsed < fWhenEnds.size() && fCoordsUsed < fCoordEnds.size()) {
        const qsizetype whenStart = fWhensUsed == 0 ? 0 : fWhenEnds[fWhensUsed - 1];
        const qsizetype coordStart = fCoordsUsed == 0 ? 0 : fCoordEnds[fCoordsUsed - 1].first;
        const auto& [coordEnd, where] = fCoordEnds[fCoordsUsed];
        TrackPoint(QByteArrayView(fCoords).sliced(coordStart, coordEnd - coordStart), where,
                   QByteArrayView(fWhens).sliced(whenStart, fWhenEnds[fWhensUsed] - whenStart));
        ++fWhensUsed;
        ++fCoordsUsed;
    }
    if (fWhensUsed == fWhenEnds.size()) {
        fWhens.clear();
        fWhenEnds.clear();
        fWhensUsed = 0;
    }
    if (fCoordsUsed == fCoordEnds.size()) {
        fCoords.clear();
        fCoordEnds.clear();
        fCoordsUsed = 0;
    }
}

// A point of a gx:Track: its coordinate and its time. An empty coordinate is
// a position missing (as where a recording starts, pauses or stops): it
// gives no point, and its time goes with it.
void KmlReader::TrackPoint(QByteArrayView coord, const Where& where, QByteArrayView time)
{
    if (!gpx::TrimmedXml(coord).isEmpty())
        Tuple(coord, where, true, time);
}

// A tuple of a LineString, lon,lat[,alt], or the text of a gx:coord, lon lat
// alt (`spaced`), with the time of a gx:Track's point when it has one.
void KmlReader::Tuple(QByteArrayView tuple, const Where& where, bool spaced, QByteArrayView time)
{
    if (spaced)
        tuple = gpx::TrimmedXml(tuple);
    // The values, and what separates them: a comma, or a run of white space.
    QByteArrayView parts[3];
    int count = 0;
    for (qsizetype i = 0; i <= tuple.size() && count <= 3;) {
        qsizetype end = i;
        while (end < tuple.size() && (spaced ? !gpx::IsXmlSpace(tuple[end]) : tuple[end] != ','))
            ++end;
        if (count < 3)
            parts[count] = tuple.sliced(i, end - i);
        ++count;
        i = end + 1;
        while (spaced && i < tuple.size() && gpx::IsXmlSpace(tuple[i]))
            ++i;
    }
    if (count > 3 || tuple.size() > LongestCoordinate)
        FailAsTrack(QStringLiteral("la coordenada de %1 no es válida ('%2')").arg(Place(where), gpx::QuotedValue(tuple)));
    QByteArray plain[3];
    GpxTrack::Position position;
    PointText point;
    point.Lon = Checked(parts[0], 180, u"longitud", where, plain[0], &position.Lon);
    point.Lat = Checked(parts[1], 90, u"latitud", where, plain[1], &position.Lat);
    // An empty altitude after a comma is none, as some writers leave it.
    if (!parts[2].isEmpty())
        point.Ele = Checked(parts[2], LargestAltitude, u"altitud", where, plain[2], nullptr);
    point.Time = time;
    Point(point, position);
}

// The text of a coordinate as a GPX file can take it: as it stands when it
// is a decimal number, with no exponent, which GPX does not allow; a number
// with one is written out in `plain`. `limit` bounds its size.
QByteArrayView KmlReader::Checked(QByteArrayView text, double limit, const char16_t* what, const Where& where,
                                  QByteArray& plain, double* value) const
{
    if (text.isEmpty())
        FailAsTrack(QStringLiteral("a la coordenada de %1 le falta la %2").arg(Place(where), QStringView(what)));
    double number = 0;
    bool failed = false;
    if (ParseDecimalPrefix(text, number, &failed) != text.size() || failed || text.front() == ' ' ||
        !(number >= -limit && number <= limit))
        FailAsTrack(QStringLiteral("la %1 de la coordenada de %2 no es válida ('%3')")
                        .arg(QStringView(what), Place(where), gpx::QuotedValue(text)));
    if (value)
        *value = number;
    if (!text.contains('e') && !text.contains('E'))
        return text;
    plain = QByteArray::number(number, 'f', QLocale::FloatingPointShortest);
    return plain;
}

// A point read: written at once without a filter, asked about with one.
void KmlReader::Point(const PointText& text, const GpxTrack::Position& position)
{
    fTrack.Add(text.Lat, text.Lon, text.Ele, text.Time, position);
}

// Where the parser's current event starts.
KmlReader::Where KmlReader::Here() const
{
    return {Line(), Column(), nullptr, nullptr};
}

// "la línea L, columna C" of a coordinate, for a message.
QString KmlReader::Place(const Where& where) const
{
    const Where at = Located(where);
    return QStringLiteral("la línea %1, columna %2").arg(at.Line).arg(at.Column);
}

// Where a coordinate of the piece of text being read starts: counted from
// where the piece starts, in characters, as the parser counts; from what is
// known of the piece as far as it has been read, or else afresh.
KmlReader::Where KmlReader::Located(Where where) const
{
    if (!where.Piece)
        return where;
    Where here = Here();
    if (where.Piece == fPiece.Piece && where.At >= fPiece.LineStart) {
        here.Column = (fPiece.Lines > 0 ? 1 : here.Column) + (where.At - fPiece.LineStart) - fPiece.Continuations;
        here.Line += fPiece.Lines;
        return here;
    }
    for (const char* p = where.Piece; p < where.At; ++p) {
        if (*p == '\n') {
            ++here.Line;
            here.Column = 1;
        } else if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) {
            ++here.Column;
        }
    }
    return here;
}

}  // namespace kml
