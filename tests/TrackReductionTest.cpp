// SPDX-License-Identifier: GPL-3.0-or-later
// The reduction of a track to N points: which points stay on tracks made
// here, the distance it reports against one computed here another way, and
// the run that writes the reduced track (.plt and GPX) or its parts.
#include "CoreTestSupport.h"

#include "divider/TrackReduction.h"

#include <QRegularExpression>

#include <cmath>
#include <map>
#include <set>

namespace {

using Position = GpxTrack::Position;

// --- an independent measure: spherical trigonometry, in long double ---

constexpr long double Pi = 3.14159265358979323846264338327950288L;
// 3437.74677 is the number of arc minutes in a radian, so this is a radius of about 6,366,707 m,
// and an angle in radians times it is a length in metres. A degree comes to 60 * 1852 = 111,120 m,
// the figure Walk uses for its steps.
constexpr long double EarthMetres = 3437.74677L * 1852.0L;  // a nautical mile an arc minute

long double Radians(double degrees)
{
    return degrees * Pi / 180;
}

// The angle between two points, by the haversine formula.
long double Angle(const Position& a, const Position& b)
{
    // The longitude difference needs no wrapping at the antimeridian: the squared sine of its half
    // repeats every 360 degrees. From 179.98 to -179.99 the raw difference is -359.97, which gives
    // the same h as 0.03.
    const long double dLat = Radians(b.Lat) - Radians(a.Lat), dLon = Radians(b.Lon) - Radians(a.Lon);
    const long double h = std::pow(std::sin(dLat / 2), 2) +
                          std::cos(Radians(a.Lat)) * std::cos(Radians(b.Lat)) * std::pow(std::sin(dLon / 2), 2);
    // Half-angle sines with atan2 keep their digits for points a few metres apart, where the
    // cosine of the angle is so near 1 that an acos would lose them.
    return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// The course on leaving a towards b, in radians clockwise from north, between -Pi and Pi.
// CrossTrack only takes the sine and cosine of a difference of two bearings, so a jump of a whole
// turn between them does no harm.
long double Bearing(const Position& a, const Position& b)
{
    const long double dLon = Radians(b.Lon) - Radians(a.Lon);
    return std::atan2(std::sin(dLon) * std::cos(Radians(b.Lat)),
                      std::cos(Radians(a.Lat)) * std::sin(Radians(b.Lat)) -
                          std::sin(Radians(a.Lat)) * std::cos(Radians(b.Lat)) * std::cos(dLon));
}

// How far p is from the arc a-b: across the great circle when p lies
// alongside the arc, else from the nearer end.
long double CrossTrack(const Position& p, const Position& a, const Position& b)
{
    const long double ap = Angle(a, p), bp = Angle(b, p), ab = Angle(a, b);
    // An arc this short, about 6 micrometres, has no usable bearing, so the distance is simply the
    // one to a. Repeated points and a loop whose kept ends coincide come this way.
    if (ab < 1e-12L)
        return ap * EarthMetres;
    const long double turn = Bearing(a, p) - Bearing(a, b);
    // In the right-angled spherical triangle formed by a, p and the foot of p on the great circle,
    // the sine of the distance across is sin(ap) * sin(turn). Its sign only tells the side, hence
    // the abs at the end.
    const long double across = std::asin(std::sin(ap) * std::sin(turn));
    // From cos(ap) = cos(across) * cos(along). When p is almost at a, or square to the arc there,
    // rounding can carry the quotient just past 1, and without the clamp acos would give NaN.
    const long double along = std::acos(std::clamp(std::cos(ap) / std::cos(across), -1.0L, 1.0L));
    // acos cannot tell forwards from backwards, so a point behind a is recognised by a turn of
    // more than 90 degrees, and a point past b by an along greater than the arc. Both are measured
    // to the nearer end.
    if (std::cos(turn) < 0 || along > ab)
        return std::min(ap, bp) * EarthMetres;
    return std::abs(across) * EarthMetres;
}

// The largest distance of a point left out from the line between the kept
// points around it, segment by segment.
double Largest(const std::vector<Position>& track, const std::vector<qsizetype>& starts,
               const std::vector<qsizetype>& kept)
{
    std::set<qsizetype> breaks(starts.begin(), starts.end());
    long double largest = 0;
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
        bool broken = false;
        // The range leaves out kept[k] and takes in kept[k + 1], because a segment that starts at
        // the second point makes the pair a jump. With a start at 100, the pair 99 and 100 is
        // skipped, while 100 and 130 is measured.
        for (qsizetype i = kept[k] + 1; i <= kept[k + 1]; ++i)
            broken = broken || breaks.count(i);
        if (broken)
            continue;  // a jump between segments is no line
        for (qsizetype i = kept[k] + 1; i < kept[k + 1]; ++i)
            largest = std::max(largest, CrossTrack(track[i], track[kept[k]], track[kept[k + 1]]));
    }
    return static_cast<double>(largest);
}

// --- tracks made here ---

// `count` points from a to b along their great circle, b included, a not.
void AlongGreatCircle(std::vector<Position>& track, Position a, Position b, int count)
{
    // The ends are taken by value on purpose: callers pass track.back(), and a reference to it
    // would dangle as soon as push_back made the vector grow.
    const long double la = Radians(a.Lat), oa = Radians(a.Lon), lb = Radians(b.Lat), ob = Radians(b.Lon);
    const long double ax = std::cos(la) * std::cos(oa), ay = std::cos(la) * std::sin(oa), az = std::sin(la);
    const long double bx = std::cos(lb) * std::cos(ob), by = std::cos(lb) * std::sin(ob), bz = std::sin(lb);
    const long double angle = Angle(a, b);
    for (int i = 1; i <= count; ++i) {
        const long double t = static_cast<long double>(i) / count;
        // Weights of a spherical interpolation between the two unit vectors: at t = 1 they are 0
        // and 1, so the last point is b up to rounding, and the points are equally spaced by
        // angle. a and b must differ, since sin(angle) is the divisor.
        const long double wa = std::sin((1 - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
        const long double x = wa * ax + wb * bx, y = wa * ay + wb * by, z = wa * az + wb * bz;
        // atan2 brings the longitude back within -180 and 180, so a leg over the antimeridian has
        // the sign change that a recorded track would have.
        track.push_back({static_cast<double>(std::atan2(z, std::hypot(x, y)) * 180 / Pi),
                         static_cast<double>(std::atan2(y, x) * 180 / Pi)});
    }
}

// A wandering walk, steps of `metres` on a turning heading.
std::vector<Position> Walk(Position from, int count, double metres, unsigned walk)
{
    std::vector<Position> track{from};
    double heading = 0.4;
    // The number given as `walk` seeds the generator, so the same arguments always make the same
    // track and a failing walk can be repeated by its number.
    unsigned state = walk;
    for (int i = 1; i < count; ++i) {
        // A linear congruential step that relies on unsigned arithmetic wrapping round. The turn
        // is taken from the high bits, since the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        // Turns of 0.05 to 0.3 radians, so that every point carries shape.
        const double turn = 0.05 + (state >> 16) % 1000 / 1000.0 * 0.25;
        // One bit chooses the side. A middle value of 400 gives a turn of 0.05 + 0.4 * 0.25 = 0.15
        // radians, to the right or to the left.
        heading += (state >> 27) % 2 ? turn : -turn;
        Position p = track.back();
        p.Lat += metres / 111120 * std::cos(heading);
        // A degree of longitude shrinks with the cosine of the latitude, so the step east is
        // divided by it to keep its length in metres. The latitude used is the one already moved.
        // At a pole the divisor would vanish, so walks must stay away from it.
        p.Lon += metres / (111120 * std::cos(p.Lat * M_PI / 180)) * std::sin(heading);
        // Longitudes are kept within -180 and 180, which is what lets a walk that starts near
        // 179.9 cross over and come out with negative values.
        if (p.Lon > 180)
            p.Lon -= 360;
        if (p.Lon < -180)
            p.Lon += 360;
        track.push_back(p);
    }
    return track;
}

// One track with its limit and what must come of it. The table serves both the reduction in memory
// and the run over files; tests that only need a track to write leave Most and Expected at 0 and
// give the run its own limit.
struct Case {
    const char* Name;
    std::vector<Position> Track;
    // Indexes into Track in rising order, the first of them 0. A start directly followed by the
    // next index makes a segment of a single point.
    std::vector<qsizetype> Starts;  // where segments start
    // The upper limit asked for, which also goes into the name of the reduced file even when fewer
    // points are kept.
    qsizetype Most;
    qsizetype Expected;             // points kept
    std::vector<qsizetype> MustStay; // besides the segments' ends
};

// Expected equals Most where the track has shape enough to use every point allowed, and is lower
// where the points left out lie on the line already. Since the file test writes the same tracks
// with nine decimals, the counts must also hold after a rounding of up to about 0.06 mm in
// latitude.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    {
        std::vector<Position> meridian{{42.0, -3.0}};
        AlongGreatCircle(meridian, {42.0, -3.0}, {43.0, -3.0}, 999);
        // 1 + 999 points on one line: of the 500 allowed only the two ends carry shape, so a
        // reduction that filled up to its limit would fail.
        cases.push_back({"a meridian, reduced to its ends", meridian, {0}, 500, 2, {}});
        std::vector<Position> slanted{{10.0, 20.0}};
        AlongGreatCircle(slanted, {10.0, 20.0}, {11.5, 22.0}, 700);
        cases.push_back({"a slanting great circle, reduced to its ends", slanted, {0}, 50, 2, {}});
    }
    {
        // Corners 300 m off the line every 40 points: each must stay.
        std::vector<Position> zigzag{{40.0, -3.0}};
        std::vector<qsizetype> corners;
        for (int leg = 1; leg <= 20; ++leg) {
            const Position corner{40.0 + leg * 0.01, -3.0 + (leg % 2 ? 0.004 : 0.0)};
            AlongGreatCircle(zigzag, zigzag.back(), corner, 40);
            // The index of the point just added, so the corners are 40, 80 and so on up to 800.
            corners.push_back(static_cast<qsizetype>(zigzag.size()) - 1);
        }
        corners.pop_back();  // the last corner is the track's end
        // 19 inner corners and the two ends are 21 points, exactly the limit of this case. The
        // next case raises the limit to 500 and still expects 21, as the points along the legs add
        // nothing.
        cases.push_back({"a zigzag keeps every corner", zigzag, {0}, 21, 21, corners});
        cases.push_back({"a zigzag with room to spare keeps its corners only", zigzag, {0}, 500, 21, corners});
    }
    {
        std::vector<Position> segments = Walk({45.0, 6.0}, 300, 15, 7);
        // The segments are 0-99, 100 alone, 101-249 and 250-299. Their ends take 2 + 1 + 2 + 2 = 7
        // points, so a limit of 40 leaves 33 to choose by shape, and the limit of 7 in the next
        // case leaves none.
        cases.push_back({"segments each keep their first and last point", segments, {0, 100, 101, 250}, 40, 40, {}});
        cases.push_back({"segments with no point to spare", segments, {0, 100, 101, 250}, 7, 7, {}});
    }
    {
        std::vector<Position> repeated{{40.0, 1.0}, {40.0, 1.0}, {40.001, 1.001}, {40.001, 1.001},
                                       {40.002, 1.0}, {40.003, 1.002}, {40.003, 1.002}};
        // Seven points at four different places, so four kept points can stand for all of them.
        // The first and last indexes stay even though each has a twin beside it.
        cases.push_back({"repeated points", repeated, {0}, 4, 4, {}});
        std::vector<Position> still(50, Position{40.0, 1.0});
        // No point strays from the first, so nothing is added to the two ends although they are
        // the same place.
        cases.push_back({"a point repeated throughout", still, {0}, 10, 2, {}});
    }
    {
        const std::vector<Position> walk = Walk({43.0, -8.0}, 200, 12, 3);
        cases.push_back({"exactly N points", walk, {0}, 200, 200, {}});
        std::vector<Position> longer = walk;
        longer.push_back({43.5, -7.5});
        // The smallest real reduction: 201 points for a limit of 200, so exactly one has to go.
        cases.push_back({"N + 1 points", longer, {0}, 200, 200, {}});
        cases.push_back({"N = 2", walk, {0}, 2, 2, {}});
    }
    {
        // Across the antimeridian: a degree of longitude there is a few
        // metres of difference in degrees and 360 in the raw numbers.
        std::vector<Position> east{{-16.0, 179.98}};
        AlongGreatCircle(east, east.back(), {-16.01, -179.99}, 30);
        // Read before the second leg is added, which makes it 30, the point where the track turns
        // back north. With the two ends it uses up the limit of 3.
        const qsizetype bend = static_cast<qsizetype>(east.size()) - 1;
        AlongGreatCircle(east, east.back(), {-16.0, -179.96}, 30);
        cases.push_back({"across the antimeridian", east, {0}, 3, 3, {bend}});
        cases.push_back({"a walk across the antimeridian", Walk({-17.0, 179.9}, 400, 20, 11), {0}, 30, 30, {}});
    }
    {
        std::vector<Position> pole;
        // Both -180 and 180 are included, so the 361 points make a loop that ends where it began.
        // The line between its ends has no length, and the first distances are measured from a
        // single place.
        for (int i = 0; i <= 360; ++i)
            pole.push_back({89.99, -180.0 + i});  // a circle 1.1 km around the pole
        cases.push_back({"near a pole", pole, {0}, 12, 12, {}});
    }
    return cases;
}

// Checks the indexes kept first, then the distance. The distance is compared twice with the one
// from Largest: as ReduceTrack reports it, and as LargestCrossTrackMetres measures it again from
// the kept points.
TEST(TrackReduction, KeepsTheShapeWithinTheCountAndSaysHowFarItStrays)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const TrackReduction reduction = ReduceTrack(c.Track, c.Starts, c.Most);
        const std::vector<qsizetype>& kept = reduction.Kept;
        EXPECT_EQ(static_cast<qsizetype>(kept.size()), c.Expected);
        // front() and back() below would be undefined on an empty list, so this one has to be an
        // ASSERT. It ends the test, and the cases after it are not run.
        ASSERT_FALSE(kept.empty());
        // Sorted and with no equal neighbours means strictly rising, so no point is kept twice.
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()) &&
                    std::adjacent_find(kept.begin(), kept.end()) == kept.end());
        EXPECT_EQ(kept.front(), 0);
        EXPECT_EQ(kept.back(), static_cast<qsizetype>(c.Track.size()) - 1);
        std::set<qsizetype> stays(kept.begin(), kept.end());
        for (const qsizetype start : c.Starts) {
            EXPECT_TRUE(stays.count(start)) << "segment start " << start;
            // The point before a start is the last of the previous segment. Start 0 has none
            // before it.
            if (start > 0) {
                EXPECT_TRUE(stays.count(start - 1)) << "segment end " << start - 1;
            }
        }
        for (const qsizetype index : c.MustStay)
            EXPECT_TRUE(stays.count(index)) << "point " << index;
        const double independent = Largest(c.Track, c.Starts, kept);
        // The margin is a millimetre plus a millionth of the distance: for a point 1,000 m away, 2
        // mm.
        EXPECT_NEAR(reduction.LargestMetres, independent, 1e-3 + independent * 1e-6);
        EXPECT_NEAR(LargestCrossTrackMetres(c.Track, c.Starts, kept), independent, 1e-3 + independent * 1e-6);
    }
}

