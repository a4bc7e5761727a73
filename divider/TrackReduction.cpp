// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/TrackReduction.h"

#include "common/Global.h"
#include "divider/TrackDivision.h"
#include "formats/InParallel.h"
#include "formats/KmlFile.h"
#include "formats/PltFile.h"
#include "saves/FileBatch.h"
#include "saves/SavePaths.h"
#include "saves/SaveReasons.h"

#include "formats/FilterThread.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

// Which points stay: Douglas–Peucker, its tolerance lowered until the count
// is reached. Each stretch of the reduced line remembers the point of the
// original farthest from it, and the stretch whose point is farthest is
// split at that point next, until the track has its points; that is the
// Douglas–Peucker line for the smallest tolerance that the count allows,
// found exactly instead of by trying tolerances. What the user is told, and
// what a small GPS shows, is how far the reduced line strays from the
// original at worst, and this order is the one that drives that distance
// down: it always removes the worst stray left. Visvalingam–Whyatt drops
// the point of least effective area first, which keeps the look of the line
// but lets a long thin spike or a slow bend stray further. Measured with
// the same cross-track rule on a million-point walk and five tracks shaped
// like real ones (bench/ReductionComparison.cpp), this order strays no
// further than GPSBabel's simplify,count=N on any of them, and Visvalingam–
// Whyatt further than both on most.

