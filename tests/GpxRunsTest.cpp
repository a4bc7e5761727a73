// SPDX-License-Identifier: GPL-3.0-or-later
// Both runs on GPX tracks: the waypoint file and the parts, byte for byte,
// and the questions and refusals they share with the .plt runs.
#include "CoreTestSupport.h"
#include "DistanceWorkFromEnvironment.h"
#include "RunsAsBoxes.h"
#include "GpxReviewFiles.h"

#include <functional>

namespace {

// The start of a GPX file we write, up to the end of the root's attributes.
QByteArray GpxStart(const QByteArray& creator)
{
    // The root tag is left open so that the caller can close it at once, as the waypoint test
    // does, or first add the namespace declarations carried over from the track, as the parts test
    // does.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gpx version=\"1.1\" creator=\"" + creator +
           "\" xmlns=\"http://www.topografix.com/GPX/1/1\"";
}

// Runs both jobs on tracks written to a folder of the test's own. The output lands beside the
// track under a name built from it, so the tests look for it in the same folder.
class GpxRuns : public ::testing::Test {
protected:
    QString Write(const QByteArray& text, const QString& name = QStringLiteral("Ida.gpx"))
    {
        const QString path = fDir.filePath(name);
        WriteBytes(path, text);
        return path;
    }

    // The result is true even when the user answers no and nothing is written, so a test has to
    // check the messages and the files as well. A refusal does not come back as false: it leaves
    // as a RunError.
    bool Generate(const QString& path, const QString& spacing = QStringLiteral("1"),
                  const LocaleSettings& locale = Locale(u'.', QStringLiteral(",")))
    {
        GenerateGpxWaypoints(path, spacing, locale);
        return true;
    }

    // A track that cannot be loaded throws here before any dividing starts, so no part can have
    // been written by then.
    bool Divide(const QString& path, const QString& per)
    {
        GpxTrack track = LoadGpxTrack(path);
        return DivideTrack(track, per, path);
    }

