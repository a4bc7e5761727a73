// SPDX-License-Identifier: GPL-3.0-or-later
// GPX through programs that we did not write. GPSBabel turns our .plt tracks
// into GPX: both runs must give on that GPX what they give on the .plt. And
// GPSBabel, gpxpy and xmllint must read every GPX file we write as we meant
// it.
#include "CoreTestSupport.h"
#include "RunsAsBoxes.h"
#include "GpxReviewFiles.h"
#include "GpxPointsTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

// Compares waypoint generation and track division between two forms of one track, then has outside
// tools read the results. Synthetic points become a .plt, GPSBabel converts it, and both forms go
// through the same runs in separate folders; the .plt results serve as the reference for the GPX
// ones. A second test divides ready-made GPX sources and compares the points of each part with
// those of its source. The fixture skips both tests where a tool is missing, and its file pair
// must be written before either run starts.
struct Point {
    double Lat, Lon;
    QByteArray Segment = "0", Alt = "1500.0";
};

// Also holds bare track points, with Name and Desc empty, so that the same lists and checks serve
// waypoints and tracks.
struct Waypoint {
    QString Name, Desc;
    double Lat, Lon;
};

// Writes the number of points after the header and then one line per point. The day number grows
// by 0.001, or 86.4 seconds, from point to point, while the written date and time stay the same.
QByteArray PltText(const QList<Point>& points)
{
    QByteArray text = TrackHeader + QByteArray::number(points.size()) + "\r\n";
    for (qsizetype i = 0; i < points.size(); ++i)
        text += QByteArray::number(points[i].Lat, 'f', 6) + "," + QByteArray::number(points[i].Lon, 'f', 6) + "," +
                points[i].Segment + "," + points[i].Alt + "," + QByteArray::number(45000 + i * 0.001, 'f', 3) +
                ",17-Mar-23,12:00:00\r\n";
    return text;
}

// `count` points 100 to 300 m apart from (lat, lon), heading east.
QList<Point> Walk(int count, double lat, double lon)
{
    QList<Point> points;
    for (int i = 0; i < count; ++i) {
        // Steps vary smoothly: latitude changes by -0.0005 to 0.0015 degrees and longitude by
        // -0.001 to 0.003, so the track curves and no two halves look alike to the waypoint run.
        lat += 0.001 * std::sin(i * 0.1) + 0.0005;
        lon += 0.002 * std::cos(i * 0.07) + 0.001;
        // Past the antimeridian the longitude wraps, so 180.001 becomes -179.999.
        lon = lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon;
        // Rounding to the six decimals that the .plt holds makes each coordinate equal to the
        // double read back from its text. The running position itself stays unrounded.
        points.append({std::round(lat * 1e6) / 1e6, std::round(lon * 1e6) / 1e6});
    }
    return points;
}

QList<Point> WithSegmentsAndAGap()
{
    QList<Point> points = Walk(300, 42.1, -1.6) + Walk(320, 42.5, -1.2);  // 50 km apart
    // Index 300 is the first point of the second walk, so one segment starts exactly at the gap
    // and another, at 120, inside the first walk.
    points[0].Segment = points[120].Segment = points[300].Segment = "1";
    return points;
}

QList<Point> AcrossTheAntimeridian()
{
    // Longitude grows by about 0.001 a point, or 0.6 degrees in all, which carries 179.6 past 180
    // and on to about -179.8.
    return Walk(600, -16.5, 179.6);
}

QList<Point> AtSeaLevelAndWithoutAltitude()
{
    QList<Point> points = Walk(560, 36.7, -4.4);
    // Zero, -777 and an empty field take turns, so neighbouring points always differ in their kind
    // of altitude.
    for (qsizetype i = 0; i < points.size(); ++i)
        points[i].Alt = i % 3 == 0 ? "0" : i % 3 == 1 ? "-777" : "";
    return points;
}

QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // This also fails when the program could not be started. EXPECT is used because the ASSERT
    // macros need a function that returns void; the caller therefore gets whatever output there
    // was and goes on.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Debian's own Python, which has gpxpy: a user's PATH may put another first.
QString DebianPython()
{
    // Only the given folder is searched. The result is empty when there is no such program, which
    // SetUp checks before a test relies on it.
    return QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
}

