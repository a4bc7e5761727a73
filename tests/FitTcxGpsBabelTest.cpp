// SPDX-License-Identifier: GPL-3.0-or-later
// FIT and TCX through readers that we did not write: GPSBabel converts each
// track to GPX (its garmin_fit and gtrnctr readers), and both runs must give
// on that GPX what they give on the track: the same waypoints where the same
// points are, and the same points in each part.
#include "CoreTestSupport.h"
#include "FitCases.h"
#include "GpxPointsTestSupport.h"
#include "TcxCases.h"

#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

struct Located {
    QString Lat, Lon;  // as written: to the last digit
    QString Name, Desc;
    bool operator==(const Located&) const = default;
};

void PrintTo(const Located& p, std::ostream* os)
{
    *os << p.Name.toStdString() << " " << p.Desc.toStdString() << " (" << p.Lat.toStdString() << ", "
        << p.Lon.toStdString() << ")";
}

// The wpt or trkpt elements of a GPX file: coordinates as written, name and desc.
QList<Located> Points(const QString& path, QStringView element)
{
    return GpxPointsOf<Located>(path, element, [](QStringView lat, QStringView lon) {
        return Located{lat.toString(), lon.toString(), QString(), QString()};
    });
}

// What both runs wrote for the track at `path`, as the points of each file;
// with `nineDecimals`, each coordinate as GPSBabel writes it.
QMap<QString, QList<Located>> RunBoth(const QString& path, const char* perPart, bool nineDecimals = false)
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
        for (Located& point : points) {
            if (!waypoints)  // a part's points are named after nothing
                point.Name = point.Desc = QString();
            if (nineDecimals) {
                point.Lat = QString::number(point.Lat.toDouble(), 'f', 9);
                point.Lon = QString::number(point.Lon.toDouble(), 'f', 9);
            }
        }
        written.insert(name, points);
    }
    return written;
}

// GPSBabel's GPX of the track at `path`, in `format`, beside it as Ida.gpx
// in `folder`; and both runs on each compared. A FIT's coordinates are
// written as GPSBabel writes them; a TCX's as the file wrote them, which
// GPSBabel writes with 9 decimals.
void ExpectSameAsGpsBabel(const QString& path, const char* format, const QString& folder, const char* perPart,
                          bool ownDigits)
{
    const QString gpx = QDir(folder).filePath("Ida.gpx");
    QProcess gpsbabel;
    gpsbabel.start(QStringLiteral("gpsbabel"), {"-i", format, "-f", path, "-o", "gpx", "-F", gpx});
    ASSERT_TRUE(gpsbabel.waitForFinished(60000));
    ASSERT_EQ(gpsbabel.exitCode(), 0) << gpsbabel.readAllStandardError().toStdString();
    ASSERT_TRUE(IsGpxFile(gpx));
    const auto fromTrack = RunBoth(path, perPart, ownDigits);
    const auto fromGpx = RunBoth(gpx, perPart);
    ASSERT_EQ(fromTrack.keys(), fromGpx.keys());
    EXPECT_GE(fromTrack.size(), 3);
    for (const QString& name : fromTrack.keys()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_GT(fromTrack.value(name).size(), 1);
        EXPECT_EQ(fromTrack.value(name), fromGpx.value(name));
    }
}

bool HasGpsBabel()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gpsbabel")).isEmpty();
}

TEST(FitGpsBabel, BothRunsGiveOnGpsBabelsGpxWhatTheyGiveOnTheFit)
{
    if (!HasGpsBabel())
        GTEST_SKIP() << "gpsbabel is not installed (./dev test installs it)";
    for (const fitcases::Case& c : fitcases::Cases()) {
        if (!c.GpsBabelAgrees)
            continue;
        SCOPED_TRACE(c.Name);
        QTemporaryDir fitFolder, gpxFolder;
        const QString fit = QDir(fitFolder.path()).filePath("Ida.fit");
        WriteBytes(fit, c.Fit);
        ExpectSameAsGpsBabel(fit, "garmin_fit", gpxFolder.path(), c.PointsPerPart, false);
    }
}

TEST(TcxGpsBabel, BothRunsGiveOnGpsBabelsGpxWhatTheyGiveOnTheTcx)
{
    if (!HasGpsBabel())
        GTEST_SKIP() << "gpsbabel is not installed (./dev test installs it)";
    for (const tcxcases::Case& c : tcxcases::Cases()) {
        if (!c.GpsBabelAgrees)
            continue;
        SCOPED_TRACE(c.Name);
        QTemporaryDir tcxFolder, gpxFolder;
        const QString tcx = QDir(tcxFolder.path()).filePath("Ida.tcx");
        WriteBytes(tcx, c.Tcx);
        ExpectSameAsGpsBabel(tcx, "gtrnctr", gpxFolder.path(), c.PointsPerPart, true);
    }
}

}  // namespace