// Any count from 2 on is reached exactly on a track with shape everywhere,
// and more points follow it more closely.
TEST(TrackReduction, ReachesTheCountAskedFor)
{
    const std::vector<Position> walk = Walk({42.5, -1.0}, 3000, 10, 5);
    for (const qsizetype most : {2, 3, 10, 50, 200, 1000, 2999}) {
        const TrackReduction reduction = ReduceTrack(walk, {0}, most);
        EXPECT_EQ(static_cast<qsizetype>(reduction.Kept.size()), most);
        // Two bounds stand for the whole range: with only its ends the walk must be far off, more
        // than 100 m, and with a third of its points within 3 m.
        if (most == 2) {
            EXPECT_GT(reduction.LargestMetres, 100);
        }
        if (most == 1000) {
            EXPECT_LT(reduction.LargestMetres, 3.0);  // a third of the points, 10 m apart
        }
    }
}

// The distance told is that of the farthest point left out, measured from
// the kept points around it, on walks of every shape and for every count:
// whatever the threads measured first, no stretch is left unsplit.
TEST(TrackReduction, TellsTheDistanceOfTheFarthestPointLeftOut)
{
    for (unsigned walk = 1; walk <= 100; ++walk) {
        // The start, the length and the step all change with the walk: 2,007 to 2,700 points,
        // steps of 3 to 13 m, latitudes from 40 to 46.
        const std::vector<Position> track = Walk({40.0 + walk % 7, -3.0}, 2000 + walk * 7, 3 + walk % 11, walk);
        // Two segments need four points, which is why the counts begin at 4, where nothing is left
        // to choose.
        const std::vector<qsizetype> starts{0, 700};
        for (const qsizetype most : {4, 5, 6, 7, 8, 9, 10, 12, 40, 300}) {
            SCOPED_TRACE(testing::Message() << "walk " << walk << ", " << most << " points");
            const TrackReduction reduction = ReduceTrack(track, starts, most);
            ASSERT_EQ(static_cast<qsizetype>(reduction.Kept.size()), most);
            // Equality without a margin: the distance reported must be the very double obtained by
            // measuring the finished result again. A figure left from a stretch that was split
            // later would differ.
            EXPECT_EQ(reduction.LargestMetres, LargestCrossTrackMetres(track, starts, reduction.Kept));
        }
    }
}