namespace {

// --- the sphere ------------------------------------------------------------------

// The sphere on which the runs measure along a track: one nautical mile an
// arc minute.
constexpr double MetresPerRadian = 3437.74677 * 1852.0;
constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;
// Closer than this to the reduced line a point carries no shape: below what
// any GPS unit measures, and above the rounding of the arithmetic.
constexpr double ShapelessMetres = 0.01;

// Left unset when made, so that the millions of a track are written once.
struct Vector {
    double X, Y, Z;
};

double Dot(const Vector& a, const Vector& b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

Vector Cross(const Vector& a, const Vector& b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

Vector UnitVector(const GpxTrack::Position& p)
{
    const double lat = p.Lat * DegreesToRadians, lon = p.Lon * DegreesToRadians;
    const double c = std::cos(lat);
    return {c * std::cos(lon), c * std::sin(lon), std::sin(lat)};
}

// Distances are compared as the square of the sine of half the angle they
// span, which grows with the angle from 0 to half a turn and needs no
// inverse sine: a quarter of the square of the chord.
double Metres(double halfSineSquared)
{
    return 2 * std::asin(std::sqrt(std::min(1.0, halfSineSquared))) * MetresPerRadian;
}

double HalfSineSquared(double metres)
{
    const double s = std::sin(metres / MetresPerRadian / 2);
    return s * s;
}

Vector Minus(const Vector& a, const Vector& b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

// The arc from A to B, ready to measure many points against. Everything is
// worked out from the differences between the points, which are small and
// exact, and never from products of whole unit vectors, whose rounding
// would be millimetres across an arc of a metre.
class Arc {
public:
    Arc(const Vector& a, const Vector& b) : fA(a), fD(Minus(b, a)), fChord(Dot(fD, fD))
    {
        const Vector normal = Cross(a, fD);  // A × B, as A × (B - A)
        const double length = std::sqrt(Dot(normal, normal));
        // An arc of no length (a point repeated, a loop closed) measures
        // from its one point.
        fPoint = !(length > 0);
        if (!fPoint)
            fNormal = {normal.X / length, normal.Y / length, normal.Z / length};
    }

    // How far `p` is from the arc, as HalfSineSquared: from the nearest
    // point of the great circle when that point lies between A and B, or
    // else from the nearer end.
    double Distance(const Vector& p) const
    {
        const Vector fromA = Minus(p, fA);
        const double toA = Dot(fromA, fromA);
        if (fPoint)
            return toA / 4;
        const Vector fromB = Minus(fromA, fD);
        const double toB = Dot(fromB, fromB);
        // Alongside the arc: (A × P)·(A × B) and (P × B)·(A × B) are not
        // negative, written with the differences.
        if (Dot(fromA, fD) >= fChord * toA / 4 && -Dot(fromB, fD) >= fChord * toB / 4) {
            const double s = Dot(fromA, fNormal);  // the sine of the cross-track angle
            const double s2 = std::min(1.0, s * s);
            return s2 / (2 * (1 + std::sqrt(1 - s2)));
        }
        return std::min(toA, toB) / 4;
    }

    // The point from `first` to `last` farthest from the arc, as Distance
    // measures it (the first of equally far ones), without its square root
    // for every point: across the arc a point can only be farther when the
    // square of its sine is larger than that of the farthest so far, the
    // distance growing with it in every rounding. When the farthest so far
    // lies beyond an end, its distance d stands for the sine's square
    // 4d(1 - d), taken a little short so that rounding never skips a point
    // that is farther. No point is skipped that would be the answer, so the
    // farthest point of a stretch is the same whether it is looked for in
    // one pass or in pieces side by side. The `count` points of `v` are
    // those from `index` on.
    std::pair<double, qsizetype> Farthest(const Vector* v, qsizetype count, qsizetype index) const
    {
        constexpr double Short = 1 - 1e-9;
        double farthest = -1, sineSquared = -1;
        qsizetype at = -1;
        for (qsizetype i = 0; i < count; ++i) {
            const Vector fromA = Minus(v[i], fA);
            const double toA = Dot(fromA, fromA);
            double d = toA / 4;
            double nextSineSquared = 0;
            if (!fPoint) {
                const Vector fromB = Minus(fromA, fD);
                const double toB = Dot(fromB, fromB);
                if (Dot(fromA, fD) >= fChord * toA / 4 && -Dot(fromB, fD) >= fChord * toB / 4) {
                    const double s = Dot(fromA, fNormal);
                    const double s2 = s * s;
                    if (!(s2 > sineSquared))
                        continue;
                    const double bounded = std::min(1.0, s2);
                    d = bounded / (2 * (1 + std::sqrt(1 - bounded)));
                    nextSineSquared = s2;
                } else {
                    d = std::min(toA, toB) / 4;
                    nextSineSquared = 4 * d * (1 - d) * Short;
                }
            }
            if (d > farthest) {
                farthest = d;
                sineSquared = nextSineSquared;
                at = index + i;
            }
        }
        return {farthest, at};
    }

private:
    Vector fA, fD, fNormal{};
    double fChord;  // the square of the chord from A to B
    bool fPoint = true;
};

// The segments of a track as [first, last] index pairs.
std::vector<std::pair<qsizetype, qsizetype>> Segments(qsizetype points, const std::vector<qsizetype>& starts)
{
    std::vector<std::pair<qsizetype, qsizetype>> segments;
    qsizetype first = 0;
    for (const qsizetype start : starts) {
        if (start <= first || start >= points)
            continue;
        segments.push_back({first, start - 1});
        first = start;
    }
    if (first < points)
        segments.push_back({first, points - 1});
    return segments;
}

// --- work shared out ---------------------------------------------------------------

// Points in a piece of work: long enough that handing it over costs little
// beside it, short enough that the threads share a stretch of the track.
constexpr qsizetype PiecePoints = 16384;

// The unit vectors of a track: its points on the unit sphere, held in runs
// of consecutive points, each in one array: the whole track in one, or the
// runs as pieces of the file were read, which are then not copied again.
class UnitVectors {
public:
    UnitVectors() = default;

    // One array for `points` points, to be written.
    explicit UnitVectors(qsizetype points) : fWhole(new Vector[points]) { fRuns.push_back({0, points, fWhole.get()}); }

    // The points of `vectors` after those held.
    void Append(std::vector<Vector> vectors)
    {
        if (vectors.empty())
            return;
        fRuns.push_back({Count(), static_cast<qsizetype>(vectors.size()), vectors.data()});
        fHeld.push_back(std::move(vectors));
    }

    qsizetype Count() const { return fRuns.empty() ? 0 : fRuns.back().First + fRuns.back().Count; }

    Vector& operator[](qsizetype i) { return fWhole[i]; }  // while one array is written
    const Vector& operator[](qsizetype i) const
    {
        const Run& run = fRuns[RunOf(i)];
        return run.Vectors[i - run.First];
    }

    // Calls each(vectors, count, index) for the points from `first` to
    // `last`, a run at a time, in order: `count` points from the point
    // numbered `index`.
    template <typename Each>
    void ForEachRun(qsizetype first, qsizetype last, Each each) const
    {
        for (size_t r = RunOf(first); first <= last; ++r) {
            const Run& run = fRuns[r];
            const qsizetype end = std::min(last, run.First + run.Count - 1);
            each(run.Vectors + (first - run.First), end - first + 1, first);
            first = end + 1;
        }
    }

private:
    struct Run {
        qsizetype First, Count;
        const Vector* Vectors;
    };

    size_t RunOf(qsizetype i) const
    {
        if (fRuns.size() == 1)
            return 0;
        return std::upper_bound(fRuns.begin(), fRuns.end(), i, [](qsizetype i, const Run& r) { return i < r.First; }) -
               fRuns.begin() - 1;
    }

    std::vector<Run> fRuns;
    std::unique_ptr<Vector[]> fWhole;  // not cleared first: every one is written
    std::vector<std::vector<Vector>> fHeld;
};

// The point from `first` to `last` farthest from `arc`, over the runs they
// lie in: the first of the farthest of each run, as one pass finds it.
std::pair<double, qsizetype> FarthestFrom(const Arc& arc, const UnitVectors& v, qsizetype first, qsizetype last)
{
    std::pair<double, qsizetype> farthest{-1, -1};
    v.ForEachRun(first, last, [&](const Vector* vectors, qsizetype count, qsizetype index) {
        const auto inRun = arc.Farthest(vectors, count, index);
        if (inRun.first > farthest.first)
            farthest = inRun;
    });
    return farthest;
}

UnitVectors UnitVectorsOf(const std::vector<GpxTrack::Position>& positions)
{
    const qsizetype points = static_cast<qsizetype>(positions.size());
    UnitVectors v(points);
    InParallel((points + PiecePoints - 1) / PiecePoints, [&](qsizetype piece) {
        const qsizetype end = std::min(points, (piece + 1) * PiecePoints);
        for (qsizetype i = piece * PiecePoints; i < end; ++i)
            v[i] = UnitVector(positions[i]);
    });
    return v;
}

// --- the splits ----------------------------------------------------------------------

// A stretch of the reduced line between two kept points, and the point of
// the original between them farthest from it; once measured ahead, the
// stretches it splits into at that point.
struct Stretch {
    double Distance = -1;  // HalfSineSquared
    qsizetype First = 0, Last = 0, Farthest = -1;
    bool Split = false;             // Before and After measured
    qsizetype Before = -1, After = -1;  // their indices, -1 for a stretch without points inside

    // The farthest stray first; of equal ones, the earliest in the track.
    bool operator<(const Stretch& other) const
    {
        return Distance != other.Distance ? Distance < other.Distance : First > other.First;
    }
};

// Measures the stretches of `which` in `stretches`, their points in pieces
// side by side: the farthest point of each is the first of the farthest of
// its pieces, as a pass along the whole stretch finds it.
void Measure(const UnitVectors& v, std::vector<Stretch>& stretches, const std::vector<qsizetype>& which)
{
    struct Piece {
        qsizetype Stretch, First, Last;
        std::pair<double, qsizetype> Farthest;
    };
    std::vector<Piece> pieces;
    for (const qsizetype s : which)
        for (qsizetype first = stretches[s].First + 1; first < stretches[s].Last; first += PiecePoints)
            pieces.push_back({s, first, std::min(first + PiecePoints, stretches[s].Last) - 1, {}});
    const auto measure = [&](qsizetype p) {
        Piece& piece = pieces[p];
        const Stretch& s = stretches[piece.Stretch];
        piece.Farthest = FarthestFrom(Arc(v[s.First], v[s.Last]), v, piece.First, piece.Last);
    };
    if (pieces.size() > 1)
        InParallel(static_cast<qsizetype>(pieces.size()), measure);
    else if (!pieces.empty())
        measure(0);
    for (const Piece& piece : pieces) {
        Stretch& s = stretches[piece.Stretch];
        if (piece.Farthest.first > s.Distance) {
            s.Distance = piece.Farthest.first;
            s.Farthest = piece.Farthest.second;
        }
    }
}

// The stretch between `first` and `last`, added at the end of `stretches`
// to be measured: its index, or -1 when no point lies between them.
qsizetype AddStretch(std::vector<Stretch>& stretches, qsizetype first, qsizetype last,
                     std::vector<qsizetype>& toMeasure)
{
    if (last - first <= 1)
        return -1;
    stretches.push_back(Stretch{-1, first, last});
    toMeasure.push_back(static_cast<qsizetype>(stretches.size()) - 1);
    return toMeasure.back();
}

// The stretch between `first` and `last` measured, in one pass.
Stretch Measured(const UnitVectors& v, qsizetype first, qsizetype last)
{
    Stretch s{-1, first, last};
    if (last - first > 1)
        std::tie(s.Distance, s.Farthest) = FarthestFrom(Arc(v[first], v[last]), v, first + 1, last - 1);
    return s;
}

// Stretches longer than this are measured in pieces side by side; shorter
// ones by a thread each, many at once.
constexpr qsizetype LongStretchPoints = 16 * PiecePoints;

// Measures ahead the stretches that the splits to come will make, from
// `strays`, the stretches left; `splitsLeft` are still to be made. While
// any of the stretches to split is long, the stretches of every one are
// measured, each in pieces side by side: a level of the splits. Then the
// stretches are split ahead farthest first, a thread each, as the splits to
// come would take them, until as many as are left are: those that come
// later without having been split ahead are measured then.
void MeasureAhead(const UnitVectors& v, std::vector<Stretch>& stretches, const std::vector<qsizetype>& strays,
                  qsizetype splitsLeft, double shapeless)
{
    // Not yet split ahead, and far enough to be split: the stretches left,
    // or those that their splits ahead made.
    std::vector<qsizetype> open, reached(strays);
    while (!reached.empty()) {
        const Stretch& s = stretches[reached.back()];
        reached.pop_back();
        if (!s.Split && s.Distance >= shapeless)
            open.push_back(&s - stretches.data());
        for (const qsizetype child : {s.Before, s.After})
            if (s.Split && child >= 0)
                reached.push_back(child);
    }
    const auto split = [&](qsizetype s, qsizetype before, qsizetype after) {
        stretches[s].Before = before;
        stretches[s].After = after;
        stretches[s].Split = true;
    };
    if (std::any_of(open.begin(), open.end(),
                    [&](qsizetype s) { return stretches[s].Last - stretches[s].First > LongStretchPoints; })) {
        std::vector<qsizetype> toMeasure;
        for (const qsizetype s : open) {
            const Stretch at = stretches[s];
            const qsizetype before = AddStretch(stretches, at.First, at.Farthest, toMeasure);
            split(s, before, AddStretch(stretches, at.Farthest, at.Last, toMeasure));
        }
        Measure(v, stretches, toMeasure);
        return;
    }
    const auto farther = [&](qsizetype a, qsizetype b) { return stretches[a] < stretches[b]; };
    std::make_heap(open.begin(), open.end(), farther);
    std::mutex mutex;
    std::condition_variable changed;
    qsizetype left = splitsLeft;
    int busy = 0;  // threads measuring, which may add stretches to split
    const auto add = [&](const Stretch& measured) -> qsizetype {
        if (measured.Farthest < 0)
            return -1;
        stretches.push_back(measured);
        const qsizetype s = static_cast<qsizetype>(stretches.size()) - 1;
        if (measured.Distance >= shapeless) {
            open.push_back(s);
            std::push_heap(open.begin(), open.end(), farther);
        }
        return s;
    };
    InParallel(QThreadPool::globalInstance()->maxThreadCount(), [&](qsizetype) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return left <= 0 || !open.empty() || busy == 0; });
            if (left <= 0 || open.empty()) {
                changed.notify_all();
                return;
            }
            std::pop_heap(open.begin(), open.end(), farther);
            const qsizetype s = open.back();
            open.pop_back();
            --left;
            ++busy;
            const Stretch at = stretches[s];
            lock.unlock();
            const Stretch before = Measured(v, at.First, at.Farthest), after = Measured(v, at.Farthest, at.Last);
            lock.lock();
            --busy;
            const qsizetype first = add(before);
            split(s, first, add(after));
            changed.notify_all();
        }
    });
}

}  // namespace

