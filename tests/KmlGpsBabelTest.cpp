// SPDX-License-Identifier: GPL-3.0-or-later
// KML through a reader that we did not write: GPSBabel converts each KML
// track to GPX, and both runs must give on that GPX what they give on the
// KML: the same waypoints where the same points are, and the same points in
// each part. Python's zipfile checks the tests' KMZ files.
#include "CoreTestSupport.h"
#include "GpxPointsTestSupport.h"
#include "KmlCases.h"

#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

struct Located {
    double Lat, Lon;
    QString Name, Desc;
    bool operator==(const Located&) const = default;
};

void PrintTo(const Located& p, std::ostream* os)
{
    *os << p.Name.toStdString() << " " << p.Desc.toStdString() << " (" << p.Lat << ", " << p.Lon << ")";
}

// The wpt or trkpt elements of a GPX file: coordinates, name and desc.
QList<Located> Points(const QString& path, QStringView element)
{
    return GpxPointsOf<Located>(path, element, [](QStringView lat, QStringView lon) {
        return Located{lat.toDouble(), lon.toDouble(), QString(), QString()};
    });
}

// What both runs wrote for the track at `path`, as the points of each file.
QMap<QString, QList<Located>> RunBoth(const QString& path, const char* perPart)
{
    FixedAnswers yes(true);
    EXPECT_TRUE(RunWaypointGeneration(path, QStringLiteral("1"), yes).Succeeded());
    EXPECT_TRUE(RunTrackDivision(path, QString::fromLatin1(perPart), yes).Succeeded());
    QMap<QString, QList<Located>> written;
    const QDir folder = QFileInfo(path).dir();
    for (const QString& name : FilesIn(folder.path())) {
        if (name == QFileInfo(path).fileName())
            continue;
        const bool waypoints = name.endsWith(QLatin1String("Waypoints.gpx"));
        QList<Located> points = Points(folder.filePath(name), waypoints ? u"wpt" : u"trkpt");
        if (!waypoints)  // a part's points are named after nothing
            for (Located& point : points)
                point.Name = point.Desc = QString();
        written.insert(name, points);
    }
    return written;
}

TEST(KmlGpsBabel, BothRunsGiveOnGpsBabelsGpxWhatTheyGiveOnTheKml)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty())
        GTEST_SKIP() << "gpsbabel is not installed (./dev test installs it)";
    for (const kmlcases::Case& c : kmlcases::Cases()) {
        if (!c.GpsBabelAgrees)
            continue;
        SCOPED_TRACE(c.Name);
        QTemporaryDir kmlFolder, gpxFolder;
        const QString kml = QDir(kmlFolder.path()).filePath("Ida.kml");
        const QString gpx = QDir(gpxFolder.path()).filePath("Ida.gpx");
        WriteBytes(kml, c.Kmz ? c.KmzKml : c.Kml);
        if (c.Kmz) {
            // The test's KMZ is a zip as Python's zipfile reads one, CRCs
            // and all.
            QTemporaryDir kmzFolder;
            const QString kmz = QDir(kmzFolder.path()).filePath("Ida.kmz");
            WriteBytes(kmz, c.Kml);
            EXPECT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-m", "zipfile", "-t", kmz}), 0);
        }
        QProcess gpsbabel;
        gpsbabel.start(QStringLiteral("gpsbabel"), {"-i", "kml", "-f", kml, "-o", "gpx", "-F", gpx});
        ASSERT_TRUE(gpsbabel.waitForFinished(60000));
        ASSERT_EQ(gpsbabel.exitCode(), 0) << gpsbabel.readAllStandardError().toStdString();
        ASSERT_TRUE(IsGpxFile(gpx));
        const auto fromKml = RunBoth(kml, c.PointsPerPart);
        const auto fromGpx = RunBoth(gpx, c.PointsPerPart);
        ASSERT_EQ(fromKml.keys(), fromGpx.keys());
        EXPECT_GE(fromKml.size(), 3);
        for (const QString& name : fromKml.keys()) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_GT(fromKml.value(name).size(), 1);
            EXPECT_EQ(fromKml.value(name), fromGpx.value(name));
        }
    }
}

}  // namespace