// The waypoints of a .wpt file, the description's comma restored.
QList<Waypoint> WptWaypoints(const QString& path)
{
    QList<Waypoint> waypoints;
    // Four header lines come first. The empty piece after the final line break has too few fields
    // and drops out below.
    for (const QByteArray& line : ReadBytes(path).split('\n').mid(4)) {
        const QList<QByteArray> fields = line.split(',');
        // The description is field 10, so at least 11 fields are needed. Its commas are stored as
        // the byte D1, since a real one would split the field, and are put back before the bytes
        // are decoded.
        if (fields.size() > 10)
            waypoints.append({QString::fromLatin1(fields[1].trimmed()),
                              QString::fromLatin1(fields[10].trimmed().replace('\xD1', ',')),
                              fields[2].trimmed().toDouble(), fields[3].trimmed().toDouble()});
    }
    return waypoints;
}

// The wpt or trkpt elements of a GPX file: name, desc and coordinates.
QList<Waypoint> GpxPoints(const QString& path, QStringView element)
{
    // The callback supplies the coordinates alone and leaves both texts empty.
    return GpxPointsOf<Waypoint>(path, element, [](QStringView lat, QStringView lon) {
        return Waypoint{QString(), QString(), lat.toDouble(), lon.toDouble()};
    });
}

// The coordinates of the points of an OziExplorer track file.
QList<Waypoint> PltPoints(const QString& path)
{
    QList<Waypoint> points;
    // The points start after six lines, the last of which holds their number.
    for (const QByteArray& line : ReadBytes(path).split('\n').mid(6)) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() > 2)
            points.append({QString(), QString(), fields[0].toDouble(), fields[1].toDouble()});
    }
    return points;
}

// Our GPX file as three independent readers see it: well-formed for
// xmllint, and the number of waypoints and track points, with their first
// and last coordinates, for GPSBabel and gpxpy alike.
void ExpectReadAsMeant(const QString& path, const QList<Waypoint>& points, bool waypoints)
{
    SCOPED_TRACE(path.toStdString());
    RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // The output name "-" sends the table to standard output, where RunTool collects it.
    const QByteArray csv = RunTool(QStringLiteral("gpsbabel"), {waypoints ? "-w" : "-t", "-i", "gpx", "-f", path, "-o",
                                                            "unicsv", "-F", "-"});
    QList<QByteArray> rows = csv.trimmed().split('\n');
    rows.removeFirst();  // the column names
    // Checked before the first and last rows are used. The caller must pass at least one point:
    // two empty lists would be equal here and then have no first row.
    ASSERT_EQ(rows.size(), points.size());
    const QList<QByteArray> first = rows.first().split(','), last = rows.last().split(',');
    // A tolerance is needed because GPSBabel prints rounded decimals. The gpxpy values below are
    // compared exactly, since Python's repr writes digits that read back as the same double.
    EXPECT_NEAR(first[1].toDouble(), points.first().Lat, 1e-6);
    EXPECT_NEAR(first[2].toDouble(), points.first().Lon, 1e-6);
    EXPECT_NEAR(last[1].toDouble(), points.last().Lat, 1e-6);
    EXPECT_NEAR(last[2].toDouble(), points.last().Lon, 1e-6);

    // The points of all tracks and segments are joined into one list, so the count does not depend
    // on how the file is segmented.
    const QString script = QStringLiteral(
        "import gpxpy, sys\n"
        "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
        "p = g.waypoints if sys.argv[2] == 'w' else [q for t in g.tracks for s in t.segments for q in s.points]\n"
        "print(len(p), repr(p[0].latitude), repr(p[0].longitude), repr(p[-1].latitude), repr(p[-1].longitude))\n");
    const QList<QByteArray> read =
        RunTool(DebianPython(), {QStringLiteral("-c"), script, path, waypoints ? "w" : "t"}).trimmed().split(' ');
    // The script prints five items: the count, then latitude and longitude of the first and of the
    // last point.
    ASSERT_EQ(read.size(), 5);
    EXPECT_EQ(read[0].toLongLong(), points.size());
    EXPECT_EQ(read[1].toDouble(), points.first().Lat);
    EXPECT_EQ(read[2].toDouble(), points.first().Lon);
    EXPECT_EQ(read[3].toDouble(), points.last().Lat);
    EXPECT_EQ(read[4].toDouble(), points.last().Lon);
}