qsizetype FewestPointsKept(qsizetype points, const std::vector<qsizetype>& segmentStarts)
{
    qsizetype fewest = 0;
    for (const auto& [first, last] : Segments(points, segmentStarts))
        fewest += last > first ? 2 : 1;
    return fewest;
}

namespace {

// The stretch split next is the one that strays farthest of those left,
// one at a time; each split needs the two stretches it makes measured
// before the next. They are measured ahead, a level at a time: whenever the
// stretch to split next has not had its own measured, those of every
// stretch left that may still be split are, side by side. Which stretches
// are split, and in which order, is the same as one at a time; what is
// measured ahead and never split costs at most one more pass along the
// track.
TrackReduction ReduceTrack(const UnitVectors& v, const std::vector<qsizetype>& segmentStarts, qsizetype most)
{
    const qsizetype points = v.Count();
    TrackReduction reduction;
    if (points <= most) {
        for (qsizetype i = 0; i < points; ++i)
            reduction.Kept.push_back(i);
        return reduction;
    }
    std::vector<Stretch> stretches;
    std::vector<qsizetype> strays, toMeasure;  // strays: a heap of indices into stretches
    for (const auto& [first, last] : Segments(points, segmentStarts)) {
        reduction.Kept.push_back(first);
        if (last == first)
            continue;
        reduction.Kept.push_back(last);
        if (const qsizetype s = AddStretch(stretches, first, last, toMeasure); s >= 0)
            strays.push_back(s);
    }
    Measure(v, stretches, toMeasure);
    const auto before = [&](qsizetype a, qsizetype b) { return stretches[a] < stretches[b]; };
    std::make_heap(strays.begin(), strays.end(), before);
    const double shapeless = HalfSineSquared(ShapelessMetres);
    while (static_cast<qsizetype>(reduction.Kept.size()) < most && !strays.empty() &&
           stretches[strays.front()].Distance >= shapeless) {
        while (!stretches[strays.front()].Split)
            MeasureAhead(v, stretches, strays, most - static_cast<qsizetype>(reduction.Kept.size()),
                         shapeless);
        std::pop_heap(strays.begin(), strays.end(), before);
        const Stretch split = stretches[strays.back()];
        strays.pop_back();
        reduction.Kept.push_back(split.Farthest);
        for (const qsizetype s : {split.Before, split.After})
            if (s >= 0) {
                strays.push_back(s);
                std::push_heap(strays.begin(), strays.end(), before);
            }
    }
    if (!strays.empty())
        reduction.LargestMetres = Metres(stretches[strays.front()].Distance);
    std::sort(reduction.Kept.begin(), reduction.Kept.end());
    return reduction;
}

}  // namespace