    // Googletest builds a new fixture for each test, so the folder starts empty and is removed
    // afterwards. The tests that list every file in it rely on that.
    QTemporaryDir fDir;
};

// The second point repeats the first and gives no waypoint. The third is 0.005 × 111.12 = 0.56 km
// from the start, which is written as "Km. 1". The fourth is at 1111.2 km and gives a single
// waypoint, although many spacings of 1 km were passed on the way to it.
TEST_F(GpxRuns, WaypointsKeepTheirPointsTextAndAreNamedAsInTheWptFile)
{
    // Along the equator a degree of longitude is 111.12 km.
    const QString track = Write(
        "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>"
        "<trkpt lat=\"0.000\" lon=\"0.000\"><ele>1</ele></trkpt>"
        "<trkpt lat=\"0.000\" lon=\"0.000\"/>"
        "<trkpt lat=\"0\" lon=\"0.0050\"><time>2023-03-17T06:00:00Z</time></trkpt>"
        "<trkpt lat=\"0\" lon=\"10\"><ele> 12.5 </ele><time>2023-03-17T07:00:00.5+01:00</time></trkpt>"
        "</trkseg></trk></gpx>");
    MessageRecorder messages;
    // The point that groups thousands shows in "Km. 1.111", which is 1111 km. Coordinates and
    // elevations must keep their decimal point whatever the locale.
    ASSERT_TRUE(Generate(track, QStringLiteral("1"), Locale(u',', QStringLiteral("."))));
    // Coordinates and times come out as they were written, with the last zero of 0.0050 and the
    // +01:00 offset, while the blanks around 12.5 go. A point without an elevation gets no ele
    // element, and names count from 0.
    EXPECT_EQ(ReadBytes(fDir.filePath(QStringLiteral("Ida - Waypoints.gpx"))),
              GpxStart("Hitovia") + ">\r\n"
              "  <wpt lat=\"0\" lon=\"0.0050\">\r\n"
              "    <time>2023-03-17T06:00:00Z</time>\r\n"
              "    <name>0</name>\r\n"
              "    <desc>Km. 1</desc>\r\n"
              "  </wpt>\r\n"
              "  <wpt lat=\"0\" lon=\"10\">\r\n"
              "    <ele>12.5</ele>\r\n"
              "    <time>2023-03-17T07:00:00.5+01:00</time>\r\n"
              "    <name>1</name>\r\n"
              "    <desc>Km. 1.111</desc>\r\n"
              "  </wpt>\r\n"
              "</gpx>\r\n");
    EXPECT_EQ(messages.Shown,
              QList<ShownMessage>({{"El fichero de Waypoints ha sido generado.", ApplicationTitle(), mbInformation}}));
}

TEST_F(GpxRuns, WaypointFileQuestionsAndRefusalsAreThoseOfTheWptFile)
{
    // The points are 0.1 degrees of latitude apart, about 11.11 km, hence the "Km. 11" looked for
    // below.
    const QByteArray text = "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"1.1\" lon=\"1\"/></trkseg></trk></gpx>";
    const QString track = Write(text);
    const QString output = fDir.filePath(QStringLiteral("Ida - Waypoints.gpx"));
    WriteBytes(output, "old");
    {
        // Answering no is not an error: the run ends normally, leaves the old file as it was and
        // shows a second message to say so.
        MessageRecorder no(idNo);
        ASSERT_TRUE(Generate(track));
        EXPECT_EQ(ReadBytes(output), "old");
        ASSERT_EQ(no.Shown.size(), 2);
        EXPECT_EQ(no.Shown[0].Text, "El fichero de Waypoints '" + output + "' ya existe.\n¿Deseas sobrescribirlo?");
        EXPECT_EQ(no.Shown[1].Text, QStringLiteral("El fichero de Waypoints no ha sido generado."));
    }
    {
        MessageRecorder yes(idYes);
        ASSERT_TRUE(Generate(track));
        EXPECT_TRUE(ReadBytes(output).contains("<desc>Km. 11</desc>"));
    }
    // A track named as a waypoint file gets a file of its own.
    const QString named = Write(text, QStringLiteral("Ida - Waypoints.gpx"));
    {
        MessageRecorder messages;
        ASSERT_TRUE(Generate(named));
        // This track has the same path as the output above, so it has replaced the waypoint file
        // made there. The suffix must be added again, or the run would write over its own input.
        EXPECT_EQ(ReadBytes(named), text);
        EXPECT_TRUE(QFile::exists(fDir.filePath(QStringLiteral("Ida - Waypoints - Waypoints.gpx"))));
    }
#ifdef Q_OS_UNIX
    // A waypoint file name that is a link to the track is refused.
    QFile::remove(output);
    // QFile::link does not replace an existing file, so the track the previous block left under
    // this name had to be removed first.
    ASSERT_TRUE(QFile::link(track, output));
    MessageRecorder messages;
    try {
        Generate(track);
        ADD_FAILURE() << "wrote through a link to the track";
    } catch (const RunError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se ha generado el fichero de Waypoints: '"))) << e.Message().toStdString();
    }
    // The link leads to the track, so any write through it would show here.
    EXPECT_EQ(ReadBytes(track), text);
#endif
}

TEST_F(GpxRuns, PartsKeepEveryPointAsItStoodAndItsSegmentBreaks)
{
    // Five points at two to a part give points 1 and 2, 3 and 4, and 5. The segment break between
    // 3 and 4 falls inside the second part and has to be kept there, while the change of track
    // falls between parts. The metadata and the loose wpt belong to no part.
    const QString track = Write(
        "<?xml version=\"1.0\"?>\n"
        "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
        "<metadata><name>Salida</name></metadata><wpt lat=\"9\" lon=\"9\"/>\n"
        "<trk><name>Vuelta &lt;1&gt;</name><trkseg>\n"
        "<trkpt lat=\"1\" lon=\"1\"><ele>1</ele></trkpt>\n"
        "<trkpt lat=\"2\" lon=\"2\"/>\n"
        "<trkpt lat=\"3\" lon=\"3\"><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>99</gpxtpx:hr>"
        "</gpxtpx:TrackPointExtension></extensions></trkpt>\n"
        "</trkseg><trkseg>\n<trkpt lat=\"4\" lon=\"4\"/>\n</trkseg></trk>\n"
        "<trk><trkseg><trkpt lat=\"5\" lon=\"5\"/></trkseg></trk>\n"
        "</gpx>\n");
    MessageRecorder messages;
    ASSERT_TRUE(Divide(track, QStringLiteral("2")));
    // Each part declares the track's extra namespace, even those where no point uses the prefix.
    const QByteArray start = GpxStart("Partivia") +
                             " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\r\n";
    // The name goes into the XML as given, so callers pass it already escaped.
    auto part = [&](const QByteArray& name, const QByteArray& segments) {
        return start + "  <trk>\r\n    <name>" + name + "</name>\r\n    <trkseg>\r\n" + segments +
               "    </trkseg>\r\n  </trk>\r\n</gpx>\r\n";
    };
    const QByteArray breakLines = "    </trkseg>\r\n    <trkseg>\r\n";
    EXPECT_EQ(ReadBytes(fDir.filePath("1 - Ida.gpx")),
              part("Vuelta &lt;1&gt; 1", "      <trkpt lat=\"1\" lon=\"1\"><ele>1</ele></trkpt>\r\n"
                                         "      <trkpt lat=\"2\" lon=\"2\"/>\r\n"));
    EXPECT_EQ(ReadBytes(fDir.filePath("2 - Ida.gpx")),
              part("Vuelta &lt;1&gt; 2",
                   "      <trkpt lat=\"3\" lon=\"3\"><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>99</gpxtpx:hr>"
                   "</gpxtpx:TrackPointExtension></extensions></trkpt>\r\n" +
                       breakLines + "      <trkpt lat=\"4\" lon=\"4\"/>\r\n"));
    // A track without a name lends the file's.
    EXPECT_EQ(ReadBytes(fDir.filePath("3 - Ida.gpx")), part("Ida 3", "      <trkpt lat=\"5\" lon=\"5\"/>\r\n"));
    EXPECT_EQ(FilesIn(fDir.path()), QStringList({"1 - Ida.gpx", "2 - Ida.gpx", "3 - Ida.gpx", "Ida.gpx"}));
    ASSERT_EQ(messages.Shown.size(), 1);
    // The message shows the path in lower case, so the temporary folder's name has to be lowered
    // too.
    EXPECT_TRUE(messages.Shown[0].Text.startsWith("El track <" + track.toLower() + "> se dividirá en 3 partes"));
}

// A GPX 1.0 track, here under a name that does not say GPX: its parts are
// .gpx files all the same.
TEST_F(GpxRuns, AGpx10TrackGivesGpx10PartsThatKeepItsOwnElements)
{
    const QString track = Write("<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>"
                                "<trkpt lat=\"1\" lon=\"1\"><course>90</course><speed>1.5</speed></trkpt>"
                                "</trkseg></trk></gpx>",
                                QStringLiteral("Ida.xml"));
    MessageRecorder messages;
    // One point is fewer than 250, so there is a single part, and it is numbered all the same.
    ASSERT_TRUE(Divide(track, QStringLiteral("250")));
    EXPECT_EQ(FilesIn(fDir.path()), QStringList({"1 - Ida.gpx", "Ida.xml"}));
    const QByteArray part = ReadBytes(fDir.filePath("1 - Ida.gpx"));
    // The part follows the version of its source: GPX 1.1 has no course or speed in a trkpt.
    EXPECT_TRUE(part.contains("<gpx version=\"1.0\" creator=\"Partivia\" xmlns=\"http://www.topografix.com/GPX/1/0\">"));
    EXPECT_TRUE(part.contains("<trkpt lat=\"1\" lon=\"1\"><course>90</course><speed>1.5</speed></trkpt>"));
}

TEST_F(GpxRuns, FilesAsTheyComeAreReadAndTheirPartsKeepWhatTheyHold)
{
    for (const review::Case& c : review::Cases()) {
        SCOPED_TRACE(c.Name);
        // A folder for each case keeps the parts of one from being counted in the next.
        QTemporaryDir dir;
        const QString track = QDir(dir.path()).filePath(QStringLiteral("Ida.gpx"));
        WriteBytes(track, c.Source);
        MessageRecorder messages;
        ASSERT_TRUE(IsGpxFile(track));
        // A refused case is reported and the loop goes on to the next, whereas a failed ASSERT
        // ends the whole test.
        try {
            GpxTrack read = LoadGpxTrack(track);
            ASSERT_TRUE(DivideTrack(read, QString::fromLatin1(c.PointsPerPart), track));
        } catch (const RunError& e) {
            ADD_FAILURE() << e.Message().toStdString();
            continue;
        }
        for (qsizetype part = 0; part < c.Parts.size(); ++part)
            EXPECT_EQ(ReadBytes(QDir(dir.path()).filePath(QStringLiteral("%1 - Ida.gpx").arg(part + 1))).toStdString(),
                      c.Parts[part].toStdString())
                << "part " << part + 1;
        // The one added is the track itself. The count catches a part too many, which the loop
        // above would not look at.
        EXPECT_EQ(FilesIn(dir.path()).size(), c.Parts.size() + 1);
    }
}

// A coordinate with an exponent, which GPX allows in no file, is written out
// in the waypoint file.
TEST_F(GpxRuns, WaypointCoordinatesAreDecimals)
{
    // The second point is 40.3, -3.5 and the third 40.31, -3.5. Each step is 0.01 degrees, about
    // 1.11 km, so with a spacing of 1 km both become waypoints. The start gives none, so the 40.31
    // found below comes from 4031e-2.
    const QString track = Write("<gpx><trk><trkseg><trkpt lat=\"40.31\" lon=\"-3.5\"/>"
                                "<trkpt lat=\"4.03e1\" lon=\"-35E-1\"/><trkpt lat=\"4031e-2\" lon=\"-3.5\"/>"
                                "</trkseg></trk></gpx>");
    MessageRecorder messages;
    ASSERT_TRUE(Generate(track));
    const QByteArray waypoints = ReadBytes(fDir.filePath(QStringLiteral("Ida - Waypoints.gpx")));
    EXPECT_TRUE(waypoints.contains("<wpt lat=\"40.3\" lon=\"-3.5\">")) << waypoints.toStdString();
    EXPECT_TRUE(waypoints.contains("<wpt lat=\"40.31\" lon=\"-3.5\">")) << waypoints.toStdString();
}

TEST_F(GpxRuns, AFileWithoutPointsIsNotATrackAndNothingIsWritten)
{
    const QString track = Write("<gpx><wpt lat=\"1\" lon=\"1\"/><trk><name>vacío</name></trk></gpx>");
    MessageRecorder messages;
    // Each lambda has a type of its own, so both are wrapped in std::function to share one list.
    for (const auto& run : {std::function<bool()>([&] { return Generate(track); }),
                            std::function<bool()>([&] { return Divide(track, QStringLiteral("250")); })}) {
        try {
            run();
            ADD_FAILURE() << "a file without points was taken";
        } catch (const RunError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("El fichero indicado no es un track correcto: "
                                                  "no tiene puntos de track ni de ruta."));
        }
    }
    // The refusal must come before any question is asked or any file is created.
    EXPECT_TRUE(messages.Shown.isEmpty());
    EXPECT_EQ(FilesIn(fDir.path()), QStringList({"Ida.gpx"}));
}

}  // namespace