// A segment costs two points, or one if it has only one. With starts 0, 3, 4 and 9 in ten points
// the segments are 0-2, 3, 4-8 and 9. An empty list of starts counts as one segment, and an empty
// track needs nothing.
TEST(TrackReduction, FewestPointsAreTheEndsOfEverySegment)
{
    EXPECT_EQ(FewestPointsKept(10, {0}), 2);
    EXPECT_EQ(FewestPointsKept(10, {}), 2);
    EXPECT_EQ(FewestPointsKept(10, {0, 3, 4, 9}), 2 + 1 + 2 + 1);
    EXPECT_EQ(FewestPointsKept(1, {0}), 1);
    EXPECT_EQ(FewestPointsKept(0, {}), 0);
}

TEST(TrackReduction, CrossTrackDistanceIsMeasuredOnTheEarthNotInDegrees)
{
    // At 60° N a degree of longitude is half a degree of latitude: a point
    // 0.001° off a meridian is half as far as one 0.001° off a parallel.
    const Position a{60.0, 10.0}, b{60.1, 10.0};
    // About 55.5 m: 0.001 degrees is 111.12 m, times the cosine of 60.05 degrees. The check
    // against CrossTrack allows 0.1 mm, and the flat estimate after it 5 cm, as it ignores the
    // curvature.
    const double offMeridian = CrossTrackMetres({60.05, 10.001}, a, b);
    EXPECT_NEAR(offMeridian, static_cast<double>(CrossTrack({60.05, 10.001}, a, b)), 1e-4);
    EXPECT_NEAR(offMeridian, 0.001 * M_PI / 180 * EarthMetres * std::cos(60.05 * M_PI / 180), 0.05);
    // Beyond an end, the distance is to that end.
    EXPECT_NEAR(CrossTrackMetres({60.2, 10.0}, a, b), 0.1 * M_PI / 180 * EarthMetres, 0.01);
    // The dot groups the thousands, as the Spanish messages write them. The summaries expected
    // further down are built with the same function.
    EXPECT_EQ(ThousandsText(12345), QStringLiteral("12.345"));
    EXPECT_EQ(ThousandsText(1000000), QStringLiteral("1.000.000"));
    EXPECT_EQ(ThousandsText(500), QStringLiteral("500"));
}