TrackReduction ReduceTrack(const std::vector<GpxTrack::Position>& positions,
                           const std::vector<qsizetype>& segmentStarts, qsizetype most)
{
    return ReduceTrack(UnitVectorsOf(positions), segmentStarts, most);
}

double CrossTrackMetres(const GpxTrack::Position& p, const GpxTrack::Position& a, const GpxTrack::Position& b)
{
    return Metres(Arc(UnitVector(a), UnitVector(b)).Distance(UnitVector(p)));
}

double LargestCrossTrackMetres(const std::vector<GpxTrack::Position>& positions,
                               const std::vector<qsizetype>& segmentStarts, const std::vector<qsizetype>& kept)
{
    const UnitVectors v = UnitVectorsOf(positions);
    double largest = 0;
    const auto measure = [&](qsizetype arcFirst, qsizetype arcLast, qsizetype from, qsizetype to) {
        const Arc arc(v[arcFirst], v[arcLast]);
        for (qsizetype i = from; i <= to; ++i)
            largest = std::max(largest, arc.Distance(v[i]));
    };
    for (const auto& [first, last] : Segments(static_cast<qsizetype>(positions.size()), segmentStarts)) {
        const auto from = std::lower_bound(kept.begin(), kept.end(), first);
        const auto to = std::upper_bound(from, kept.end(), last);
        if (from == to)
            continue;  // a segment left out whole has no line to measure from
        // Points before the first kept one, or after the last, are measured
        // from it.
        measure(*from, *from, first, *from - 1);
        for (auto k = from; k + 1 != to; ++k)
            measure(k[0], k[1], k[0] + 1, k[1] - 1);
        measure(to[-1], to[-1], to[-1] + 1, last);
    }
    return Metres(largest);
}

// --- names and words -------------------------------------------------------------

QString ThousandsText(qint64 number)
{
    QString digits = QString::number(number < 0 ? -number : number);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return number < 0 ? u'-' + digits : digits;
}

QString ReducedFilePath(const QString& trackPath, qint64 points, bool gpx)
{
    const QString label = QStringLiteral(" (%1 puntos)").arg(points);
    if (gpx)
        return ChangeFileExt(trackPath, label + QStringLiteral(".gpx"));
    const qsizetype nameStart = FileNameStart(trackPath);
    const qsizetype dot = trackPath.lastIndexOf(u'.');
    const QString extension = dot >= nameStart ? trackPath.mid(dot) : QString();
    return ChangeFileExt(trackPath, label + extension);
}

