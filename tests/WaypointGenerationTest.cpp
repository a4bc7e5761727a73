// SPDX-License-Identifier: GPL-3.0-or-later
#include "CoreTestSupport.h"
#include "DistanceWorkFromEnvironment.h"
#include "RunsAsBoxes.h"

#include "waypoints/DistanceThreads.h"

#include <QCryptographicHash>
#include <QMap>

#include <cmath>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray Header = TrackHeader + "7\r\n";

const LocaleSettings Dot = Locale(u'.', QStringLiteral(","));

// A track file in a temporary folder, and the run on it.
class Generation : public ::testing::Test {
protected:
    Generation() { SetApplicationTitle(QStringLiteral("Hitovia")); }

    QString Track(const QByteArray& points, const QString& name = QStringLiteral("ida.plt"))
    {
        const QString path = fDir.filePath(name);
        WriteBytes(path, Header + points);
        return path;
    }

    bool Run(const QString& trackPath, const QString& spacing = QStringLiteral("1"),
             const LocaleSettings& locale = Dot)
    {
        LineList lines = LoadTrackLines(trackPath);
        return GenerateWaypoints(lines, spacing, trackPath, locale);
    }

    // The waypoint lines of a written file, without the four header lines.
    QList<QByteArray> Waypoints(const QString& wptPath)
    {
        QList<QByteArray> lines = ReadBytes(wptPath).split('\n');
        lines.removeLast();
        return lines.mid(4);
    }

    QString Path(const QString& name) const { return fDir.filePath(name); }

    // The message of the error a run stops with; empty when it does not.
    QString ErrorOfRun(const QString& trackPath, const QString& outputTrackPath = QString())
    {
        LineList lines = LoadTrackLines(trackPath);
        try {
            GenerateWaypoints(lines, QStringLiteral("1"), outputTrackPath.isEmpty() ? trackPath : outputTrackPath, Dot);
        } catch (const RunError& e) {
            return e.Message();
        }
        return QString();
    }

    QTemporaryDir fDir;
};

const ShownMessage Generated{QStringLiteral("El fichero de Waypoints ha sido generado."), QStringLiteral("Hitovia"),
                             mbInformation};

// Points along a meridian 0.0027 degrees (about 0.3 km) apart: waypoints fall
// on points 2, 5 and 8, well away from any threshold.
TEST_F(Generation, WritesTheWaypointFileByteForByte)
{
    MessageRecorder messages;
    const QString track = Track(
        "40,-3.5,1,100,45000.25,ignored,\r\n"
        "40.0027,-3.5,0,123.4,45000.26,\r\n"
        "\r\n"
        "40.0054, -3.5 ,0,,45000.27,x\r\n"
        "  40.0081,-3.5,0,101.5,,\r\n"
        "40.0108,-3.5,0,-12,45000.29,\r\n"
        "40.0135,-3.5,0,100,45000.3,\r\n"
        "40.0162,-3.5,0,100,45000.31,\r\n"
        "40.0189,-3.5,0,0,45000.32,\r\n");
    ASSERT_TRUE(Run(track));
    EXPECT_EQ(ReadBytes(Path("ida.wpt")),
              QByteArray("OziExplorer Waypoint File Version 1.1\r\n"
                         "WGS 84\r\n"
                         "Reserved 2\r\n"
                         "garmin\r\n"
                         "-1, 0, 40.0027, -3.5, 45000.26, 255, 1, 3, 0, 65535, Km. 0, 0, 0, 0, 123.400001525879, "
                         "6, 0, 17, 0, 10.0, 2, , , , \r\n"
                         "-1, 1, 40.0108, -3.5, 45000.29, 255, 1, 3, 0, 65535, Km. 1, 0, 0, 0, -12, "
                         "6, 0, 17, 0, 10.0, 2, , , , \r\n"
                         "-1, 2, 40.0189, -3.5, 45000.32, 255, 1, 3, 0, 65535, Km. 2, 0, 0, 0, 0, "
                         "6, 0, 17, 0, 10.0, 2, , , , \r\n"));
    EXPECT_EQ(messages.Shown, QList<ShownMessage>{Generated});
    EXPECT_EQ(ReadBytes(track).left(Header.size()), Header);  // the track is untouched
}

TEST_F(Generation, EmptyAltitudeAndDateAreTheFormatsNoValue)
{
    MessageRecorder messages;
    ASSERT_TRUE(Run(Track("0,0,1,,,\r\n0,0.01,0,,,\r\n")));
    ASSERT_EQ(Waypoints(Path("ida.wpt")).size(), 1);
    EXPECT_TRUE(Waypoints(Path("ida.wpt"))[0].startsWith("-1, 0, 0, 0.01, 0, 255,"));
    EXPECT_TRUE(Waypoints(Path("ida.wpt"))[0].contains(", -777, 6, 0, 17,"));
}