// --- the run ---

// Answers as the command line does, remembering what earlier tracks wrote.
class Questions : public FixedAnswers {
public:
    Questions() : FixedAnswers(true) {}
    bool WrittenEarlier(const QString& path) override { return Written.contains(path); }
    // Filled by hand in the tests that need it. A run does not add to it here, so two runs with
    // the same object do not refuse each other's files.
    QStringList Written;
};

// Each test gets a fresh fixture and with it an empty folder of its own, which is why the tests
// can compare the whole list of files left in it.
class Reduction : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return fDir.filePath(name); }

    // The case's track as a .plt: each line unique (its number in the last
    // field) and written with blanks the format allows, a "1" where each
    // segment starts.
    QString WritePlt(const Case& c, const QString& name, std::vector<QByteArray>* lines)
    {
        // The header is followed by a count that matches none of these tracks, so a run that
        // trusted it or copied it to the reduced file would be noticed.
        QByteArray text = TrackHeader + "9999\r\n";
        std::set<qsizetype> starts(c.Starts.begin(), c.Starts.end());
        for (size_t i = 0; i < c.Track.size(); ++i) {
            char line[160];
            const long long n = static_cast<long long>(i);
            std::snprintf(line, sizeof line, " %.9f, %.9f ,%d,  %d.5,45000.%07lld,17-Mar-23,10:00:00, n%lld",
                          c.Track[i].Lat, c.Track[i].Lon, starts.count(i) ? 1 : 0, int(i % 97), n, n);
            // Kept without its line break, to be compared with the lines written. The vector is
            // only added to, so callers hand over an empty one.
            lines->push_back(line);
            text += QByteArray(line) + "\r\n";
        }
        const QString path = Path(name);
        WriteBytes(path, text);
        return path;
    }

    // The track as read back: %.9f is what the file says.
    static std::vector<Position> AsWritten(const std::vector<QByteArray>& lines)
    {
        // The expected distance has to come from these rounded positions, the only ones the run
        // can see. Measured from the exact ones it could fall on the other side of a whole metre.
        std::vector<Position> read;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.split(',');
            read.push_back({fields[0].trimmed().toDouble(), fields[1].trimmed().toDouble()});
        }
        return read;
    }

    QTemporaryDir fDir;
};