namespace {

const QString NotReduced = QStringLiteral("No se ha reducido el track: ");

// What the reduction did, for the line that reports it.
QString Summary(qint64 before, qint64 after, qint64 asked, double largestMetres, bool divided)
{
    if (before <= asked)
        return QStringLiteral("ya tiene %1 puntos, no más de %2: se %3 sin cambios")
            .arg(ThousandsText(before), ThousandsText(asked),
                 divided ? QStringLiteral("divide") : QStringLiteral("copia"));
    // At most: the distance is rounded up, never promised shorter than it is.
    const qint64 metres = static_cast<qint64>(std::ceil(largestMetres - 1e-9));
    return QStringLiteral("de %1 a %2 puntos, a lo sumo a %3 m del original")
        .arg(ThousandsText(before), ThousandsText(after), ThousandsText(std::max<qint64>(metres, 0)));
}

// Refuses a track whose segments need more points than it may keep.
void CheckFewestPoints(qsizetype fewest, qint64 points)
{
    if (fewest > points)
        throw RunError(NotReduced + QStringLiteral("tiene tantos segmentos que, con su primer y su último punto "
                                                   "cada uno, necesita al menos %1 puntos, más de %2.")
                                        .arg(ThousandsText(fewest), ThousandsText(points)));
}

// Makes sure that the reduced track can be saved without reaching the track
// itself or a file that another track of the same command wrote, and that
// its name fits the disk.
void CheckReducedCanBeSaved(const QString& path, const QString& trackPath, RunQuestions& questions)
{
    questions.BeforeWriting();
    if (!NameFitsFolder(path))
        throw RunError(NotReduced + QStringLiteral("el nombre '%1' es demasiado largo para ese disco.").arg(path));
    if (IsSameFile(path, trackPath))
        throw RunError(NotReduced + QStringLiteral("el fichero '%1' es el propio track o un enlace a él, y "
                                                   "guardarlo destruiría el track.")
                                        .arg(path));
    if (const QString given = questions.GivenTrack(path); !given.isEmpty())
        throw RunError(NotReduced + QStringLiteral("'%1' sustituiría al track '%2', que también se ha indicado en "
                                                   "esta orden.")
                                        .arg(path, given));
    if (questions.WrittenEarlier(path))
        throw RunError(NotReduced + QStringLiteral("'%1' es un fichero que ha escrito otro track de esta misma "
                                                   "orden, y el track reducido lo sustituiría.")
                                        .arg(path));
}

// Saves the reduced track, as the parts are saved, and gives the outcome.
RunOutcome SaveReduced(const LineList& lines, const QString& path, const QString& summary)
{
    FileBatch save;
    save.Add(lines, path);
    save.Finish();
    const FileBatch::FileResult& result = save.Result(0);
    using State = FileBatch::FileResult::State;
    if (result.Ended == State::FolderUnsynced)
        throw RunError(QStringLiteral("El track reducido se ha escrito en '%1', pero no se ha podido comprobar "
                                      "que haya quedado guardado en el disco: %2.")
                           .arg(path, result.Reason));
    if (result.Ended != State::Saved)
        throw RunError(QStringLiteral("No se ha podido guardar el fichero '%1': %2.").arg(path, result.Reason));
    RunOutcome outcome;
    outcome.Message = QStringLiteral("El track ha sido reducido correctamente.");
    outcome.Summary = summary;
    outcome.Written.append(path);
    if (result.Unconfirmed)
        outcome.Notes.append(UnconfirmedNote());
    return outcome;
}

// --- .plt tracks -------------------------------------------------------------------

constexpr qsizetype HeaderLines = 5;

// The text up to the next "," (or the end), and the rest after it.
QByteArrayView TakeField(QByteArrayView& rest, bool* found = nullptr)
{
    const char* comma =
        rest.isEmpty() ? nullptr : static_cast<const char*>(std::memchr(rest.data(), ',', rest.size()));
    if (found)
        *found = comma != nullptr;
    if (!comma) {
        const QByteArrayView field = rest;
        rest = {};
        return field;
    }
    const QByteArrayView field = rest.first(comma - rest.data());
    rest = rest.sliced(comma - rest.data() + 1);
    return field;
}

// What a point line holds, or what is wrong with it.
struct PointLine {
    enum class Fault { None, MissingFields, LatitudeNotANumber, LongitudeNotANumber, LatitudeOutOfRange };
    Fault Wrong = Fault::None;
    QByteArrayView Lat, Lon;  // the fields as they stand
    GpxTrack::Position Position;
    bool StartsSegment = false;  // its segment code is 1, the format's break in the line
};

bool ReadNumber(QByteArrayView field, double& value)
{
    const QByteArrayView text = Trimmed(field);
    bool failed = false;
    return !text.isEmpty() && ParseDecimalPrefix(text, value, &failed) == text.size() && !failed;
}

PointLine ReadPointLine(QByteArrayView rest)
{
    using Fault = PointLine::Fault;
    PointLine line;
    bool comma = false;
    line.Lat = TakeField(rest, &comma);
    if (!comma)
        line.Wrong = Fault::MissingFields;
    else if (!ReadNumber(line.Lat, line.Position.Lat))
        line.Wrong = Fault::LatitudeNotANumber;
    else if (line.Lon = TakeField(rest); !ReadNumber(line.Lon, line.Position.Lon))
        line.Wrong = Fault::LongitudeNotANumber;
    else if (!(std::abs(line.Position.Lat) <= 90))
        line.Wrong = Fault::LatitudeOutOfRange;
    else
        line.StartsSegment = Trimmed(TakeField(rest)) == "1";
    return line;
}

// The points of a .plt track as the reduction takes them: the lines before
// them, each point on the unit sphere, where segments start, and the line
// of each point.
struct PltPoints {
    LineList Header;  // the track's first lines, without the count
    UnitVectors Vectors;
    std::vector<qsizetype> SegmentStarts;
    std::function<QByteArrayView(qsizetype)> Line;
};

// The points of the track's lines, read in pieces side by side; a piece
// stops at its first fault, and the fault told is that of the first piece
// with one, the first in the track.
class PointLines {
public:
    explicit PointLines(const LineList& lines) : fVectors(lines.Count()), fLines(lines)
    {
        const qsizetype count = lines.Count();
        struct Piece {
            std::vector<qsizetype> SegmentStarts;
            std::exception_ptr Fault;
        };
        std::vector<Piece> pieces((count + PiecePoints - 1) / PiecePoints);
        InParallel(static_cast<qsizetype>(pieces.size()), [&](qsizetype p) {
            const qsizetype end = std::min(count, (p + 1) * PiecePoints);
            try {
                for (qsizetype i = p * PiecePoints; i < end; ++i)
                    Read(i, pieces[p].SegmentStarts);
            } catch (const RunError&) {
                pieces[p].Fault = std::current_exception();
            }
        });
        for (const Piece& piece : pieces) {
            if (piece.Fault)
                std::rethrow_exception(piece.Fault);
            fSegmentStarts.insert(fSegmentStarts.end(), piece.SegmentStarts.begin(), piece.SegmentStarts.end());
        }
    }

