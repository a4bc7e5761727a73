// SPDX-License-Identifier: GPL-3.0-or-later
// Both runs on KML and KMZ tracks, through each program's one door: the
// waypoint file and the parts that the same tracks give as GPX, byte for
// byte, and every bad or hostile file refused with its message.
#include "CoreTestSupport.h"
#include "DistanceWorkFromEnvironment.h"
#include "KmlCases.h"

#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

#include <QMap>

namespace {

struct Results {
    QMap<QString, QByteArray> Files;  // what the runs wrote, by name
    qint64 Waypoints = 0, Parts = 0;
};

// Both runs on the track at `path`, replacing what they find.
Results RunBoth(const QString& path, const char* perPart)
{
    FixedAnswers yes(true);
    Results results;
    const RunOutcome generated = RunWaypointGeneration(path, QStringLiteral("1"), yes, Locale(u'.', QStringLiteral(",")));
    EXPECT_TRUE(generated.Succeeded()) << generated.Message.toStdString();
    const RunOutcome divided = RunTrackDivision(path, QString::fromLatin1(perPart), yes);
    EXPECT_TRUE(divided.Succeeded()) << divided.Message.toStdString();
    results.Waypoints = generated.Count;
    results.Parts = divided.Count;
    const QDir folder = QFileInfo(path).dir();
    for (const QString& name : FilesIn(folder.path()))
        if (name != QFileInfo(path).fileName())
            results.Files.insert(name, ReadBytes(folder.filePath(name)));
    return results;
}

TEST(KmlRuns, EachTrackGivesWhatTheSameTrackGivesAsGpx)
{
    for (const kmlcases::Case& c : kmlcases::Cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir kmlFolder, gpxFolder;
        const QString kml = QDir(kmlFolder.path()).filePath(c.Kmz ? "Ida.kmz" : "Ida.kml");
        const QString gpx = QDir(gpxFolder.path()).filePath("Ida.gpx");
        WriteBytes(kml, c.Kml);
        WriteBytes(gpx, c.Gpx);
        EXPECT_FALSE(IsGpxFile(kml));
        EXPECT_EQ(IsKmlFile(kml), !c.Kmz);
        EXPECT_EQ(IsKmzFile(kml), c.Kmz);
        const Results fromKml = RunBoth(kml, c.PointsPerPart);
        const Results fromGpx = RunBoth(gpx, c.PointsPerPart);
        EXPECT_GE(fromGpx.Waypoints, 3);
        EXPECT_GE(fromGpx.Parts, 2);
        EXPECT_EQ(fromKml.Waypoints, fromGpx.Waypoints);
        EXPECT_EQ(fromKml.Parts, fromGpx.Parts);
        EXPECT_EQ(fromKml.Files.keys(), fromGpx.Files.keys());
        for (const QString& name : fromGpx.Files.keys())
            EXPECT_EQ(fromKml.Files.value(name).toStdString(), fromGpx.Files.value(name).toStdString())
                << name.toStdString();
        EXPECT_EQ(ReadBytes(kml), c.Kml);
    }
}

// A KML whose coordinates start on the first line, right after this.
const QByteArray Head = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString><coordinates>";
const QByteArray Tail = "</coordinates></LineString></Placemark></kml>\n";

QString FirstLine(qsizetype column)
{
    return QStringLiteral("la línea 1, columna %1").arg(Head.size() + 1 + column);
}

TEST(KmlRuns, BadAndHostileFilesAreRefusedWithWhatIsWrongAndWhere)
{
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    const QByteArray longLine = [] {
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "-3.123456,40.123456,650.5 ";
        return text;
    }();
    const QByteArray kmz = kmlcases::Zip({{"doc.kml", kmlcases::Kml(kmlcases::Placemark(
                                                          "Ida", kmlcases::LineString(kmlcases::Walk(400, 40, -3))))}});
    QByteArray damaged = kmz;
    for (qsizetype i = 200; i < 260; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    const struct {
        const char* name;
        QByteArray file;
        QString message;
        bool notATrack = false;  // refused as a file that is not a track, not as a failure
        const char* fileName = "Ida.kml";
    } cases[] = {
        {"a placemark of points only",
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>Cima</name>"
         "<Point><coordinates>-3.7,40.4,2000</coordinates></Point></Placemark></Document></kml>",
         refused + "no tiene tracks.", true},
        {"a line without coordinates", Head + " \n " + Tail, refused + "no tiene tracks.", true},
        {"a latitude that is not a number", Head + "\n-3.5,40,1 -3.5,4x,7\n" + Tail,
         refused + "la latitud de la coordenada de la línea 2, columna 11 no es válida ('4x')."},
        {"a longitude out of range", Head + "181,40 " + Tail,
         refused + "la longitud de la coordenada de " + FirstLine(0) + " no es válida ('181')."},
        {"a latitude out of range", Head + "-3.5,40 -3.5,-90.5" + Tail,
         refused + "la latitud de la coordenada de " + FirstLine(8) + " no es válida ('-90.5')."},
        {"a coordinate without latitude", Head + "\n\t-3.5\n" + Tail,
         refused + "a la coordenada de la línea 2, columna 2 le falta la latitud."},
        {"an altitude that is not a number", Head + "-3.5,40,alto" + Tail,
         refused + "la altitud de la coordenada de " + FirstLine(0) + " no es válida ('alto')."},
        {"a coordinate of four numbers", Head + "-3.5,40,1,2" + Tail,
         refused + "la coordenada de " + FirstLine(0) + " no es válida ('-3.5,40,1,2')."},
        {"a bad coordinate after the first block", Head + "\n" + longLine + "-3.5,40,1 -3.5,4O" + Tail,
         refused + QStringLiteral("la latitud de la coordenada de la línea 2, columna %1 no es válida ('4O').")
                       .arg(longLine.size() + 11)},
        {"a gx:coord out of range",
         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
         "<Placemark><gx:Track><when>2023-03-17T06:00:00Z</when><when>2023-03-17T06:00:05Z</when>\n"
         "<gx:coord>-3.5 40 650</gx:coord>  <gx:coord>-3.5 95 651</gx:coord></gx:Track></Placemark></kml>",
         refused + "la latitud de la coordenada de la línea 3, columna 35 no es válida ('95')."},
        {"a KML that is not well-formed", Head + "-3.5,40</coordinates></Placemark></kml>",
         refused + "el XML no está bien formado en " + FirstLine(23) + "."},
        {"a KML cut short", Head + "\n-3.5,40 -3.5,40.1", refused + "se acaba en la línea 2 sin cerrar el documento KML."},
        {"a document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n" +
             Head + "&b;" + Tail,
         refused + "tiene una declaración de tipo de documento (DOCTYPE), que un KML no lleva."},
        {"bytes that are not UTF-8", Head + "-3.5,40 \xff" + Tail,
         refused + "en " + FirstLine(8) + " hay bytes que no son texto UTF-8 válido."},
        {"a KMZ cut short", kmz.first(kmz.size() / 2),
         refused + "es un zip dañado o incompleto, no un KMZ que se pueda leer.", false, "Ida.kmz"},
        {"a KMZ whose KML is damaged", damaged,
         refused + "los datos comprimidos de su KML ('doc.kml') están dañados.", false, "Ida.kmz"},
        {"a KMZ without a KML", kmlcases::Zip({{"images/icono.png", "\x89PNG"}, {"leeme.txt", "hola"}}),
         refused + "es un zip sin ningún fichero KML.", true, "Ida.kmz"},
        {"a KMZ with a KML in a folder only", kmlcases::Zip({{"files/doc.kml", Head + "-3.5,40" + Tail}}),
         refused + "es un zip sin ningún fichero KML.", true, "Ida.kmz"},
        {"a KMZ that is no zip", "<html><body>No encontrado</body></html>",
         "El fichero indicado no es un track correcto.", true, "Ida.kmz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString track = QDir(folder.path()).filePath(c.fileName);
        WriteBytes(track, c.file);
        // Hitovia reads with a filter, on a thread of its own; Partivia
        // without: both say the same.
        FixedAnswers yes(true);
        for (const RunOutcome& outcome :
             {RunWaypointGeneration(track, QStringLiteral("1"), yes), RunTrackDivision(track, QStringLiteral("2"), yes)}) {
            EXPECT_EQ(outcome.Message, c.message);
            EXPECT_EQ(outcome.Ended, c.notATrack ? RunOutcome::Result::Refused : RunOutcome::Result::Failed);
        }
        EXPECT_EQ(FilesIn(folder.path()), QStringList({c.fileName}));
        EXPECT_EQ(ReadBytes(track), c.file);
    }
}

// A KMZ whose KML would inflate to more than 100 times its size is refused
// when its headers say so, before anything is inflated, and when they lie,
// once that much has been inflated: never read on until memory runs out.
TEST(KmlRuns, AZipBombIsRefused)
{
    const QByteArray kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + QByteArray(4 << 20, ' ') +
                           kmlcases::Placemark("Ida", kmlcases::LineString(kmlcases::Walk(5, 40, -3))) +
                           "</Document></kml>";
    const QByteArray honest = kmlcases::Zip({{"doc.kml", kml}});
    ASSERT_LT(honest.size() * 100, kml.size());
    // The same zip whose headers say the KML takes 1000 bytes.
    QByteArray lying = honest;
    const char small[4] = {'\xE8', '\x03', 0, 0};
    ASSERT_TRUE(lying.startsWith("PK\x03\x04"));
    lying.replace(22, 4, small, 4);
    const qsizetype central = lying.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    lying.replace(central + 24, 4, small, 4);

    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: su KML ('doc.kml') ");
    const struct {
        const char* name;
        QByteArray file;
        QString message;
    } cases[] = {
        {"headers that say so", honest, refused + "ocuparía 4 MB descomprimido"},
        {"headers that lie", lying, refused + "ocupa descomprimido más"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString track = QDir(folder.path()).filePath("Ida.kmz");
        WriteBytes(track, c.file);
        FixedAnswers yes(true);
        for (const RunOutcome& outcome :
             {RunWaypointGeneration(track, QStringLiteral("1"), yes), RunTrackDivision(track, QStringLiteral("2"), yes)}) {
            EXPECT_TRUE(outcome.Message.startsWith(c.message)) << outcome.Message.toStdString();
            EXPECT_TRUE(outcome.Message.endsWith(QStringLiteral("(%1 KB: 100 veces el KMZ y nunca más de 1 GB).")
                                                     .arg(c.file.size() * 100 >> 10)))
                << outcome.Message.toStdString();
            EXPECT_EQ(outcome.Ended, RunOutcome::Result::Failed);
        }
        EXPECT_EQ(FilesIn(folder.path()), QStringList({"Ida.kmz"}));
    }
}

}  // namespace