QString Metres(double metres)
{
    // Rounded up, so that "a lo sumo" stays true: 12.2 m is told as 13. The tiny amount taken off
    // first keeps a whole number with a trace of rounding error from going up by one.
    return ThousandsText(static_cast<qint64>(std::ceil(metres - 1e-9)));
}

TEST_F(Reduction, APltKeepsItsHeaderAndEveryKeptLineByteForByte)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<QByteArray> lines;
        // Every case writes over the same track. The limits 500 and 200 each occur twice in the
        // table, so the run also finds a reduced file of the same name and has to replace it.
        const QString track = WritePlt(c, QStringLiteral("ruta.plt"), &lines);
        Questions questions;
        const RunOutcome outcome = RunTrackReduction(track, c.Most, QString(), questions);
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
        // The name carries the limit asked for, not the count reached: the meridian is saved as
        // "ruta (500 puntos).plt" with two points in it.
        const QString reducedPath = Path(QStringLiteral("ruta (%1 puntos).plt").arg(c.Most));
        EXPECT_EQ(outcome.Written, QStringList{reducedPath});
        const QList<QByteArray> written = ReadBytes(reducedPath).split('\n');
        ASSERT_GE(written.size(), 7);
        EXPECT_EQ(written.mid(0, 5).join('\n') + '\n', TrackHeader);
        const qsizetype count = written[5].trimmed().toLongLong();
        EXPECT_EQ(count, c.Expected);
        // Five header lines, the count, the points, and the empty piece that split leaves after
        // the last break: nine pieces for a track reduced to two points.
        ASSERT_EQ(written.size(), 6 + count + 1);  // the last line break ends the file
        // From a line back to its index in the track. This works only because WritePlt puts the
        // index into each line; equal lines would overwrite one another.
        std::map<QByteArray, qsizetype> indexOf;
        for (size_t i = 0; i < lines.size(); ++i)
            indexOf[lines[i]] = static_cast<qsizetype>(i);
        std::vector<qsizetype> kept;
        for (qsizetype k = 0; k < count; ++k) {
            QByteArray line = written[6 + k];
            ASSERT_TRUE(line.endsWith('\r'));
            line.chop(1);
            const auto found = indexOf.find(line);
            ASSERT_NE(found, indexOf.end()) << "not a line of the track: " << line.toStdString();
            kept.push_back(found->second);
        }
        EXPECT_EQ(kept.front(), 0);
        EXPECT_EQ(kept.back(), static_cast<qsizetype>(lines.size()) - 1);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        const qsizetype before = static_cast<qsizetype>(c.Track.size());
        // A track within its limit is copied and has its own sentence, without a distance. That is
        // the case of exactly 200 points; the others go through the second form.
        const QString expected =
            before <= c.Most ? QStringLiteral("ya tiene %1 puntos, no más de %2: se copia sin cambios")
                                   .arg(ThousandsText(before), ThousandsText(c.Most))
                             : QStringLiteral("de %1 a %2 puntos, a lo sumo a %3 m del original")
                                   .arg(ThousandsText(before), ThousandsText(count),
                                        Metres(Largest(AsWritten(lines), c.Starts, kept)));
        EXPECT_EQ(outcome.Summary, expected);
    }
}