class GpxGpsBabel : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, so a machine without the tools reports skipped
    // tests and not failures.
    void SetUp() override
    {
        for (const QString tool : {"gpsbabel", "xmllint"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool.toStdString() << " is not installed (./dev test installs it)";
        // Finding Python is not enough: the import is tried too, and any exit code but 0 means
        // that gpxpy cannot be used.
        if (DebianPython().isEmpty() || QProcess::execute(DebianPython(), {"-c", "import gpxpy"}) != 0)
            GTEST_SKIP() << "python3-gpxpy is not installed (./dev test installs it)";
    }

    // The track as a .plt in folder "plt" and as GPSBabel's GPX in "gpx".
    void WriteBoth(const QList<Point>& points)
    {
        // The folders keep the results of the two runs apart, since both tracks are named Ida.
        // Making a folder that exists already succeeds, which matters because one test calls this
        // once per case.
        QDir(fDir.path()).mkpath("plt");
        QDir(fDir.path()).mkpath("gpx");
        WriteBytes(Plt(), PltText(points));
        RunTool(QStringLiteral("gpsbabel"), {"-i", "ozi", "-f", Plt(), "-o", "gpx", "-F", Gpx()});
        ASSERT_TRUE(IsGpxFile(Gpx()));
    }

    QString Plt() const { return fDir.filePath("plt/Ida.plt"); }
    QString Gpx() const { return fDir.filePath("gpx/Ida.gpx"); }

    QTemporaryDir fDir;
    MessageRecorder fMessages;
};

TEST_F(GpxGpsBabel, BothRunsGiveOnTheGpxWhatTheyGiveOnThePlt)
{
    const struct {
        const char* name;
        QList<Point> points;
    } cases[] = {
        {"segments and a gap", WithSegmentsAndAGap()},
        {"across the antimeridian", AcrossTheAntimeridian()},
        {"at sea level and without altitude", AtSeaLevelAndWithoutAltitude()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBoth(c.points);

        // Both runs get the same setting, "2", and the same locale, so a difference can only come
        // from the form of the track. The GPX run loads its file itself.
        LineList lines = LoadTrackLines(Plt());
        ASSERT_TRUE(GenerateWaypoints(lines, QStringLiteral("2"), Plt(), LocaleSettings()));
        GenerateGpxWaypoints(Gpx(), QStringLiteral("2"), LocaleSettings());
        const QList<Waypoint> expected = WptWaypoints(fDir.filePath("plt/Ida.wpt"));
        const QString gpxWaypoints = fDir.filePath("gpx/Ida - Waypoints.gpx");
        const QList<Waypoint> got = GpxPoints(gpxWaypoints, u"wpt");
        // Guards against a comparison that passes because hardly any waypoints were made.
        ASSERT_GT(expected.size(), 10);
        ASSERT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Name, expected[i].Name) << i;
            EXPECT_EQ(got[i].Desc, expected[i].Desc) << i;
            EXPECT_EQ(got[i].Lat, expected[i].Lat) << i;
            EXPECT_EQ(got[i].Lon, expected[i].Lon) << i;
        }
        ExpectReadAsMeant(gpxWaypoints, got, true);

        // The track is read afresh, so the division does not depend on what the waypoint run did
        // with the list.
        lines = LoadTrackLines(Plt());
        ASSERT_TRUE(DivideTrack(lines, QStringLiteral("250"), Plt()));
        GpxTrack track = LoadGpxTrack(Gpx());
        ASSERT_TRUE(DivideTrack(track, QStringLiteral("250"), Gpx()));
        // The cases have 620, 600 and 560 points, so at 250 a part each gives two full parts and a
        // shorter third. That is also why a fourth file must not exist.
        for (int part = 1; part <= 3; ++part) {
            const QList<Waypoint> pltPart = PltPoints(fDir.filePath(QStringLiteral("plt/%1 - Ida.plt").arg(part)));
            const QString gpxPart = fDir.filePath(QStringLiteral("gpx/%1 - Ida.gpx").arg(part));
            const QList<Waypoint> gpxPoints = GpxPoints(gpxPart, u"trkpt");
            ASSERT_EQ(gpxPoints.size(), pltPart.size()) << "part " << part;
            for (qsizetype i = 0; i < gpxPoints.size(); ++i) {
                EXPECT_EQ(gpxPoints[i].Lat, pltPart[i].Lat) << "part " << part << ", point " << i;
                EXPECT_EQ(gpxPoints[i].Lon, pltPart[i].Lon) << "part " << part << ", point " << i;
            }
            ExpectReadAsMeant(gpxPart, gpxPoints, false);
        }
        EXPECT_FALSE(QFile::exists(fDir.filePath("gpx/4 - Ida.gpx")));
    }
}

}  // namespace