    UnitVectors fVectors;  // each point's, on the unit sphere
    std::vector<qsizetype> fSegmentStarts;

private:
    void Read(qsizetype index, std::vector<qsizetype>& segmentStarts)
    {
        const QByteArrayView text = fLines.Line(index);
        const PointLine line = ReadPointLine(text);
        using Fault = PointLine::Fault;
        switch (line.Wrong) {
        case Fault::MissingFields:
            Fail(index, QStringLiteral("faltan campos en '%1'").arg(Quoted(text)));
        case Fault::LatitudeNotANumber:
            Fail(index, QStringLiteral("'%1' no es un número válido").arg(Quoted(line.Lat)));
        case Fault::LongitudeNotANumber:
            Fail(index, QStringLiteral("'%1' no es un número válido").arg(Quoted(line.Lon)));
        case Fault::LatitudeOutOfRange:
            Fail(index, QStringLiteral("'%1' no es una latitud, que ha de estar entre -90 y 90")
                            .arg(Quoted(Trimmed(line.Lat))));
        case Fault::None:
            break;
        }
        if (line.StartsSegment)
            segmentStarts.push_back(index);
        fVectors[index] = UnitVector(line.Position);
    }

    static QString Quoted(QByteArrayView text)
    {
        constexpr qsizetype Longest = 80;
        return ShortenedForMessage(QString::fromLatin1(text.first(std::min(text.size(), Longest + 1))), Longest);
    }

    [[noreturn]] void Fail(qsizetype index, const QString& what) const
    {
        throw RunError(QStringLiteral("Error de conversión en la línea %1 del track: %2.")
                           .arg(fLines.LineNumberInFile(index))
                           .arg(what));
    }

    const LineList& fLines;
};

// The points of a track loaded into lines, as the division loads it. False
// when it is no track.
bool PointsOfLines(LineList& lines, PltPoints& points)
{
    if (!CheckTrackLines(lines))
        return false;
    lines.MoveFrontTo(points.Header, HeaderLines);
    // As for a division, the declared count is not trusted: the point lines
    // are counted.
    lines.DeleteFirst(1);
    if (lines.Count() == 0)
        return false;
    PointLines read(lines);
    points.Vectors = std::move(read.fVectors);
    points.SegmentStarts = std::move(read.fSegmentStarts);
    auto held = std::make_shared<LineList>(std::move(lines));
    points.Line = [held](qsizetype i) { return held->Line(i); };
    return true;
}

// Pieces of work handed to the pool's threads as they come, and waited for
// all at once.
class PoolWork {
public:
    PoolWork() = default;
    PoolWork(const PoolWork&) = delete;
    PoolWork& operator=(const PoolWork&) = delete;
    ~PoolWork() { Wait(); }

    void Start(std::function<void()> work)
    {
        {
            const std::lock_guard lock(fMutex);
            ++fRunning;
        }
        QThreadPool::globalInstance()->start([this, work = std::move(work)] {
            gpx::UseExtendedPrecision();
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(fMutex);
            if (failure && !fFailure)
                fFailure = failure;
            if (--fRunning == 0)
                fFinished.notify_all();
        });
    }

    // Waits for every piece started, and throws what one of them threw.
    void Finish()
    {
        Wait();
        if (fFailure)
            std::rethrow_exception(std::exchange(fFailure, nullptr));
    }

private:
    void Wait()
    {
        std::unique_lock lock(fMutex);
        fFinished.wait(lock, [this] { return fRunning == 0; });
    }

    std::mutex fMutex;
    std::condition_variable fFinished;
    int fRunning = 0;
    std::exception_ptr fFailure;
};

// Whether `c` breaks a line: once blank lines are dropped, every CR and
// every LF does, a CR LF as well.
bool BreaksLine(char c)
{
    return c == '\n' || c == '\r';
}

bool IsBlankText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), IsBlank);
}

// The point lines of a .plt read while the file is: the whole lines of each
// part of the file are read by the pool's threads as soon as it is read.
// Only a track that needs nothing more is read so, one whose point lines are
// all well formed and whose text has no NUL byte; any other is read again as
// the division reads its lines, which says what is wrong where.
class PointsWhileRead {
public:
    explicit PointsWhileRead(LineList::Block block) : fBlock(std::move(block)), fText(fBlock.get()) {}

    const char* Text() const { return fText; }

    // The file is read up to `size` bytes: its whole lines are handed over.
    void Arrived(qsizetype size)
    {
        qsizetype end = size;
        while (end > fSeen && !BreaksLine(fText[end - 1]))
            --end;
        if (end > fSeen)
            fWholeLines = end;
        fSeen = size;
        if (FindHeader(fWholeLines))
            HandOver(fWholeLines);
    }

    // The file has been read, `size` bytes: its points, or false when the
    // track is to be read line by line. `points` holds on to this.
    bool Finish(qsizetype size, PltPoints& points)
    {
        fWholeLines = size;  // the last line needs no break
        if (FindHeader(size))
            HandOver(size);
        fWork.Finish();
        if (!fHeaderFound || std::memchr(fText, '\0', fHeaderEnd) || !IsTrackHeader())
            return false;
        qsizetype count = 0;
        for (Piece& piece : fPieces) {
            if (piece.Wrong)
                return false;
            piece.FirstPoint = count;
            count += static_cast<qsizetype>(piece.Vectors.size());
        }
        if (count == 0)
            return false;
        for (Piece& piece : fPieces)
            points.Vectors.Append(std::move(piece.Vectors));
        for (const Piece& piece : fPieces)
            for (const qsizetype start : piece.SegmentStarts)
                points.SegmentStarts.push_back(piece.FirstPoint + start);
        for (qsizetype i = 0; i < HeaderLines; ++i)
            points.Header.Append(fHeader[i]);
        points.Line = [this, size](qsizetype i) { return Line(i, size); };
        return true;
    }

private:
    // The bytes of text of a piece of work.
    static constexpr qsizetype PieceBytes = 1 << 19;