TEST_F(Reduction, AGpxKeepsItsTracksSegmentsAndEveryKeptPointAsItStood)
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n"
                     "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                     "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
                     "<metadata><name>Salida</name></metadata><wpt lat=\"9\" lon=\"9\"/>\n"
                     "<trk><name>Vuelta &lt;1&gt;</name><type>hiking</type><trkseg>\n";
    const std::vector<Position> walk = Walk({42.0, 2.0}, 120, 15, 9);
    std::vector<QByteArray> points;
    // The 120 points fall into segments 0-59, 60-89 and 90-119, the last in a second track without
    // a name. Their ends take 6 of the 20 points allowed, and shape decides the other 14.
    for (int i = 0; i < 120; ++i) {
        const QByteArray point = "<trkpt lat=\"" + QByteArray::number(walk[i].Lat, 'f', 8) + "\" lon=\"" +
                                 QByteArray::number(walk[i].Lon, 'f', 8) + "\"><ele>" + QByteArray::number(i) +
                                 "</ele><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>" +
                                 QByteArray::number(90 + i % 40) +
                                 "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>";
        points.push_back(point);
        gpx += point + "\n";
        if (i == 59)
            gpx += "</trkseg><trkseg>\n";
        if (i == 89)
            gpx += "</trkseg></trk>\n<trk><trkseg>\n";
    }
    gpx += "</trkseg></trk>\n</gpx>\n";
    WriteBytes(Path("ida.gpx"), gpx);
    Questions questions;
    const RunOutcome outcome = RunTrackReduction(Path("ida.gpx"), 20, QString(), questions);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Written, QStringList{Path("ida (20 puntos).gpx")});
    const QByteArray written = ReadBytes(Path("ida (20 puntos).gpx"));
    // What is rewritten and what is carried over: the declaration, the creator and the line breaks
    // are the run's own, while the extension's namespace stays, since the points use its prefix.
    // The metadata and the waypoint are gone, so the track follows the root at once.
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\" "
                                   "creator=\"Partivia\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                                   "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\r\n"
                                   "  <trk>\r\n    <name>Vuelta &lt;1&gt;</name>\r\n    <type>hiking</type>\r\n"
                                   "    <trkseg>\r\n      " + points[0] + "\r\n"))
        << written.toStdString();
    EXPECT_TRUE(written.endsWith("      " + points[119] + "\r\n    </trkseg>\r\n  </trk>\r\n</gpx>\r\n"));
    EXPECT_FALSE(written.contains("Salida") || written.contains("wpt"));
    // Each segment's first and last point, between its own breaks.
    for (const int end : {59, 89})
        EXPECT_TRUE(written.contains(points[end] + "\r\n    </trkseg>\r\n")) << end;
    EXPECT_TRUE(written.contains("<trkseg>\r\n      " + points[60] + "\r\n"));
    EXPECT_TRUE(written.contains("  <trk>\r\n    <trkseg>\r\n      " + points[90] + "\r\n"));
    EXPECT_EQ(written.count("<trkpt "), 20);
    // Every point written is one of the track's, as it stood, in its order.
    static const QRegularExpression point(QStringLiteral("<trkpt .*?</trkpt>"));
    const QString text = QString::fromUtf8(written);
    size_t next = 0;
    for (auto match = point.globalMatch(text); match.hasNext();) {
        const QByteArray found = match.next().captured(0).toUtf8();
        // The search only moves forward through the track, so a point that was altered or written
        // out of order runs to the end and fails.
        while (next < points.size() && points[next] != found)
            ++next;
        EXPECT_LT(next, points.size()) << "not one of the track's points, or out of order: " << found.toStdString();
    }
    static const QRegularExpression summary(QStringLiteral("^de 120 a 20 puntos, a lo sumo a \\d+ m del original$"));
    EXPECT_TRUE(summary.match(outcome.Summary).hasMatch()) << outcome.Summary.toStdString();
}

TEST_F(Reduction, AKmlTrackGivesAGpx11Track)
{
    QByteArray kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                     "<Document><Placemark><name>Subida</name><LineString><coordinates>\n";
    // KML puts the longitude first. The 101 points follow the parallel of 40 degrees, except
    // number 50, which is 0.002 degrees or some 222 m to the north.
    for (int i = 0; i <= 100; ++i)
        kml += QByteArray::number(-3.0 + i * 0.0001, 'f', 6) + "," + QByteArray::number(40.0 + (i == 50) * 0.002, 'f', 6) +
               ",10\n";
    kml += "</coordinates></LineString></Placemark></Document></kml>\n";
    WriteBytes(Path("subida.kml"), kml);
    Questions questions;
    const RunOutcome outcome = RunTrackReduction(Path("subida.kml"), 10, QString(), questions);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
    const QByteArray written = ReadBytes(Path("subida (10 puntos).gpx"));
    EXPECT_TRUE(written.contains("<gpx version=\"1.1\""));
    EXPECT_TRUE(written.contains("<name>Subida</name>"));
    // The spike and the points at either side of it stay, and the ends;
    // the rest of the parallel, which bows off the great circles between
    // them by millimetres, carries no shape.
    EXPECT_TRUE(written.contains("lat=\"40.002000\" lon=\"-2.995000\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("lon=\"-2.995100\""));
    EXPECT_TRUE(written.contains("lon=\"-2.994900\""));
    // Points 0, 49, 50, 51 and 100: half of the ten allowed, though the file is still named for
    // ten.
    EXPECT_EQ(written.count("<trkpt "), 5);
}

TEST_F(Reduction, WithPointsAPartTheReducedTrackIsCutIntoParts)
{
    const Case walk{"walk", Walk({41.0, 1.0}, 1000, 12, 4), {0}, 0, 0, {}};
    std::vector<QByteArray> lines;
    const QString track = WritePlt(walk, QStringLiteral("ruta.plt"), &lines);
    Questions questions;
    // The third argument is the number of points a part, as text; where it is empty, as in the
    // tests above, the result is one file. 250 points by 100 make parts of 100, 100 and 50.
    const RunOutcome outcome = RunTrackReduction(track, 250, QStringLiteral("100"), questions);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Count, 3);
    // The whole folder is compared, so no uncut "ruta (250 puntos).plt" may remain beside the
    // parts.
    EXPECT_EQ(FilesIn(fDir.path()), QStringList({"1 - ruta.plt", "2 - ruta.plt", "3 - ruta.plt", "ruta.plt"}));
    EXPECT_TRUE(outcome.Summary.startsWith("de 1.000 a 250 puntos, a lo sumo a ")) << outcome.Summary.toStdString();
    QByteArray joined;
    for (int part = 1; part <= 3; ++part) {
        const QByteArray text = ReadBytes(Path(QStringLiteral("%1 - ruta.plt").arg(part)));
        EXPECT_TRUE(text.startsWith(TrackHeader + (part < 3 ? "100\r\n" : "50\r\n")));
        const QByteArray points = text.mid(TrackHeader.size());
        // Drops the line with the part's own count, so that joined holds just the points of the
        // three parts one after another.
        joined += points.mid(points.indexOf('\n') + 1);
    }
    EXPECT_TRUE(joined.startsWith(lines.front() + "\r\n"));
    EXPECT_TRUE(joined.endsWith(lines.back() + "\r\n"));
    EXPECT_EQ(joined.count('\n'), 250);

    // A track already short enough is cut as it is.
    const RunOutcome whole = RunTrackReduction(track, 5000, QStringLiteral("400"), questions);
    ASSERT_TRUE(whole.Succeeded());
    EXPECT_EQ(whole.Count, 3);
    EXPECT_EQ(whole.Summary, QStringLiteral("ya tiene 1.000 puntos, no más de 5.000: se divide sin cambios"));
}

