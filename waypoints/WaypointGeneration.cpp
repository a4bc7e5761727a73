// SPDX-License-Identifier: GPL-3.0-or-later
#include "waypoints/WaypointGeneration.h"

#include "formats/InParallel.h"
#include "saves/FileBatch.h"
#include "saves/SavePaths.h"
#include "saves/SaveReasons.h"
#include "saves/SystemFiles.h"
#include "waypoints/DistanceThreads.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr long double Pi = 3.14159265358979323846264338327950288L;
constexpr long double ArcMinutesPerRadian = 3437.74677L;
constexpr long double KmPerNauticalMile = 1.852L;

// The extended-precision functions of the x87 unit where there is one: they
// are what the distances were always computed with, and twice as fast as the
// library's software versions.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
void SinCos(long double x, long double& sine, long double& cosine)
{
    asm("fsincos" : "=t"(cosine), "=u"(sine) : "0"(x));
}
long double Cos(long double x)
{
    long double result;
    asm("fcos" : "=t"(result) : "0"(x));
    return result;
}
long double ArcTan2(long double y, long double x)
{
    long double result;
    asm("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}
#else
void SinCos(long double x, long double& sine, long double& cosine)
{
    sine = sinl(x);
    cosine = cosl(x);
}
long double Cos(long double x)
{
    return cosl(x);
}
long double ArcTan2(long double y, long double x)
{
    return atan2l(y, x);
}
#endif

// The sine and cosine of a point's latitude, which the distance to its
// predecessor and to its successor both use.
struct LatitudeTrig {
    long double Sin = 0;
    long double Cos = 1;
    explicit LatitudeTrig(const TTrackPoint& p) { SinCos(p.LatRad, Sin, Cos); }
};

double GreatCircleKm(const TTrackPoint& a, const LatitudeTrig& ta, const TTrackPoint& b,
                     const LatitudeTrig& tb)
{
    // A point on the spot of the one before moves nothing. The formula says
    // so only up to its rounding: at about one latitude in five the cosine
    // of the arc comes out a hair off 1, which is a few millimetres, or no
    // distance at all, and a logger's repeated position would then get a
    // waypoint of its own when the run is catching up after a jump.
    if (a.LatRad == b.LatRad && a.LonRad == b.LonRad)
        return 0;
    long double dl = static_cast<long double>(a.LonRad) - b.LonRad;
    if (dl < 0)
        dl = -dl;
    if (dl > Pi)
        dl = 2 * Pi - dl;
    const long double x = tb.Sin * ta.Sin + tb.Cos * ta.Cos * Cos(dl);
    const long double oneMinusSquare = 1 - x * x;
    if (!(oneMinusSquare >= 0))
        return -1;
    const long double arc = ArcTan2(sqrtl(oneMinusSquare), x);
    const long double km = arc * ArcMinutesPerRadian * KmPerNauticalMile;
    return std::isfinite(km) ? static_cast<double>(km) : -1;
}

// --- reading point lines -----------------------------------------------------

// A point line quoted in a message: only what the message shows of it is
// converted, for a line can be megabytes long.
QString Quoted(QByteArrayView text)
{
    constexpr qsizetype Longest = 80;
    return ShortenedForMessage(QString::fromLatin1(text.first(std::min(text.size(), Longest + 1))), Longest);
}

// Reads the fields of one point line, from the front, and says which line of
// the file it was when something is wrong with it.
class PointLineReader {
public:
    PointLineReader(QByteArrayView line, const LineList& lines, qsizetype index)
        : fRest(line), fLine(line), fLines(lines), fIndex(index) {}

    // The text before the next ",", and the rest after it with its blanks
    // trimmed. A field not followed by "," is missing.
    QByteArrayView NextField()
    {
        const char* found = static_cast<const char*>(std::memchr(fRest.data(), ',', fRest.size()));
        const qsizetype comma = found ? found - fRest.data() : -1;
        if (comma < 0)
            Fail(QStringLiteral("faltan campos en '%1'").arg(Quoted(fLine)));
        const QByteArrayView field = fRest.first(comma);
        fRest = Trimmed(fRest.sliced(comma + 1));
        return field;
    }

    // A number with "." as decimal point and blanks around it allowed; an
    // empty field gives `empty` where the format lets the field be empty.
    double Number(QByteArrayView field, const double* empty = nullptr)
    {
        const QByteArrayView text = Trimmed(field);
        if (text.isEmpty() && empty)
            return *empty;
        double value = 0;
        bool failed = false;
        if (text.isEmpty() || ParseDecimalPrefix(text, value, &failed) != text.size() || failed)
            Fail(QStringLiteral("'%1' no es un número válido").arg(Quoted(field)));
        return value;
    }

private:
    [[noreturn]] void Fail(const QString& what) const
    {
        throw RunError(QStringLiteral("Error de conversión en la línea %1 del track: %2.")
                           .arg(fLines.LineNumberInFile(fIndex))
                           .arg(what));
    }

    QByteArrayView fRest;
    QByteArrayView fLine;
    const LineList& fLines;
    qsizetype fIndex;
};

constexpr double NoAltitude = -777;  // the format's "no altitude"
constexpr double NoDate = 0;

TTrackPoint ReadPoint(QByteArrayView line, const LineList& lines, qsizetype index)
{
    PointLineReader reader(line, lines, index);
    TTrackPoint p;
    p.Lat = reader.Number(reader.NextField());
    p.Lon = reader.Number(reader.NextField());
    reader.NextField();  // segment code
    p.Alt = static_cast<float>(reader.Number(reader.NextField(), &NoAltitude));
    p.Date = reader.Number(reader.NextField(), &NoDate);
    p.LatRad = M_PI * p.Lat / 180;
    p.LonRad = M_PI * p.Lon / 180;
    return p;
}

// --- the waypoint file ---------------------------------------------------------

// The waypoint format keeps a comma inside a text field as this byte.
constexpr char CommaInText = static_cast<char>(209);

QByteArray WaypointLine(const TTrackPoint& p, int number, double distanceKm, const LocaleSettings& locale)
{
    auto n = [&](double v) { return GeneralNumberText(v, locale).toLatin1(); };
    QByteArray description = "Km. " + FormatByMask(distanceKm, u"#,0", locale).toLatin1();
    description.replace(',', CommaInText);

    QByteArray line;
    line.reserve(160);
    line += "-1, ";
    line += QByteArray::number(number) + ", ";
    line += n(p.Lat) + ", ";
    line += n(p.Lon) + ", ";
    line += n(p.Date) + ", ";
    line += "255, 1, 3, 0, 65535, ";
    line += description + ", ";
    line += "0, 0, 0, ";
    line += n(p.Alt) + ", ";
    line += "6, 0, 17, 0, 10.0, 2, , , , ";
    return line;
}

// --- placing the waypoints ------------------------------------------------------

// Follows the track point by point, given each point's distance from the one
// before, and tells on which points a waypoint goes: the first time the
// distance along the track reaches each multiple of the spacing. Points that
// do not move from their predecessor (or whose distance cannot be computed)
// count for nothing.
class WaypointPlacer {
public:
    explicit WaypointPlacer(double spacingKm) : fSpacing(spacingKm) {}

    bool Takes(double d)
    {
        if (!(d > 0))
            return false;
        fDistance += d;
        if (fDistance < fThreshold)
            return false;
        fThreshold += fSpacing;
        ++fPlaced;
        return true;
    }

    // The number of the waypoint just placed, from 0.
    int Counter() const { return fPlaced - 1; }
    // The distance along the track to it, in km.
    double Distance() const { return fDistance; }

private:
    double fSpacing;
    double fDistance = 0, fThreshold = 0;
    int fPlaced = 0;
};

// --- measuring the track ----------------------------------------------------------
//
// The distance between two consecutive points depends on no other point: a
// long track is measured a block of points at a time on DistanceThreads,
// side by side, while the thread that reads the track adds the distances up
// in the order of the points. Each distance is computed as in one thread,
// so the waypoints are the same whatever the threads.

// Where a track stands between two blocks: the last point of the blocks
// before, which the first point of the next is measured from.
class BlockSeam {
public:
    // The distance from the last point given to `first`; 0 for the track's
    // first point, which has no predecessor.
    double To(const TTrackPoint& first) const
    {
        return fAny ? GreatCircleKm(fLast, LatitudeTrig(fLast), first, LatitudeTrig(first)) : 0;
    }
    void After(const TTrackPoint& last)
    {
        fLast = last;
        fAny = true;
    }

private:
    TTrackPoint fLast;
    bool fAny = false;
};

// The points of a run of point lines of a .plt, and the distance of each
// from the one before it, but for the first, which needs the block before.
struct PointBlock {
    qsizetype Begin = 0, End = 0;  // the lines
    std::vector<TTrackPoint> Points;
    std::vector<double> Distances;

    // Reads the block's lines, passing over blank ones, and measures their
    // points. Throws RunError for a point line that cannot be read.
    void Read(const LineList& lines)
    {
        Points.clear();
        for (qsizetype i = Begin; i < End; ++i) {
            const QByteArrayView line = Trimmed(lines.Line(i));
            if (!line.isEmpty())
                Points.push_back(ReadPoint(line, lines, i));
        }
        Distances.resize(Points.size());
        if (Points.empty())
            return;
        LatitudeTrig before(Points[0]);
        for (size_t i = 1; i < Points.size(); ++i) {
            const LatitudeTrig trig(Points[i]);
            Distances[i] = GreatCircleKm(Points[i - 1], before, Points[i], trig);
            before = trig;
        }
    }
};

// Calls `take` with each point of the point lines and its distance from the
// one before, in the order of the lines. Throws RunError for the first point
// line that cannot be read.
template <typename Take>
void ForEachMeasuredPoint(const LineList& lines, Take take)
{
    const DistanceWork work = CurrentDistanceWork();
    const qsizetype count = (lines.Count() + work.BlockPoints - 1) / work.BlockPoints;
    BlockSeam seam;
    auto takeBlock = [&](const PointBlock& block) {
        for (size_t i = 0; i < block.Points.size(); ++i)
            take(block.Points[i], i == 0 ? seam.To(block.Points[0]) : block.Distances[i]);
        if (!block.Points.empty())
            seam.After(block.Points.back());
    };
    if (count <= 1) {
        PointBlock block{0, lines.Count(), {}, {}};
        block.Read(lines);
        takeBlock(block);
        return;
    }
    // Twice as many blocks in flight as threads, so that none waits while
    // this thread takes a block; and no more, so that memory does not grow
    // with the track.
    const int threads = work.ThreadCount(false);
    std::vector<PointBlock> blocks(std::min<qsizetype>(count, 2 * threads));
    std::vector<DistanceThreads::Job> jobs;
    jobs.reserve(blocks.size());
    for (PointBlock& block : blocks)
        jobs.emplace_back([&lines, &block] { block.Read(lines); });
    DistanceThreads measure(threads);  // ended before the blocks it fills go
    const qsizetype inFlight = static_cast<qsizetype>(blocks.size());
    auto start = [&](qsizetype index) {
        PointBlock& block = blocks[index % inFlight];
        block.Begin = index * work.BlockPoints;
        block.End = std::min(lines.Count(), block.Begin + work.BlockPoints);
        measure.Start(jobs[index % inFlight]);
    };
    for (qsizetype i = 0; i < inFlight; ++i)
        start(i);
    for (qsizetype i = 0; i < count; ++i) {
        measure.Wait(jobs[i % inFlight]);
        takeBlock(blocks[i % inFlight]);
        if (i + inFlight < count)
            start(i + inFlight);
    }
}

// The outcome of a run whose waypoint file was saved as `result` says.
// Throws RunError when it was not saved, or not surely on the device.
RunOutcome SavedWaypointFile(RunOutcome done, const FileBatch::FileResult& result, const QString& outputPath)
{
    using State = FileBatch::FileResult::State;
    if (result.Ended == State::FolderUnsynced)
        throw RunError(QStringLiteral("El fichero de Waypoints '%1' se ha escrito, pero no se ha podido "
                                      "comprobar que haya quedado guardado en el disco: %2.")
                           .arg(outputPath, result.Reason));
    if (result.Ended != State::Saved)
        throw RunError(
            QStringLiteral("No se ha podido guardar el fichero de Waypoints '%1': %2.").arg(outputPath, result.Reason));
    if (result.Unconfirmed)
        done.Notes.append(UnconfirmedNote());
    return done;
}

// Saves the waypoint file of the track unless it would replace the track
// itself, asking first when it exists, and says how it went. With
// `sharedSaves`, the file is added to it and the outcome settled later.
RunOutcome SaveWaypointFile(const LineList& output, qint64 waypoints, const QString& outputPath,
                            const QString& trackPath, RunQuestions& questions, FileBatch* sharedSaves)
{
    questions.BeforeWriting();
    if (IsSameFile(outputPath, trackPath)) {
        const QString output = QFileInfo(outputPath).fileName();
        const QString track = QFileInfo(trackPath).fileName();
        if (output != track && output.compare(track, Qt::CaseInsensitive) == 0)
            throw RunError(QStringLiteral("No se ha generado el fichero de Waypoints: el nombre '%1' solo se "
                                          "distingue del track por mayúsculas y minúsculas, que los discos de "
                                          "GPS y tarjetas no distinguen, y guardarlo destruiría el track.")
                               .arg(outputPath));
        throw RunError(QStringLiteral("No se ha generado el fichero de Waypoints: '%1' es el propio track "
                                      "o un enlace a él, y guardarlo destruiría el track.")
                           .arg(outputPath));
    }
    if (const QString given = questions.GivenTrack(outputPath); !given.isEmpty())
        throw RunError(QStringLiteral("No se ha generado el fichero de Waypoints: '%1' sustituiría al track '%2', "
                                      "que también se ha indicado en esta orden.")
                           .arg(outputPath, given));
    if (questions.WrittenEarlier(outputPath))
        throw RunError(QStringLiteral("No se ha generado el fichero de Waypoints: '%1' es el fichero que ha "
                                      "escrito otro track de esta misma orden, y guardarlo lo sustituiría.")
                           .arg(outputPath));
    RunOutcome outcome;
    // Only a file is asked about: a folder or a device of that name is
    // never replaced, and the save says why.
    if (SystemFiles::LookAt(outputPath).IsFile) {
        const QString question = QStringLiteral("El fichero de Waypoints '") + outputPath +
                                 QStringLiteral("' ya existe.\n¿Deseas sobrescribirlo?");
        if (!questions.MayReplace(outputPath, question)) {
            outcome.Ended = RunOutcome::Result::Kept;
            outcome.Severity = RunOutcome::Kind::Warning;
            outcome.Message = QStringLiteral("El fichero de Waypoints no ha sido generado.");
            return outcome;
        }
    }
    outcome.Message = QStringLiteral("El fichero de Waypoints ha sido generado.");
    outcome.Written.append(outputPath);
    outcome.Count = waypoints;
    if (sharedSaves) {
        // Saved with the results of the other tracks: the outcome is known
        // once the batch has saved this file's group.
        const qsizetype index = sharedSaves->Count();
        if (!sharedSaves->Add(output, outputPath))
            return SavedWaypointFile(std::move(outcome), sharedSaves->Result(index), outputPath);
        outcome.Settle = [done = outcome, outputPath, index, sharedSaves] {
            return CatchRunFailures([&] { return SavedWaypointFile(done, sharedSaves->Result(index), outputPath); });
        };
        return outcome;
    }
    FileBatch save;
    save.Add(output, outputPath);
    save.Finish();
    return SavedWaypointFile(std::move(outcome), save.Result(0), outputPath);
}

// --- the GPX waypoint file ---------------------------------------------------------

TTrackPoint Point(const GpxTrack::Position& position)
{
    TTrackPoint p;
    p.Lat = position.Lat;
    p.Lon = position.Lon;
    p.LatRad = M_PI * p.Lat / 180;
    p.LonRad = M_PI * p.Lon / 180;
    return p;
}

// The distances along a GPX or KML track, handed over a batch of points at a
// time: a track point from the track point before it, a route point from
// the route point before it. A batch of several blocks is measured by the
// thread that hands it over and by threads of its own, a part each.
class BatchDistances {
public:
    BatchDistances() : fWork(CurrentDistanceWork()) {}

    // The distance of each point of `points` from the one before it of its
    // kind, 0 for the first of its kind in the track.
    const std::vector<double>& Of(const std::vector<GpxPointQuery>& points)
    {
        const size_t count = points.size();
        fDistances.resize(count);
        // The parser reads on beside: on two cores, this thread alone.
        const int threads = fWork.ThreadCount(true);
        const size_t parts =
            std::clamp<size_t>(count / static_cast<size_t>(fWork.BlockPoints), 1, static_cast<size_t>(threads));
        if (parts > 1 && !fThreads)
            fThreads.emplace(threads - 1);
        fJobs.clear();
        fJobs.reserve(parts - 1);
        for (size_t part = 1; part < parts; ++part) {
            fJobs.emplace_back([this, &points, begin = count * part / parts, end = count * (part + 1) / parts] {
                MeasurePart(points, begin, end);
            });
            fThreads->Start(fJobs.back());
        }
        MeasurePart(points, 0, count / parts);
        for (DistanceThreads::Job& job : fJobs)
            fThreads->Wait(job);
        MeasureSeams(points);
        return fDistances;
    }

private:
    static constexpr double Unmeasured = std::numeric_limits<double>::quiet_NaN();

    // Measures each point of the part from the one before it of its kind in
    // the part; the first of each kind is left Unmeasured. Allocates
    // nothing, and so throws nothing while other parts are measured.
    void MeasurePart(const std::vector<GpxPointQuery>& points, size_t begin, size_t end)
    {
        TTrackPoint last[2];
        std::optional<LatitudeTrig> lastTrig[2];
        for (size_t i = begin; i < end; ++i) {
            const bool route = points[i].Route;
            const TTrackPoint p = Point(points[i].Position);
            const LatitudeTrig trig(p);
            fDistances[i] = lastTrig[route] ? GreatCircleKm(last[route], *lastTrig[route], p, trig) : Unmeasured;
            last[route] = p;
            lastTrig[route] = trig;
        }
    }

    // Measures, in order, the points left Unmeasured: each from the point
    // before it of its kind in an earlier part or batch.
    void MeasureSeams(const std::vector<GpxPointQuery>& points)
    {
        qsizetype lastIndex[2] = {-1, -1};
        for (size_t i = 0; i < points.size(); ++i) {
            const bool route = points[i].Route;
            if (std::isnan(fDistances[i])) {
                const TTrackPoint p = Point(points[i].Position);
                if (lastIndex[route] >= 0) {
                    const TTrackPoint before = Point(points[lastIndex[route]].Position);
                    fDistances[i] = GreatCircleKm(before, LatitudeTrig(before), p, LatitudeTrig(p));
                } else {
                    fDistances[i] = fSeams[route].To(p);
                }
            }
            lastIndex[route] = static_cast<qsizetype>(i);
        }
        for (const bool route : {false, true})
            if (lastIndex[route] >= 0)
                fSeams[route].After(Point(points[lastIndex[route]].Position));
    }

    const DistanceWork fWork;
    std::vector<double> fDistances;
    BlockSeam fSeams[2];
    std::vector<DistanceThreads::Job> fJobs;
    std::optional<DistanceThreads> fThreads;  // started for the first batch of several blocks
};

// A coordinate as the point wrote it, unless it has an exponent, which GPX's
// decimal type does not allow: then the same number written out.
QString PlainDecimal(const QString& coordinate)
{
    if (!coordinate.contains(u'e', Qt::CaseInsensitive))
        return coordinate;
    double value = 0;
    ParseDecimalPrefix(QStringView(coordinate), value);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// A wpt at a point, with the point's own coordinates text, and its altitude
// and time when it has them; named and described as in the OziExplorer
// waypoint file, the description keeping its thousands separator.
void AppendGpxWaypoint(LineList& output, const GpxPointFields& point, int number, double distanceKm,
                       const LocaleSettings& locale)
{
    auto line = [&](const QString& text) { output.Append(text.toUtf8()); };
    line(QStringLiteral("  <wpt lat=\"%1\" lon=\"%2\">")
             .arg(XmlAttribute(PlainDecimal(point.Lat)), XmlAttribute(PlainDecimal(point.Lon))));
    if (!point.Ele.isEmpty())
        line(QStringLiteral("    <ele>%1</ele>").arg(XmlText(point.Ele)));
    if (!point.Time.isEmpty())
        line(QStringLiteral("    <time>%1</time>").arg(XmlText(point.Time)));
    line(QStringLiteral("    <name>%1</name>").arg(number));
    line(QStringLiteral("    <desc>Km. %1</desc>").arg(XmlText(FormatByMask(distanceKm, u"#,0", locale))));
    output.Append("  </wpt>");
}

// AppendGpxWaypoint of a point whose texts are plain: the same lines, their
// texts as they stand, for they have nothing to escape and no exponent.
void AppendPlainGpxWaypoint(LineList& output, const GpxPointList::PlainTexts& point, int number, double distanceKm,
                            const LocaleSettings& locale)
{
    QByteArray line;
    line.reserve(64);
    auto put = [&](std::initializer_list<QByteArrayView> pieces) {
        line.resize(0);
        for (const QByteArrayView piece : pieces)
            line += piece;
        output.Append(line);
    };
    put({"  <wpt lat=\"", point.Lat, "\" lon=\"", point.Lon, "\">"});
    if (!point.Ele.isEmpty())
        put({"    <ele>", point.Ele, "</ele>"});
    if (!point.Time.isEmpty())
        put({"    <time>", point.Time, "</time>"});
    put({"    <name>", QByteArray::number(number), "</name>"});
    put({"    <desc>Km. ", XmlText(FormatByMask(distanceKm, u"#,0", locale)).toUtf8(), "</desc>"});
    output.Append("  </wpt>");
}

// Appends the lines of `count` waypoints, each written by `write(lines,
// fields, index)` from its point alone: a long run of them is written a part
// per thread, the parts' lines then following one another in order.
template <typename Write>
void AppendGpxWaypoints(LineList& output, qsizetype count, const Write& write)
{
    // About a millisecond of writing: less is not worth a thread.
    constexpr qsizetype PartWaypoints = 1000;
    const qsizetype parts =
        std::clamp<qsizetype>(count / PartWaypoints, 1, CurrentDistanceWork().ThreadCount(false));
    auto writePart = [&](LineList& lines, qsizetype part) {
        GpxPointFieldsReader fields;
        for (qsizetype i = count * part / parts; i < count * (part + 1) / parts; ++i)
            write(lines, fields, i);
    };
    if (parts == 1) {
        writePart(output, 0);
        return;
    }
    std::vector<LineList> lines(static_cast<size_t>(parts));
    InParallel(parts, [&](qsizetype part) { writePart(lines[static_cast<size_t>(part)], part); });
    for (LineList& part : lines)
        part.MoveFrontTo(output, part.Count());
}

}  // namespace

double GreatCircleKm(const TTrackPoint& a, const TTrackPoint& b)
{
    return GreatCircleKm(a, LatitudeTrig(a), b, LatitudeTrig(b));
}

RunOutcome RunWaypointGeneration(const QString& trackPath, const QString& spacingText, RunQuestions& questions,
                                 const LocaleSettings& locale, const QString& outputFolder, FileBatch* sharedSaves)
{
    return CatchRunFailures([&] {
        // GPX, KML, KMZ, FIT and TCX are answered in GPX, each read by its
        // own reader.
        const TrackFormat format = SniffTrackFormat(trackPath);
        if (format != TrackFormat::Plt) {
            const GpxTrackLoader load = LoaderOf(format);
            try {
                return GenerateGpxWaypoints(trackPath, spacingText, questions, locale, outputFolder, sharedSaves,
                                            load);
            } catch (const GpxWithoutPoints& e) {
                return NotATrackOutcome(e.Message());
            }
        }
        // A track that cannot be read (no permission, a folder, gone since it
        // was chosen) throws the reason, which the outcome gives.
        LineList lines = LoadTrackLines(trackPath);
        return GenerateWaypoints(lines, spacingText, trackPath, questions, locale, outputFolder, sharedSaves);
    });
}

RunOutcome GenerateWaypoints(LineList& lines, const QString& spacingText, const QString& trackPath,
                             RunQuestions& questions, const LocaleSettings& locale, const QString& outputFolder,
                             FileBatch* sharedSaves)
{
    if (!CheckTrackLines(lines))
        return NotATrackOutcome();
    lines.DeleteFirst(6);

    const LocaleSettings fileLocale = LocaleSettings::ForFiles(locale);
    LineList output;
    output.Append("OziExplorer Waypoint File Version 1.1");
    output.Append("WGS 84");
    output.Append("Reserved 2");
    output.Append("garmin");

    WaypointPlacer placer(StrToNumber(spacingText));
    ForEachMeasuredPoint(lines, [&](const TTrackPoint& point, double distance) {
        if (placer.Takes(distance))
            output.Append(WaypointLine(point, placer.Counter(), placer.Distance(), fileLocale));
    });
    lines.Clear();
    return SaveWaypointFile(output, output.Count() - 4, ResultPath(WaypointFilePath(trackPath), outputFolder), trackPath,
                            questions, sharedSaves);
}

RunOutcome GenerateGpxWaypoints(const QString& trackPath, const QString& spacingText, RunQuestions& questions,
                                const LocaleSettings& locale, const QString& outputFolder, FileBatch* sharedSaves,
                                GpxTrackLoader load)
{
    // Track points and route points are placed apart: the routes are used
    // only in a file without track points, which is known at its end.
    struct Placed {
        int Number;
        double Distance;
    };
    const double spacing = StrToNumber(spacingText);
    WaypointPlacer placers[2] = {WaypointPlacer(spacing), WaypointPlacer(spacing)};
    std::vector<Placed> placed[2];
    BatchDistances distances;
    auto place = [&](const std::vector<GpxPointQuery>& points, std::vector<char>& keep) {
        const std::vector<double>& measured = distances.Of(points);
        for (size_t i = 0; i < points.size(); ++i) {
            const bool route = points[i].Route;
            WaypointPlacer& placer = placers[route];
            keep[i] = placer.Takes(measured[i]);
            if (keep[i])
                placed[route].push_back({placer.Counter(), placer.Distance()});
        }
    };
    const GpxTrack track = load(trackPath, GpxPointFilter::OfBatches(place));
    const std::vector<Placed>& waypoints = placed[track.Routes];
    const LocaleSettings fileLocale = LocaleSettings::ForFiles(locale);
    LineList output;
    AppendGpxStart(output, u"Hitovia");
    AppendGpxWaypoints(output, track.Count(), [&](LineList& lines, GpxPointFieldsReader& fields, qsizetype i) {
        GpxPointList::PlainTexts plain;
        if (track.Points.Plain(i, plain))
            AppendPlainGpxWaypoint(lines, plain, waypoints[i].Number, waypoints[i].Distance, fileLocale);
        else
            AppendGpxWaypoint(lines, fields.Read(track.Points.Point(i)), waypoints[i].Number, waypoints[i].Distance,
                              fileLocale);
    });
    output.Append("</gpx>");
    return SaveWaypointFile(output, track.Count(), ResultPath(GpxWaypointFilePath(trackPath), outputFolder), trackPath,
                            questions, sharedSaves);
}

bool IsWaypointFile(const QString& path)
{
    QFile file;
    if (!OpenPlainFile(file, path))
        return false;
    constexpr qint64 Chunk = 1 << 20;
    QByteArray text = file.read(Chunk);
    const qsizetype lineEnd = text.indexOf('\n');
    const bool oziWaypoints = text.left(lineEnd < 0 ? text.size() : lineEnd).toLower().contains("waypoint file");
    if (!oziWaypoints && TrackFormatOf(text) == TrackFormat::Plt)
        return false;
    // A point of a track or a route, read a megabyte at a time; the last
    // bytes of each piece start the next, so that no name is cut in two.
    constexpr qsizetype Kept = 8;
    while (!text.isEmpty()) {
        if (text.contains("trkpt") || text.contains("rtept"))
            return false;
        const QByteArray tail = text.right(Kept);
        const QByteArray next = file.read(Chunk);
        if (next.isEmpty())
            break;
        text = tail + next;
    }
    return true;
}