TEST_F(Generation, ATrackAtSeaLevelGetsItsWaypoints)
{
    MessageRecorder messages;
    // 1.1 km per segment: every point after the first reaches the next kilometre.
    ASSERT_TRUE(Run(Track("0,0,1,0,0,\r\n0,0.01,0,0,0,\r\n0,0.02,0,0,0,\r\n0,0.03,0,0,0,\r\n")));
    EXPECT_EQ(Waypoints(Path("ida.wpt")).size(), 3);
}

// After a segment longer than the spacing, every following point with a
// positive distance gets a waypoint until the distance is below the
// threshold again; a point repeating its predecessor never gets one.
TEST_F(Generation, TheThresholdAdvancesOneSpacingPerWaypoint)
{
    MessageRecorder messages;
    // On the equator 0.01 degrees of longitude is 1.1112 km.
    const QString track = Track("0,0,1,1,0,\r\n"
                                "0,0.001,0,1,0,\r\n"   // 0.11: waypoint 0
                                "0,0.004,0,1,0,\r\n"   // 0.44
                                "0,0.031,0,1,0,\r\n"   // 3.44: waypoint 1 (threshold 0.5)
                                "0,0.031,0,1,0,\r\n"   // repeated: no waypoint
                                "0,0.032,0,1,0,\r\n"   // 3.56: 2 (threshold 1)
                                "0,0.033,0,1,0,\r\n"   // 3.67: 3 (1.5)
                                "0,0.034,0,1,0,\r\n"   // 3.78: 4 (2)
                                "0,0.035,0,1,0,\r\n"   // 3.89: 5 (2.5)
                                "0,0.036,0,1,0,\r\n"   // 4.00: 6 (3)
                                "0,0.037,0,1,0,\r\n"   // 4.11: 7 (3.5)
                                "0,0.038,0,1,0,\r\n"   // 4.22: 8 (4)
                                "0,0.039,0,1,0,\r\n"   // 4.33: below 4.5
                                "0,0.041,0,1,0,\r\n"); // 4.56: 9 (4.5)
    ASSERT_TRUE(Run(track, QStringLiteral("0.5")));
    QList<QByteArray> names;
    for (const QByteArray& line : Waypoints(Path("ida.wpt")))
        names.append(line.split(',')[3].trimmed());  // the longitude
    EXPECT_EQ(names, (QList<QByteArray>{"0.001", "0.031", "0.032", "0.033", "0.034", "0.035", "0.036", "0.037",
                                        "0.038", "0.041"}));
}

TEST_F(Generation, HeaderOnlyGivesTheFourHeaderLines)
{
    MessageRecorder messages;
    ASSERT_TRUE(Run(Track("")));
    EXPECT_EQ(ReadBytes(Path("ida.wpt")),
              QByteArray("OziExplorer Waypoint File Version 1.1\r\nWGS 84\r\nReserved 2\r\ngarmin\r\n"));
    EXPECT_EQ(messages.Shown, QList<ShownMessage>{Generated});
}

// From 1000 km on the description holds a thousands separator: a comma would
// split the field, so the format's stand-in byte takes its place.
TEST_F(Generation, ThousandsSeparatorsNeverSplitTheDescription)
{
    const struct {
        LocaleSettings locale;
        QByteArray description;
    } cases[] = {
        {Dot, "Km. 1\xD1" "111"},
        {Locale(u',', QStringLiteral(".")), "Km. 1.111"},
        {Locale(u',', QStringLiteral("\u202F")), "Km. 1 111"},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        const QString track = Track("0.5,0,1,1,0,\r\n0.5,10,0,1,0,\r\n");
        ASSERT_TRUE(Run(track, QStringLiteral("1"), c.locale));
        const QList<QByteArray> waypoints = Waypoints(Path("ida.wpt"));
        ASSERT_EQ(waypoints.size(), 1);
        const QList<QByteArray> fields = waypoints[0].split(',');
        ASSERT_EQ(fields.size(), 25);
        EXPECT_EQ(fields[3].trimmed(), "10");  // decimal "." whatever the locale
        EXPECT_EQ(fields[2].trimmed(), "0.5");
        EXPECT_EQ(fields[10].trimmed(), c.description);
        QFile::remove(Path("ida.wpt"));
    }
}