TEST_F(Reduction, RefusesWhatWouldReplaceTheTrackOrAnotherTracksResult)
{
    const Case walk{"walk", Walk({41.0, 1.0}, 50, 12, 4), {0}, 0, 0, {}};
    std::vector<QByteArray> lines;
    const QString track = WritePlt(walk, QStringLiteral("ruta.plt"), &lines);
    const QByteArray before = ReadBytes(track);
    Questions questions;
    RunOutcome outcome;
#ifdef Q_OS_UNIX
    // The reduced track would be saved under this name, and writing through the link would land on
    // the track itself. Only on Unix does QFile::link make a symbolic link; on Windows it makes a
    // shortcut.
    ASSERT_TRUE(QFile::link(track, Path("ruta (10 puntos).plt")));
    outcome = RunTrackReduction(track, 10, QString(), questions);
    EXPECT_EQ(outcome.Ended, RunOutcome::Result::Failed);
    EXPECT_EQ(outcome.Message, QStringLiteral("No se ha reducido el track: el fichero '%1' es el propio track o un "
                                              "enlace a él, y guardarlo destruiría el track.")
                                   .arg(Path("ruta (10 puntos).plt")));
    EXPECT_EQ(ReadBytes(track), before);
    QFile::remove(Path("ruta (10 puntos).plt"));
#endif
    QDir(fDir.path()).mkdir("out");
    // The file is not on disk, only in the list, so the refusal must come from the answer of
    // WrittenEarlier and not from finding a file there.
    questions.Written = {Path("out/ruta (10 puntos).plt")};
    outcome = RunTrackReduction(track, 10, QString(), questions, Path("out"));
    EXPECT_EQ(outcome.Message, QStringLiteral("No se ha reducido el track: '%1' es un fichero que ha escrito otro "
                                              "track de esta misma orden, y el track reducido lo sustituiría.")
                                   .arg(Path("out/ruta (10 puntos).plt")));
    EXPECT_TRUE(FilesIn(Path("out")).isEmpty());
    // With the list empty the very same call succeeds, which shows that nothing else stood in its
    // way.
    questions.Written.clear();
    outcome = RunTrackReduction(track, 10, QString(), questions, Path("out"));
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(FilesIn(Path("out")), QStringList{"ruta (10 puntos).plt"});
    EXPECT_EQ(ReadBytes(track), before);
}

TEST_F(Reduction, SaysWhatIsWrongWithATrackItCannotReduce)
{
    const Case segments{"segments", Walk({41.0, 1.0}, 30, 12, 4), {0, 10, 20}, 0, 0, {}};
    std::vector<QByteArray> lines;
    const QString track = WritePlt(segments, QStringLiteral("ruta.plt"), &lines);
    Questions questions;
    // Three segments of ten points need two each. A limit of 5 is refused with the figure 6 in the
    // message, and 6 itself is accepted below.
    RunOutcome outcome = RunTrackReduction(track, 5, QString(), questions);
    EXPECT_EQ(outcome.Message, QStringLiteral("No se ha reducido el track: tiene tantos segmentos que, con su primer y "
                                              "su último punto cada uno, necesita al menos 6 puntos, más de 5."));
    EXPECT_TRUE(RunTrackReduction(track, 6, QString(), questions).Succeeded());

    WriteBytes(Path("mala.plt"), TrackHeader + "2\r\n40.1,-3.2,1,0,0\r\n\r\n40.2,oeste,0,0,0\r\n");
    outcome = RunTrackReduction(Path("mala.plt"), 5, QString(), questions);
    EXPECT_EQ(outcome.Message,
              QStringLiteral("Error de conversión en la línea 9 del track: 'oeste' no es un número válido."));
    WriteBytes(Path("polo.plt"), TrackHeader + "1\r\n91.5,-3.2,1,0,0\r\n");
    outcome = RunTrackReduction(Path("polo.plt"), 5, QString(), questions);
    EXPECT_EQ(outcome.Message, QStringLiteral("Error de conversión en la línea 7 del track: '91.5' no es una "
                                              "latitud, que ha de estar entre -90 y 90."));
    WriteBytes(Path("vacia.plt"), TrackHeader + "0\r\n");
    EXPECT_EQ(RunTrackReduction(Path("vacia.plt"), 5, QString(), questions).Ended, RunOutcome::Result::Refused);
    WriteBytes(Path("texto.plt"), "no es un track\r\n");
    EXPECT_EQ(RunTrackReduction(Path("texto.plt"), 5, QString(), questions).Ended, RunOutcome::Result::Refused);
    // Only the run that succeeded left a file, "ruta (6 puntos).plt"; the faulty and refused
    // tracks left nothing.
    EXPECT_EQ(FilesIn(fDir.path()), QStringList({"mala.plt", "polo.plt", "ruta (6 puntos).plt", "ruta.plt",
                                                 "texto.plt", "vacia.plt"}));
}