    struct Piece {
        qsizetype Begin = 0, End = 0;
        std::vector<Vector> Vectors;
        std::vector<quint32> LineStarts;      // from Begin
        std::vector<qsizetype> SegmentStarts;  // indices in the piece
        qsizetype FirstPoint = 0;
        bool Wrong = false;
    };

    // Reads on the first lines, the header and the count, in the text up to
    // `end`, which ends a line. Whether they are all read.
    bool FindHeader(qsizetype end)
    {
        while (!fHeaderFound && fHeaderEnd < end) {
            qsizetype stop = fHeaderEnd;
            while (stop < end && !BreaksLine(fText[stop]))
                ++stop;
            const QByteArrayView line(fText + fHeaderEnd, stop - fHeaderEnd);
            fHeaderEnd = std::min(end, stop + 1);
            if (IsBlankText(line))
                continue;
            fHeader.push_back(line);
            // The line after the header is the count, not trusted: the point
            // lines are counted.
            fHeaderFound = static_cast<qsizetype>(fHeader.size()) > HeaderLines;
        }
        if (fHeaderFound && fHanded < fHeaderEnd)
            fHanded = fHeaderEnd;
        return fHeaderFound;
    }

    // Whether the header and the count are those of a track, as the
    // division checks them.
    bool IsTrackHeader() const
    {
        LineList lines;
        for (const QByteArrayView line : fHeader)
            lines.Append(line);
        return CheckTrackLines(lines);
    }

    // Hands the whole lines from where the last handing ended to
    // fWholeLines over in pieces.
    void HandOver(qsizetype end)
    {
        while (fHanded < end) {
            qsizetype cut = std::min(end, fHanded + PieceBytes);
            while (cut < end && !BreaksLine(fText[cut - 1]))
                ++cut;
            fPieces.emplace_back();
            fPieces.back().Begin = fHanded;
            fPieces.back().End = cut;
            Piece* piece = &fPieces.back();
            fWork.Start([this, piece] { Read(*piece); });
            fHanded = cut;
        }
    }

    void Read(Piece& piece) const
    {
        const char* const begin = fText + piece.Begin;
        const char* const end = fText + piece.End;
        if (piece.End - piece.Begin > std::numeric_limits<quint32>::max() ||
            std::memchr(begin, '\0', end - begin)) {
            piece.Wrong = true;
            return;
        }
        // Lines of a track run to some sixty bytes.
        piece.Vectors.reserve((end - begin) / 48 + 16);
        piece.LineStarts.reserve((end - begin) / 48 + 16);
        for (const char* p = begin; p < end;) {
            const char* stop = p;
            while (stop < end && !BreaksLine(*stop))
                ++stop;
            const QByteArrayView text(p, stop - p);
            p = stop + 1;
            if (IsBlankText(text))
                continue;
            const PointLine line = ReadPointLine(text);
            if (line.Wrong != PointLine::Fault::None) {
                piece.Wrong = true;
                return;
            }
            if (line.StartsSegment)
                piece.SegmentStarts.push_back(static_cast<qsizetype>(piece.Vectors.size()));
            piece.LineStarts.push_back(static_cast<quint32>(text.data() - begin));
            piece.Vectors.push_back(UnitVector(line.Position));
        }
    }

    // The line of point `i`, in a text of `size` bytes.
    QByteArrayView Line(qsizetype i, qsizetype size) const
    {
        const auto after = std::upper_bound(fPieces.begin(), fPieces.end(), i,
                                            [](qsizetype i, const Piece& piece) { return i < piece.FirstPoint; });
        const Piece& piece = after[-1];
        const char* start = fText + piece.Begin + piece.LineStarts[i - piece.FirstPoint];
        const char* end = start;
        while (end < fText + size && !BreaksLine(*end))
            ++end;
        return QByteArrayView(start, end - start);
    }

    const LineList::Block fBlock;  // kept while the pieces are read
    const char* const fText;
    qsizetype fSeen = 0, fWholeLines = 0;  // read, and up to the end of its last whole line
    std::vector<QByteArrayView> fHeader;  // the header and the count
    bool fHeaderFound = false;
    qsizetype fHeaderEnd = 0;  // up to the end of the count once found
    qsizetype fHanded = 0;
    std::deque<Piece> fPieces;  // a deque, so that a piece stays where it is while others are added
    PoolWork fWork;             // last, so that its pieces are done before anything else goes
};

// The reduced track: the header, the count of the points kept, and the line
// of each point kept.
LineList ReducedLines(const PltPoints& points, const std::vector<qsizetype>& kept)
{
    LineList reduced;
    for (qsizetype i = 0; i < points.Header.Count(); ++i)
        reduced.Append(points.Header.Line(i));
    reduced.Append(QByteArray::number(static_cast<qint64>(kept.size())));
    for (const qsizetype index : kept)
        reduced.Append(points.Line(index));
    return reduced;
}

RunOutcome ReducePltTrack(const PltPoints& read, qint64 points, const QString& perText, const QString& trackPath,
                          RunQuestions& questions, const QString& outputFolder)
{
    const qint64 before = read.Vectors.Count();
    CheckFewestPoints(FewestPointsKept(before, read.SegmentStarts), points);
    const TrackReduction reduction = ReduceTrack(read.Vectors, read.SegmentStarts, points);
    const QString summary = Summary(before, static_cast<qint64>(reduction.Kept.size()), points,
                                    reduction.LargestMetres, !perText.isEmpty());
    LineList reduced = ReducedLines(read, reduction.Kept);
    if (!perText.isEmpty()) {
        RunOutcome outcome = DivideTrack(reduced, perText, trackPath, questions, outputFolder);
        outcome.Summary = summary;
        return outcome;
    }
    const QString path = ResultPath(ReducedFilePath(trackPath, points, false), outputFolder);
    CheckReducedCanBeSaved(path, trackPath, questions);
    return SaveReduced(reduced, path, summary);
}