TEST_F(Generation, UnreadablePointLinesStopTheRunNamingTheLine)
{
    const struct {
        QByteArray points;
        const char* message;
    } cases[] = {
        {"40,-3,0,1,2,\r\n\r\n40,x3,0,1,2,\r\n",
         "Error de conversión en la línea 9 del track: 'x3' no es un número válido."},
        {"40,-3,0,1,2\r\n", "Error de conversión en la línea 7 del track: faltan campos en '40,-3,0,1,2'."},
        {"40,-3,0,1,2,\n40,-3,0,1\n", "Error de conversión en la línea 8 del track: faltan campos en '40,-3,0,1'."},
        {",-3,0,1,2,\r\n", "Error de conversión en la línea 7 del track: '' no es un número válido."},
        {"40.5.1,-3,0,1,2,\r\n", "Error de conversión en la línea 7 del track: '40.5.1' no es un número válido."},
        {"40;5,-3,0,1,2,\r\n", "Error de conversión en la línea 7 del track: '40;5' no es un número válido."},
        {"40,-3,0,1,2 4,\r\n", "Error de conversión en la línea 7 del track: '2 4' no es un número válido."},
    };
    for (const auto& c : cases) {
        MessageRecorder messages;
        const QString track = Track(c.points);
        try {
            Run(track);
            ADD_FAILURE() << "no error for " << c.points.toStdString();
        } catch (const RunError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(messages.Shown.isEmpty());
        EXPECT_FALSE(QFile::exists(Path("ida.wpt")));
    }
}

TEST_F(Generation, AVeryLongLineIsQuotedShortInTheMessage)
{
    const QString track = Track("40,-3,0,1,2,\r\n" + QByteArray(1 << 20, '7') + "\r\n");
    try {
        Run(track);
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_LT(e.Message().size(), 200);
        EXPECT_TRUE(e.Message().contains(u"línea 8"));
    }
}

TEST_F(Generation, AsksBeforeOverwritingAndKeepsTheFileOnNo)
{
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    const QString wpt = Path("ida.wpt");
    const ShownMessage question{QStringLiteral("El fichero de Waypoints '") + wpt +
                                    QStringLiteral("' ya existe.\n¿Deseas sobrescribirlo?"),
                                QStringLiteral("Hitovia"), mbYesNoQuestion};
    WriteBytes(wpt, "mine");
    {
        MessageRecorder messages(idNo);
        EXPECT_TRUE(Run(track));
        EXPECT_EQ(ReadBytes(wpt), QByteArray("mine"));
        const QList<ShownMessage> expected = {
            question,
            {QStringLiteral("El fichero de Waypoints no ha sido generado."), QStringLiteral("Hitovia"), mbWarning}};
        EXPECT_EQ(messages.Shown, expected);
    }
    {
        MessageRecorder messages(idYes);
        EXPECT_TRUE(Run(track));
        EXPECT_EQ(Waypoints(wpt).size(), 1);
        EXPECT_EQ(messages.Shown, (QList<ShownMessage>{question, Generated}));
    }
}

// A waypoint file that cannot be saved is reported with its path and the
// reason; the file that was there stays as it was, and no temporary file is
// left behind.
TEST_F(Generation, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    const QString wpt = Path("ida.wpt");
    const QString cannotSave = QStringLiteral("No se ha podido guardar el fichero de Waypoints '%1': %2.");
    {
        MessageRecorder messages(idYes);
        WriteBytes(wpt, "mine");
        MakeReadOnly(wpt);
        EXPECT_EQ(ErrorOfRun(track), cannotSave.arg(wpt, QStringLiteral("el fichero es de solo lectura")));
        EXPECT_EQ(ReadBytes(wpt), QByteArray("mine"));
        QFile::setPermissions(wpt, QFile::ReadOwner | QFile::WriteOwner);
        {
            FullDisk full(20);
            EXPECT_EQ(ErrorOfRun(track), cannotSave.arg(wpt, QStringLiteral("no queda espacio en el disco")));
        }
        EXPECT_EQ(ReadBytes(wpt), QByteArray("mine"));
        EXPECT_EQ(FilesIn(fDir.path()), (QStringList{"ida.plt", "ida.wpt"}));
        EXPECT_EQ(messages.Shown.size(), 2);  // the overwrite questions only
    }
    MessageRecorder messages;
    EXPECT_EQ(ErrorOfRun(track, Path("no/such/folder/ida.plt")),
              cannotSave.arg(Path("no/such/folder/ida.wpt"), QStringLiteral("la carpeta no existe")));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(Generation, NeverWritesOverTheTrackItself)
{
    MessageRecorder messages(idYes);
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n", QStringLiteral("vuelta.wpt"));
    const QByteArray before = ReadBytes(track);
    EXPECT_EQ(ErrorOfRun(track), QStringLiteral("No se ha generado el fichero de Waypoints: '%1' es el propio "
                                                "track o un enlace a él, y guardarlo destruiría el track.")
                                     .arg(track));
    EXPECT_EQ(ReadBytes(track), before);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// A track named "RUTA.WPT" would have "RUTA.wpt" as its waypoint file:
// the same file on FAT and exFAT, so it is refused on every disk.
TEST_F(Generation, NeverWritesOverTheTrackSpelledInOtherLetterCase)
{
    MessageRecorder messages(idYes);
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n", QStringLiteral("RUTA.WPT"));
    const QByteArray before = ReadBytes(track);
    EXPECT_EQ(ErrorOfRun(track), QStringLiteral("No se ha generado el fichero de Waypoints: el nombre '%1' solo se "
                                                "distingue del track por mayúsculas y minúsculas, que los discos de "
                                                "GPS y tarjetas no distinguen, y guardarlo destruiría el track.")
                                     .arg(Path("RUTA.wpt")));
    EXPECT_EQ(ReadBytes(track), before);
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList{"RUTA.WPT"});
    EXPECT_TRUE(messages.Shown.isEmpty());
}

#ifdef Q_OS_UNIX
// A waypoint name that is a symbolic link to the track would replace it; a
// hard link is a name of its own, and only that name is replaced.
TEST_F(Generation, NeverWritesOverTheTrackThroughALink)
{
    MessageRecorder messages(idYes);
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    const QByteArray before = ReadBytes(track);
    const QString refused = QStringLiteral("No se ha generado el fichero de Waypoints: '%1' es el propio "
                                           "track o un enlace a él, y guardarlo destruiría el track.")
                                .arg(Path("ida.wpt"));
    ASSERT_TRUE(QFile::link("ida.plt", Path("ida.wpt")));
    EXPECT_EQ(ErrorOfRun(track), refused);
    EXPECT_TRUE(messages.Shown.isEmpty());
    QFile::remove(Path("ida.wpt"));
    ASSERT_EQ(::link(QFile::encodeName(track).constData(), QFile::encodeName(Path("ida.wpt")).constData()), 0);
    EXPECT_EQ(ErrorOfRun(track), QString());
    EXPECT_EQ(ReadBytes(track), before);
    EXPECT_TRUE(ReadBytes(Path("ida.wpt")).startsWith("OziExplorer Waypoint File"));
}

// A waypoint file that is a symbolic link: after Yes the file it leads to is
// replaced, and the link keeps pointing at it.
TEST_F(Generation, AWaypointFileThatIsALinkReplacesItsTarget)
{
    MessageRecorder messages(idYes);
    const QString track = Track("0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    QDir(fDir.path()).mkdir("otra");
    WriteBytes(Path("otra/destino.wpt"), "mine");
    ASSERT_TRUE(QFile::link("otra/destino.wpt", Path("ida.wpt")));
    ASSERT_TRUE(Run(track));
    EXPECT_EQ(Waypoints(Path("otra/destino.wpt")).size(), 1);
    EXPECT_EQ(QFileInfo(Path("ida.wpt")).symLinkTarget(), Path("otra/destino.wpt"));
    EXPECT_EQ(messages.Shown.size(), 2);  // the question, then the success
}
#endif

TEST_F(Generation, TrackPathsWithSpacesAccentsAndEnye)
{
    MessageRecorder messages;
    const QString folder = Path(QStringLiteral("Rutas de España/Peñalara"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString track = folder + QStringLiteral("/Ñandú y vuelta á pie.plt");
    WriteBytes(track, Header + "0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    ASSERT_TRUE(Run(track));
    EXPECT_EQ(Waypoints(folder + QStringLiteral("/Ñandú y vuelta á pie.wpt")).size(), 1);
}

// A track whose waypoint file name is at the file system's limit of 255
// bytes, in a folder whose path is longer than Windows' 260 characters.
TEST_F(Generation, WaypointFileNameAtTheLengthLimit)
{
    MessageRecorder messages(idYes);
    const QString folder = Path(QString(120, u'c') + u'/' + QString(120, u'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QString(251, u'n');
    WriteBytes(folder + u'/' + name + QStringLiteral(".plt"), Header + "0,0,1,1,0,\r\n0,0.01,0,1,0,\r\n");
    for (int run = 0; run < 2; ++run) {  // a new file, then over it
        ASSERT_TRUE(Run(folder + u'/' + name + QStringLiteral(".plt")));
        EXPECT_EQ(Waypoints(folder + u'/' + name + QStringLiteral(".wpt")).size(), 1);
    }
    EXPECT_EQ(FilesIn(folder), (QStringList{name + QStringLiteral(".plt"), name + QStringLiteral(".wpt")}));
}

// A single point line of 50 MB: as a point with a long tail of fields that
// are not read, and as one long number that does not convert.
TEST_F(Generation, APointLineOf50Megabytes)
{
    {
        MessageRecorder messages;
        const QString track = Track("40.1,-3.5,0,100,45000.1," + QByteArray(50 << 20, 'x') + "\r\n");
        ASSERT_TRUE(Run(track));
        EXPECT_TRUE(Waypoints(Path("ida.wpt")).isEmpty());  // one point covers no distance
    }
    MessageRecorder messages;
    const QString track = Track(QByteArray(50 << 20, '7') + ",-3.5,0,100,45000.1,\r\n", QStringLiteral("largo.plt"));
    try {
        Run(track);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_LT(e.Message().size(), 200);
        EXPECT_TRUE(e.Message().contains(u"línea 7"));
    }
    EXPECT_FALSE(QFile::exists(Path("largo.wpt")));
}

TEST_F(Generation, ThreeMillionPoints)
{
    MessageRecorder messages;
    const QString track = Path("larga.plt");
    WriteLongTrack(track, 3'000'000);
    ASSERT_TRUE(Run(track, QStringLiteral("10")));
    const QList<QByteArray> waypoints = Waypoints(Path("larga.wpt"));
    ASSERT_GT(waypoints.size(), 10);
    EXPECT_TRUE(waypoints[1].startsWith("-1, 1, "));
    EXPECT_EQ(messages.Shown, QList<ShownMessage>{Generated});
}

TEST_F(Generation, APathWithoutExtensionGetsWpt)
{
    MessageRecorder messages;
    ASSERT_TRUE(Run(Track("0,0,1,1,0,\r\n", QStringLiteral("ida"))));
    EXPECT_TRUE(QFile::exists(Path("ida.wpt")));
}

TEST_F(Generation, NotATrackWritesNothing)
{
    MessageRecorder messages;
    const QString path = Path("x.plt");
    WriteBytes(path, "GPX\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n");
    EXPECT_FALSE(Run(path));
    EXPECT_FALSE(QFile::exists(Path("x.wpt")));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

// Latitudes where the distance from a point to itself once came out a few
// millimetres (or could not be computed at all: 37.7749), not 0.
const double RepeatedPositionLatitudes[] = {48.947143555, -88.8217526, -39.4472228, -8.4321752,
                                            13.5813787,   53.9544148,  86.3954416,  37.7749};

// After a jump longer than the spacing every point gets a waypoint until
// the distance catches up; a logger's repeated position must not be one of
// them, in a .plt or a GPX track alike.
TEST_F(Generation, ARepeatedPositionNeverGetsAWaypoint)
{
    MessageRecorder messages;
    for (const double lat : RepeatedPositionLatitudes) {
        SCOPED_TRACE(lat);
        const QByteArray at = QByteArray::number(lat, 'g', 12);
        const QByteArray before = QByteArray::number(lat - 0.05, 'g', 12);
        const QString track = Track(before + ",2.35,1,1,0,\r\n" +  // 5.6 km before the spot
                                    at + ",2.35,0,1,0,\r\n" +      // waypoint 0
                                    at + ",2.35,0,1,0,\r\n" +      // the same position: none
                                    at + ",2.351,0,1,0,\r\n");     // waypoint 1
        ASSERT_TRUE(Run(track));
        QList<QByteArray> longitudes;
        for (const QByteArray& line : Waypoints(Path("ida.wpt")))
            longitudes.append(line.split(',')[3].trimmed());
        EXPECT_EQ(longitudes, (QList<QByteArray>{"2.35", "2.351"}));

        const QString gpx = Path("ida.gpx");
        WriteBytes(gpx, "<gpx version=\"1.1\"><trk><trkseg>"
                        "<trkpt lat=\"" + before + "\" lon=\"2.35\"/>"
                        "<trkpt lat=\"" + at + "\" lon=\"2.35\"/>"
                        "<trkpt lat=\"" + at + "\" lon=\"2.35\"/>"
                        "<trkpt lat=\"" + at + "\" lon=\"2.351\"/>"
                        "</trkseg></trk></gpx>");
        GenerateGpxWaypoints(gpx, QStringLiteral("1"), Dot);
        EXPECT_EQ(ReadBytes(Path("ida - Waypoints.gpx")).count("<wpt "), 2);
        QFile::remove(Path("ida.wpt"));
        QFile::remove(Path("ida - Waypoints.gpx"));
    }
}

TEST(GreatCircleKm, DistancesOnTheSphereOfOneNauticalMilePerMinute)
{
    auto point = [](double lat, double lon) {
        TTrackPoint p;
        p.Lat = lat;
        p.Lon = lon;
        p.LatRad = M_PI * lat / 180;
        p.LonRad = M_PI * lon / 180;
        return p;
    };
    const double degreeKm = 60 * 1.852 * (3437.74677 / (60 * 180 / M_PI));
    EXPECT_NEAR(GreatCircleKm(point(0, 0), point(0, 1)), degreeKm, 1e-9);
    EXPECT_NEAR(GreatCircleKm(point(0, 179.5), point(0, -179.5)), degreeKm, 1e-9);  // across the antimeridian
    EXPECT_NEAR(GreatCircleKm(point(40, -3), point(41, -3)), degreeKm, 1e-9);
    EXPECT_EQ(GreatCircleKm(point(0, 10), point(0, 10)), 0);
    EXPECT_EQ(GreatCircleKm(point(0, 0), point(std::nan(""), 0)), -1);
    for (const double lat : RepeatedPositionLatitudes)
        EXPECT_EQ(GreatCircleKm(point(lat, 2.35), point(lat, 2.35)), 0) << lat;
}

// --- distances on several threads ------------------------------------------------

// A walk of a logger at a point a second, about 1.4 m apart, where the
// distances are the most sensitive to the precision they are computed in:
// with repeated positions, a jump of kilometres now and then, and no
// function but + and * in it, so that its text is the same wherever it is
// made. Calls `point` with each point's latitude and longitude.
template <typename PointFunction>
void WalkALogger(int points, quint64 walk, PointFunction point)
{
    quint64 state = walk;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    double lat = 42.1234567, lon = -1.7654321;
    for (int i = 0; i < points; ++i) {
        const double chance = next();
        if (chance < 0.001) {
            lat += 0.03;  // a jump of 3 km
        } else if (chance > 0.02) {  // else the position repeats
            lat += (next() - 0.45) * 0.000025;
            lon += (next() - 0.45) * 0.000034;
        }
        point(i, lat, lon);
    }
}

QByteArray Number(double value)
{
    return QByteArray::number(value, 'f', 7);
}

// The same walk as a .plt (with blank lines and new segments), as a GPX of
// tracks and routes, of routes alone, and as a KML of two placemarks; in
// `folder`, named after their kind.
QStringList WriteWalkedTracks(const QString& folder, int points)
{
    QByteArray plt = TrackHeader + QByteArray::number(points) + "\r\n";
    QByteArray gpx = "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    QByteArray routes = "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><rte>\n";
    QByteArray kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString><coordinates>";
    WalkALogger(points, 43, [&](int i, double lat, double lon) {
        plt += Number(lat) + ',' + Number(lon) + (i % 9000 == 0 ? ",1," : ",0,") + QByteArray::number(i % 700) +
               ",45000.5,,\r\n";
        if (i % 7777 == 5)
            plt += "\r\n";
        const QByteArray at = "lat=\"" + Number(lat) + "\" lon=\"" + Number(lon) + "\"";
        // Route points among the track points, which they are not measured
        // with, and which give the waypoints.
        gpx += (i % 5 == 0 ? "<rtept " : "<trkpt ") + at + "/>\n";
        if (i % 11000 == 10999)
            gpx += "</trkseg><trkseg>\n";
        routes += "<rtept " + at + "/>\n";
        if (i % 13000 == 12999)
            routes += "</rte><rte>\n";
        kml += Number(lon) + ',' + Number(lat) + ' ';
        if (i == points / 3)
            kml += "</coordinates></LineString></Placemark><Placemark><LineString><coordinates>";
    });
    gpx += "</trkseg></trk></gpx>\n";
    routes += "</rte></gpx>\n";
    kml += "</coordinates></LineString></Placemark></kml>\n";
    QStringList tracks;
    for (const auto& [name, text] : {std::pair{"walk.plt", plt}, std::pair{"walk.gpx", gpx},
                                     std::pair{"routes.gpx", routes}, std::pair{"line.kml", kml}}) {
        tracks.append(QDir(folder).filePath(QString::fromLatin1(name)));
        WriteBytes(tracks.back(), text);
    }
    return tracks;
}

// The spread of the distances for its lifetime.
class SpreadDistances {
public:
    SpreadDistances(int threads, qsizetype blockPoints)
    {
        DistanceWork work;
        work.Threads = threads;
        work.BlockPoints = blockPoints;
        SetDistanceWork(work);
    }
    ~SpreadDistances() { SetDistanceWork(fBefore); }

private:
    DistanceWork fBefore = CurrentDistanceWork();
};

// The long walk through every format on one thread, on two and on eight, in
// blocks of one point, of a few and of thousands: every file the same, and
// the same as the one thread of before gave.
TEST(DistanceThreads, TheWaypointsAreTheSameOnAnyNumberOfThreadsInBlocksOfAnySize)
{
    QTemporaryDir folder;
    const QStringList tracks = WriteWalkedTracks(folder.path(), 60'000);
    struct Spread {
        int Threads;
        qsizetype BlockPoints;
    };
    const Spread spreads[] = {{1, 1 << 30}, {1, 2048}, {2, 2048}, {8, 2048}, {2, 1}, {8, 3}, {3, 1000}, {0, 2048}};
    QMap<QString, QByteArray> first;
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(testing::Message() << spread.Threads << " threads, blocks of " << spread.BlockPoints);
        const SpreadDistances spreading(spread.Threads, spread.BlockPoints);
        QMap<QString, QByteArray> written;
        for (const QString& track : tracks) {
            FixedAnswers replace(true);
            const RunOutcome outcome = RunWaypointGeneration(track, QStringLiteral("0.5"), replace, Dot);
            ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
            ASSERT_EQ(outcome.Written.size(), 1);
            written.insert(QFileInfo(outcome.Written[0]).fileName(), ReadBytes(outcome.Written[0]));
        }
        if (first.isEmpty())
            first = written;
        ASSERT_EQ(written.keys(), first.keys());
        for (const QString& name : first.keys())
            EXPECT_TRUE(written[name] == first[name]) << name.toStdString();
    }
    // As the program wrote them when the distances were all measured by one
    // thread, the waypoints of one kind numbered on.
    const QMap<QString, QByteArray> digests = {
        {QStringLiteral("walk.wpt"), "edb9a9cb1ba848247794de243e9815d5d332657e7edadc3f037fe8156f462d58"},
        {QStringLiteral("walk - Waypoints.gpx"), "0b68f2e5b5d565e1e7351a9401634f36bdcdd79ca12d8054080e99334f2de61d"},
        {QStringLiteral("routes - Waypoints.gpx"), "57c318e99b3e4b28ed4625498975eb66fe7319ec647324f5c127db31314e7f85"},
        {QStringLiteral("line - Waypoints.gpx"), "57c318e99b3e4b28ed4625498975eb66fe7319ec647324f5c127db31314e7f85"},
    };
    for (const QString& name : first.keys())
        EXPECT_EQ(QCryptographicHash::hash(first[name], QCryptographicHash::Sha256).toHex(), digests.value(name))
            << name.toStdString();
}

// A waypoint at every point of a long track: its file is written a part per
// thread, and is the same on any number of them, from points held as values
// (KML, with times and without) and as their text (GPX).
TEST(DistanceThreads, AFileOfThousandsOfWaypointsIsTheSameOnAnyNumberOfThreads)
{
    QTemporaryDir folder;
    QByteArray gpx = "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    QByteArray line = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString><coordinates>";
    QByteArray timed = "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"
                       "<Placemark><gx:Track>";
    for (int i = 0; i < 9000; ++i) {
        const QByteArray lat = Number(10 + i * 0.006), lon = Number(-3 + (i % 7) * 1e-4), ele = QByteArray::number(i % 900);
        const QByteArray time = "2024-05-0" + QByteArray::number(1 + i / 3600) + "T" +
                                QByteArray::number(10 + i / 60 % 60).rightJustified(2, '0') + ":" +
                                QByteArray::number(i % 60).rightJustified(2, '0') + ":00Z";
        gpx += "<trkpt lat=\"" + lat + "\" lon=\"" + lon + "\"><ele>" + ele + "</ele></trkpt>\n";
        line += lon + ',' + lat + ',' + ele + ' ';
        timed += "<when>" + time + "</when><gx:coord>" + lon + ' ' + lat + ' ' + ele + "</gx:coord>";
    }
    gpx += "</trkseg></trk></gpx>\n";
    line += "</coordinates></LineString></Placemark></kml>\n";
    timed += "</gx:Track></Placemark></kml>\n";
    QStringList tracks;
    for (const auto& [name, text] : {std::pair{"walk.gpx", gpx}, std::pair{"line.kml", line}, std::pair{"timed.kml", timed}}) {
        tracks.append(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        WriteBytes(tracks.back(), text);
    }
    QMap<QString, QByteArray> first;
    for (const int threads : {1, 2, 8, 0}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const SpreadDistances spreading(threads, 2048);
        for (const QString& track : tracks) {
            FixedAnswers replace(true);
            const RunOutcome outcome = RunWaypointGeneration(track, QStringLiteral("0.5"), replace, Dot);
            ASSERT_TRUE(outcome.Succeeded()) << outcome.Message.toStdString();
            ASSERT_EQ(outcome.Count, 9000 - 1);
            const QByteArray written = ReadBytes(outcome.Written[0]);
            const QString name = QFileInfo(outcome.Written[0]).fileName();
            if (!first.contains(name))
                first.insert(name, written);
            EXPECT_TRUE(written == first[name]) << name.toStdString();
        }
    }
    // As the program wrote them when it wrote every waypoint in one thread.
    const QMap<QString, QByteArray> digests = {
        {QStringLiteral("walk - Waypoints.gpx"), "fcb538da15890454ddbce64f41d312db879f763bed2bcdfe3c32955058cdaa48"},
        {QStringLiteral("line - Waypoints.gpx"), "fcb538da15890454ddbce64f41d312db879f763bed2bcdfe3c32955058cdaa48"},
        {QStringLiteral("timed - Waypoints.gpx"), "f1ec9f9d19b009800417a0533f29867242157d8960f2f4a6a8521fee007a7c57"},
    };
    EXPECT_EQ(first.keys(), digests.keys());
    for (const QString& name : first.keys())
        EXPECT_EQ(QCryptographicHash::hash(first[name], QCryptographicHash::Sha256).toHex().toStdString(),
                  digests.value(name).toStdString())
            << name.toStdString();
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
unsigned short X87Control()
{
    unsigned short control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    return control;
}

void SetX87Control(unsigned short control)
{
    asm volatile("fldcw %0" : : "m"(control));
}
#endif

// Segments of 1 to 2 m, where double precision errs by a fraction of a
// percent: measured on the threads started by a thread that computes in
// double precision (as Windows starts its threads), each comes out as in
// extended precision.
TEST(DistanceThreads, TheThreadsComputeInExtendedPrecisionWhateverStartsThem)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    std::vector<std::pair<TTrackPoint, TTrackPoint>> segments;
    WalkALogger(200, 7, [&, before = TTrackPoint()](int i, double lat, double lon) mutable {
        TTrackPoint p;
        p.Lat = lat;
        p.Lon = lon;
        p.LatRad = M_PI * lat / 180;
        p.LonRad = M_PI * lon / 180;
        if (i > 0)
            segments.emplace_back(before, p);
        before = p;
    });
    std::vector<double> extended, inDouble, onThreads(segments.size());
    for (const auto& [a, b] : segments)
        extended.push_back(GreatCircleKm(a, b));
    const unsigned short control = X87Control();
    SetX87Control((control & ~0x300) | 0x200);  // 53-bit mantissas
    for (const auto& [a, b] : segments)
        inDouble.push_back(GreatCircleKm(a, b));
    unsigned short onThread = 0;
    {
        DistanceThreads threads(3);
        std::vector<DistanceThreads::Job> jobs;
        jobs.reserve(segments.size());
        for (size_t i = 0; i < segments.size(); ++i)
            jobs.emplace_back([&, i] {
                onThreads[i] = GreatCircleKm(segments[i].first, segments[i].second);
                if (i == 0)
                    onThread = X87Control();
            });
        for (DistanceThreads::Job& job : jobs)
            threads.Start(job);
        for (DistanceThreads::Job& job : jobs)
            threads.Wait(job);
    }
    SetX87Control(control);
    ASSERT_NE(inDouble, extended);  // else the test tells nothing
    EXPECT_EQ(onThreads, extended);
    EXPECT_EQ(onThread & 0x300, 0x300);
#else
    GTEST_SKIP() << "no x87 unit";
#endif
}

// What a job throws, waiting for it throws; the threads go on with the next.
TEST(DistanceThreads, AJobsFailureIsThrownWhereItIsWaitedFor)
{
    DistanceThreads threads(2);
    DistanceThreads::Job failing([] { throw RunError(QStringLiteral("mal")); });
    int done = 0;
    DistanceThreads::Job counting([&] { ++done; });
    threads.Start(failing);
    threads.Start(counting);
    EXPECT_THROW(threads.Wait(failing), RunError);
    threads.Wait(counting);
    threads.Start(counting);
    threads.Wait(counting);
    EXPECT_EQ(done, 2);
}

}  // namespace

// --- the one door --------------------------------------------------------------

// Every way a run through the door ends, as an outcome, with no box shown:
// what it wrote and how many waypoints, a file kept at the user's choice, a
// file that is not a track (a .plt or a GPX without points), a failure.
TEST_F(Generation, TheDoorGivesEveryEndingAsAnOutcomeAndShowsNoBox)
{
    MessageRecorder messages;
    const QString track = Track("40,-3.5,1,100,45000.25,\r\n40.0027,-3.5,0,100,45000.26,\r\n"
                                "40.0108,-3.5,0,100,45000.29,\r\n");
    const QString wpt = Path("ida.wpt");
    const QString gpx = Path("vacio.gpx");
    WriteBytes(gpx, "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"></gpx>");
    const QString notATrack = Path("nota.plt");
    WriteBytes(notATrack, "no es un track\r\n");
    using R = RunOutcome::Result;
    using K = RunOutcome::Kind;
    struct Case {
        const char* Name;
        QString Track;
        bool Replace;
        R Ended;
        K Severity;
        QString Message;
        QStringList Written;
        qint64 Count;
    } cases[] = {
        {"written", track, true, R::Done, K::Information, QStringLiteral("El fichero de Waypoints ha sido generado."),
         {wpt}, 2},
        {"kept", track, false, R::Kept, K::Warning, QStringLiteral("El fichero de Waypoints no ha sido generado."),
         {}, 0},
        {"replaced", track, true, R::Done, K::Information,
         QStringLiteral("El fichero de Waypoints ha sido generado."), {wpt}, 2},
        {"not a track", notATrack, true, R::Refused, K::Warning,
         QStringLiteral("El fichero indicado no es un track correcto."), {}, 0},
        {"a GPX without points", gpx, true, R::Refused, K::Warning, QString(), {}, 0},
        {"missing", Path("no.plt"), true, R::Failed, K::Error,
         QStringLiteral("No se puede leer el fichero '%1'.").arg(Path("no.plt")), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FixedAnswers answers(c.Replace);
        const RunOutcome outcome = RunWaypointGeneration(c.Track, QStringLiteral("1"), answers, Dot);
        EXPECT_EQ(outcome.Ended, c.Ended);
        EXPECT_EQ(outcome.Severity, c.Severity);
        if (c.Message.isEmpty())
            EXPECT_TRUE(outcome.Message.contains(QStringLiteral("no tiene puntos"))) << outcome.Message.toStdString();
        else
            EXPECT_EQ(outcome.Message, c.Message);
        EXPECT_EQ(outcome.Written, c.Written);
        EXPECT_EQ(outcome.Count, c.Count);
    }
    EXPECT_TRUE(messages.Shown.isEmpty());
}