// A track of megabytes is read in parts, its lines while the rest is read:
// what it keeps is what its lines say wherever a part ends, with every kind
// of line break and blank lines among the points; a fault far into the file
// is told at its line, and a NUL byte ends the text, as for any track.
TEST_F(Reduction, ALongPltReadInPartsKeepsWhatItsLinesSay)
{
    const std::vector<Position> walk = Walk({42.5, -1.5}, 100000, 15, 7);
    // Each break and the lines of the file it takes.
    const std::pair<QByteArray, int> breaks[] = {{"\r\n", 1}, {"\n", 1}, {"\r", 1}, {"\r\n \t\r\n", 2}, {"\n\n", 2}};
    std::vector<QByteArray> lines;
    std::vector<qsizetype> starts;
    std::vector<qsizetype> fileLine;  // of each point
    QByteArray text = TrackHeader + "0\r\n";
    qsizetype at = 7;
    for (size_t i = 0; i < walk.size(); ++i) {
        const bool start = i % 30000 == 0;
        if (start)
            starts.push_back(static_cast<qsizetype>(i));
        char line[120];
        std::snprintf(line, sizeof line, "%.7f,%.7f,%d,100.0,45000.%07zu,17-Mar-23,10:00:00", walk[i].Lat,
                      walk[i].Lon, start ? 1 : 0, i);
        lines.push_back(line);
        fileLine.push_back(at);
        const auto& [lineBreak, fileLines] = breaks[i % 5];
        text += line + lineBreak;
        at += fileLines;
    }
    // A shorter text might be read in one go, and the test would then pass without showing
    // anything about the joins between parts.
    ASSERT_GT(text.size(), 5 << 20);  // parts of a few megabytes

    // Reduces `name` to 500 points, which must be lines of the first `points`.
    const auto reducesTo = [&](const QString& name, qsizetype points) {
        Questions questions;
        const RunOutcome outcome = RunTrackReduction(Path(name + ".plt"), 500, QString(), questions);
        // An ASSERT inside the lambda leaves only the lambda: the test goes on with the next file
        // after a failure.
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
        const QList<QByteArray> written = ReadBytes(Path(name + " (500 puntos).plt")).split('\n');
        ASSERT_EQ(written.size(), 6 + 500 + 1);
        EXPECT_EQ(written.mid(0, 5).join('\n') + '\n', TrackHeader);
        std::vector<qsizetype> kept;
        // After a match both counters advance, so one line of the track cannot account for two
        // lines written, and the indexes in kept rise strictly.
        for (qsizetype k = 0, i = 0; k < 500; ++k, ++i) {
            const QByteArray line = written[6 + k].chopped(1);
            while (i < points && lines[i] != line)
                ++i;
            ASSERT_LT(i, points) << "not a line of the track, or out of order: " << line.toStdString();
            kept.push_back(i);
        }
        std::vector<qsizetype> segmentStarts;
        // For the file cut at 80,000 points the start at 90000 is dropped, and 0, 30000 and 60000
        // are left to check.
        std::copy_if(starts.begin(), starts.end(), std::back_inserter(segmentStarts),
                     [&](qsizetype s) { return s < points; });
        for (const qsizetype start : segmentStarts) {
            EXPECT_EQ(std::count(kept.begin(), kept.end(), start), 1) << start;
            if (start > 0) {
                EXPECT_EQ(std::count(kept.begin(), kept.end(), start - 1), 1) << start - 1;
            }
        }
        EXPECT_EQ(kept.back(), points - 1);
        EXPECT_EQ(outcome.Summary, QStringLiteral("de %1 a 500 puntos, a lo sumo a %2 m del original")
                                       .arg(ThousandsText(points), Metres(Largest(AsWritten(lines), segmentStarts, kept))));
    };
    WriteBytes(Path("larga.plt"), text);
    reducesTo(QStringLiteral("larga"), 100000);

    // The text ends at a NUL byte, here at the break after point 79,999.
    QByteArray ended = text;
    ended.insert(ended.indexOf(lines[79999]) + lines[79999].size(), '\0');
    WriteBytes(Path("cortada.plt"), ended);
    reducesTo(QStringLiteral("cortada"), 80000);

    QByteArray wrong = text;
    const qsizetype fault = wrong.indexOf(lines[95000]);
    // Replaces the latitude, the text up to the first comma, and leaves the line breaks alone. The
    // line told must be 95000 / 5 * 7 + 7 = 133007.
    wrong.replace(fault, lines[95000].indexOf(','), "norte");
    WriteBytes(Path("mala.plt"), wrong);
    Questions questions;
    EXPECT_EQ(RunTrackReduction(Path("mala.plt"), 500, QString(), questions).Message,
              QStringLiteral("Error de conversión en la línea %1 del track: 'norte' no es un número válido.")
                  .arg(fileLine[95000]));
}

TEST(TrackReduction, TheReducedTrackIsNamedForItsPointsAndNeverLikeAPart)
{
    // The last argument says whether the result is written as GPX: if so the extension becomes
    // .gpx, whatever it was, and otherwise it stays. The count goes after the name, whereas the
    // parts of a cut track have their number in front.
    EXPECT_EQ(ReducedFilePath(QStringLiteral("/rutas/ida.plt"), 500, false), QStringLiteral("/rutas/ida (500 puntos).plt"));
    EXPECT_EQ(ReducedFilePath(QStringLiteral("/rutas/ida.kmz"), 500, true), QStringLiteral("/rutas/ida (500 puntos).gpx"));
    // The dot belongs to the folder, so the file has no extension and none is added.
    EXPECT_EQ(ReducedFilePath(QStringLiteral("/ru.tas/ida"), 2, false), QStringLiteral("/ru.tas/ida (2 puntos)"));
}

}  // namespace
