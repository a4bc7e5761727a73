// SPDX-License-Identifier: GPL-3.0-or-later
// GPSBabel, an independent reader of the OziExplorer formats, must read our
// files as we meant them.
#include "CoreTestSupport.h"
#include "RunsAsBoxes.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

// The shared start of a track file. TrackText adds the line with the number of points and then the
// points themselves.
const QByteArray& Header = TrackHeader;

// Our files hold altitudes in feet and GPSBabel's rows are compared in metres, so expected
// altitudes are multiplied by this.
constexpr double MetresPerFoot = 0.3048;

struct Point {
    double Lat, Lon, AltFeet;
};

// A winding track of `count` points, 100 to 300 m apart.
QList<Point> WindingTrack(int count)
{
    QList<Point> points;
    double lat = 42.123456, lon = -1.654321;
    for (int i = 0; i < count; ++i) {
        lat += 0.001 * std::sin(i * 0.1) + 0.0005;
        lon += 0.002 * std::cos(i * 0.07);
        // Values are rounded to the decimals that TrackText writes, six for degrees and one for
        // feet, so writing loses nothing and the points can be compared with what is read back.
        // Altitudes stay between 1490.5 and 1510.5 feet.
        points.append({std::round(lat * 1e6) / 1e6, std::round(lon * 1e6) / 1e6, std::round(15005 + 100 * std::sin(i * 0.3)) / 10});
    }
    return points;
}

QByteArray TrackText(const QList<Point>& points)
{
    // The number of points has to match the lines that follow. The fifth field grows by 0.001 for
    // each point, and three decimals are just enough to keep it distinct.
    QByteArray text = Header + QByteArray::number(points.size()) + "\r\n";
    for (int i = 0; i < points.size(); ++i)
        text += QByteArray::number(points[i].Lat, 'f', 6) + "," + QByteArray::number(points[i].Lon, 'f', 6) + ",0," +
                QByteArray::number(points[i].AltFeet, 'f', 1) + "," + QByteArray::number(45000 + i * 0.001, 'f', 3) +
                ",17-Mar-23,12:00:00\r\n";
    return text;
}

// GPSBabel's reading of an OziExplorer file as unicsv rows keyed by column name.
QList<QMap<QString, QString>> ReadWithGpsBabel(const QString& path, bool track)
{
    const QString gpsbabel = QStandardPaths::findExecutable("gpsbabel");
    QStringList args;
    // Without "-t" GPSBabel treats the input as waypoints. The option has to come before the input
    // it applies to.
    if (track)
        args << "-t";
    args << "-i" << "ozi" << "-f" << path << "-o" << "unicsv" << "-F" << "-";
    QProcess process;
    process.start(gpsbabel, args);
    // EXPECT is used here because ASSERT returns from the function without a value, which one that
    // returns a list cannot do. The limit is 60 seconds.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    QList<QMap<QString, QString>> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList columns = QString::fromLatin1(lines.takeFirst().trimmed()).split(',');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList values = QString::fromLatin1(line.trimmed()).split(',');
        QMap<QString, QString> row;
        // Both bounds are checked because a row may have fewer values than there are columns. A
        // missing value then reads as an empty string when a test asks for it.
        for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
            row[columns[i]] = values[i];
        rows.append(row);
    }
    return rows;
}

class GpsBabelReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test's body from running, so no test tries to start a
        // program that is not there.
        if (QStandardPaths::findExecutable("gpsbabel").isEmpty())
            GTEST_SKIP() << "gpsbabel is not installed (./dev test installs it)";
    }
    QTemporaryDir fDir;
    MessageRecorder fMessages;
};

TEST_F(GpsBabelReadBack, ReadsTheWaypointsAsWritten)
{
    const QString track = fDir.filePath("ida.plt");
    const QList<Point> points = WindingTrack(400);
    WriteBytes(track, TrackText(points));
    LineList lines = LoadTrackLines(track);
    ASSERT_TRUE(GenerateWaypoints(lines, QStringLiteral("5"), track, LocaleSettings()));

    // What we wrote: name, latitude, longitude, altitude of each waypoint.
    QList<QList<QByteArray>> written;
    // The first four lines of the file are its heading, and waypoints start on the fifth.
    for (const QByteArray& line : ReadBytes(fDir.filePath("ida.wpt")).split('\n').mid(4))
        if (!line.trimmed().isEmpty())
            written.append(line.split(','));
    // Without this an empty or nearly empty file would pass, as the loop below would have little
    // or nothing to compare.
    ASSERT_GT(written.size(), 5);

    const auto rows = ReadWithGpsBabel(fDir.filePath("ida.wpt"), false);
    ASSERT_EQ(rows.size(), written.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Names count from 0. Their quotes are still there because the rows were split at commas
        // without being unquoted.
        EXPECT_EQ(rows[i]["Name"], QStringLiteral("\"%1\"").arg(i));
        EXPECT_NEAR(rows[i]["Latitude"].toDouble(), written[i][2].trimmed().toDouble(), 1e-6);
        EXPECT_NEAR(rows[i]["Longitude"].toDouble(), written[i][3].trimmed().toDouble(), 1e-6);
        // Field 14 is the altitude in feet. The tolerance allows for metres rounded to one
        // decimal, which can be off by 0.05.
        EXPECT_NEAR(rows[i]["Altitude"].toDouble(), written[i][14].trimmed().toDouble() * MetresPerFoot, 0.06);
        // 1e-9 is far below the sixth decimal, so a waypoint must be one of the track's own points
        // and not one worked out between two of them.
        const bool onTrack = std::any_of(points.begin(), points.end(), [&](const Point& p) {
            return std::abs(p.Lat - written[i][2].trimmed().toDouble()) < 1e-9 &&
                   std::abs(p.Lon - written[i][3].trimmed().toDouble()) < 1e-9;
        });
        EXPECT_TRUE(onTrack) << "waypoint " << i << " is not a track point";
    }
}

TEST_F(GpsBabelReadBack, ReadsEveryPartWithAllThePointsInOrder)
{
    const QString track = fDir.filePath("ida.plt");
    const QList<Point> points = WindingTrack(620);
    WriteBytes(track, TrackText(points));
    LineList lines = LoadTrackLines(track);
    // 620 points at 250 a part need three files, which the loop below reads in order.
    ASSERT_TRUE(DivideTrack(lines, QStringLiteral("250"), track));

    QList<QMap<QString, QString>> read;
    for (int part = 1; part <= 3; ++part)
        read += ReadWithGpsBabel(fDir.filePath(QStringLiteral("%1 - ida.plt").arg(part)), true);
    // The sum must be exact: a point lost or repeated where two parts meet would change it.
    ASSERT_EQ(read.size(), points.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i]["Latitude"].toDouble(), points[i].Lat, 1e-6) << i;
        EXPECT_NEAR(read[i]["Longitude"].toDouble(), points[i].Lon, 1e-6) << i;
        EXPECT_NEAR(read[i]["Altitude"].toDouble(), points[i].AltFeet * MetresPerFoot, 0.06) << i;
    }
}

}  // namespace