// A .plt track, its lines read while the file is; one that is not simply a
// track of well formed points is read again from what was read, as the
// division reads it.
RunOutcome ReducePltTrack(const QString& trackPath, qint64 points, const QString& perText,
                          RunQuestions& questions, const QString& outputFolder)
{
    std::unique_ptr<PointsWhileRead> whileRead;
    TrackText text = ReadTrackText(trackPath, [&](const LineList::Block& block, qsizetype size) {
        if (!whileRead)
            whileRead = std::make_unique<PointsWhileRead>(block);
        whileRead->Arrived(size);
    });
    if (!text.Block)
        return NotATrackOutcome();
    {
        PltPoints read;
        if (whileRead && whileRead->Text() == text.Block.get() && whileRead->Finish(text.Size, read))
            return ReducePltTrack(read, points, perText, trackPath, questions, outputFolder);
    }
    whileRead.reset();
    LineList lines = LineList::FromBlock(std::move(text.Block), text.Size);
    PltPoints read;
    if (!PointsOfLines(lines, read))
        return NotATrackOutcome();
    return ReducePltTrack(read, points, perText, trackPath, questions, outputFolder);
}

// --- GPX tracks ----------------------------------------------------------------------

// Where the segments of a GPX track start: at each trkseg and each trk (or
// rte).
std::vector<qsizetype> GpxSegmentStarts(const GpxTrack& track)
{
    std::vector<qsizetype> starts = track.SegmentStarts;
    for (const GpxTrack::Track& t : track.Tracks)
        starts.push_back(t.FirstPoint);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// The track of the points `kept` of `track`: each kept as it stood, in the
// tracks and segments it stood in.
GpxTrack ReducedGpxTrack(const GpxTrack& track, const std::vector<qsizetype>& segmentStarts,
                         const std::vector<qsizetype>& kept)
{
    GpxTrack reduced;
    reduced.Routes = track.Routes;
    reduced.Version10 = track.Version10;
    reduced.Namespaces = track.Namespaces;
    const auto newIndex = [&](qsizetype index) {
        return static_cast<qsizetype>(std::lower_bound(kept.begin(), kept.end(), index) - kept.begin());
    };
    for (const qsizetype index : kept)
        reduced.Points.Append(track.Points.Point(index));
    // Every segment keeps its first point, so each start has its own.
    for (const qsizetype start : segmentStarts)
        if (start < track.Count())
            reduced.SegmentStarts.push_back(newIndex(start));
    for (const GpxTrack::Track& t : track.Tracks) {
        GpxTrack::Track copy = t;
        copy.FirstPoint = newIndex(t.FirstPoint);
        reduced.Tracks.push_back(std::move(copy));
    }
    return reduced;
}

RunOutcome ReduceGpxTrack(const QString& trackPath, TrackLoader load, qint64 points, const QString& perText,
                          RunQuestions& questions, const QString& outputFolder)
{
    // The positions are kept as the points are read; the reader keeps track
    // points and route points apart, and answers with the routes only in a
    // file without track points.
    std::vector<GpxTrack::Position> positions[2];
    const GpxPointFilter keep = [&](bool route, const GpxTrack::Position& position) {
        positions[route].push_back(position);
        return true;
    };
    GpxTrack track;
    try {
        track = load(trackPath, keep);
    } catch (const GpxWithoutPoints& e) {
        return NotATrackOutcome(e.Message());
    }
    if (track.Count() == 0)
        return NotATrackOutcome();
    const std::vector<GpxTrack::Position>& read = positions[track.Routes];
    if (static_cast<qsizetype>(read.size()) != track.Count())
        throw RunError(NotReduced + QStringLiteral("no se han podido leer las posiciones de sus puntos."));
    const std::vector<qsizetype> starts = GpxSegmentStarts(track);
    CheckFewestPoints(FewestPointsKept(track.Count(), starts), points);
    const TrackReduction reduction = ReduceTrack(read, starts, points);
    const QString summary = Summary(track.Count(), static_cast<qint64>(reduction.Kept.size()), points,
                                    reduction.LargestMetres, !perText.isEmpty());
    GpxTrack reduced = ReducedGpxTrack(track, starts, reduction.Kept);
    track = GpxTrack();
    if (!perText.isEmpty()) {
        RunOutcome outcome = DivideTrack(reduced, perText, trackPath, questions, outputFolder);
        outcome.Summary = summary;
        return outcome;
    }
    const QString path = ResultPath(ReducedFilePath(trackPath, points, true), outputFolder);
    CheckReducedCanBeSaved(path, trackPath, questions);
    return SaveReduced(GpxFileOfPoints(reduced, 0, reduced.Count()), path, summary);
}

}  // namespace

RunOutcome RunTrackReduction(const QString& trackPath, qint64 points, const QString& perText,
                             RunQuestions& questions, const QString& outputFolder)
{
    return CatchRunFailures([&] {
        if (points < MinimumReducedPoints)
            return NotATrackOutcome();
        // GPX, KML, KMZ, FIT and TCX are answered in GPX, each read by its
        // own reader.
        if (const TrackLoader load = LoaderOf(SniffTrackFormat(trackPath)))
            return ReduceGpxTrack(trackPath, load, points, perText, questions, outputFolder);
        return ReducePltTrack(trackPath, points, perText, questions, outputFolder);
    });
}