namespace {

// The parts of GPX files as they come, as three other readers see them:
// well-formed for xmllint, and with each point where the source had it, as
// a track point or a route point as the source's were, for GPSBabel and
// gpxpy alike.
TEST_F(GpxGpsBabel, OtherReadersReadThePartsOfFilesAsTheyCome)
{
    // The pairs come out on one line, separated by blanks, with a comma inside each pair; the
    // reading loop below splits them in that order.
    const QString script = QStringLiteral(
        "import gpxpy, sys\n"
        "g = gpxpy.parse(open(sys.argv[1], encoding='utf-8'))\n"
        "p = [q for r in g.routes for q in r.points] if sys.argv[2] == 'r' else "
        "[q for t in g.tracks for s in t.segments for q in s.points]\n"
        "print(' '.join(repr(q.latitude) + ',' + repr(q.longitude) for q in p))\n");
    for (const review::Case& c : review::Cases()) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so that a part left by an earlier one cannot pass for a part
        // of this one.
        QTemporaryDir dir;
        const QString track = QDir(dir.path()).filePath(QStringLiteral("Ida.gpx"));
        WriteBytes(track, c.Source);
        GpxTrack read = LoadGpxTrack(track);
        ASSERT_TRUE(DivideTrack(read, QString::fromLatin1(c.PointsPerPart), track));
        const qsizetype per = QByteArray(c.PointsPerPart).toLongLong();
        // Runs once for each started group of points: 5 points at 2 a part give parts starting at
        // 0, 2 and 4. The number per part must be above 0, or the loop would not end.
        for (qsizetype part = 0; part * per < c.Points.size(); ++part) {
            const QString path = QDir(dir.path()).filePath(QStringLiteral("%1 - Ida.gpx").arg(part + 1));
            SCOPED_TRACE(path.toStdString());
            QByteArray expected;
            // The last group may be shorter, as mid stops at the end of the list. All three sides
            // are written with six decimals so that they can be compared as text.
            for (const auto& [lat, lon] : c.Points.mid(part * per, per))
                expected += QByteArray::number(lat, 'f', 6) + "," + QByteArray::number(lon, 'f', 6) + "\n";
            RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
            const QByteArray csv = RunTool(QStringLiteral("gpsbabel"), {c.Routes ? "-r" : "-t", "-i", "gpx", "-f", path,
                                                                    "-o", "unicsv", "-F", "-"});
            QByteArray babel;
            // The first row holds the column names; latitude and longitude are the second and
            // third columns.
            for (const QByteArray& row : csv.trimmed().split('\n').mid(1)) {
                const QList<QByteArray> fields = row.trimmed().split(',');
                babel += QByteArray::number(fields[1].toDouble(), 'f', 6) + "," +
                         QByteArray::number(fields[2].toDouble(), 'f', 6) + "\n";
            }
            EXPECT_EQ(babel.toStdString(), expected.toStdString()) << "GPSBabel";
            QByteArray gpxpy;
            for (const QByteArray& point :
                 RunTool(DebianPython(), {QStringLiteral("-c"), script, path, c.Routes ? "r" : "t"}).trimmed().split(' ')) {
                const QList<QByteArray> fields = point.split(',');
                // Empty output still splits into one empty piece. It is passed over here, and the
                // comparison then fails because the points are absent.
                if (fields.size() == 2)
                    gpxpy += QByteArray::number(fields[0].toDouble(), 'f', 6) + "," +
                             QByteArray::number(fields[1].toDouble(), 'f', 6) + "\n";
            }
            EXPECT_EQ(gpxpy.toStdString(), expected.toStdString()) << "gpxpy";
        }
    }
}

}  // namespace
