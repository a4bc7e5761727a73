// SPDX-License-Identifier: GPL-3.0-or-later
// Both runs on KML and KMZ tracks, through each program's one door: the
// waypoint file and the parts that the same tracks give as GPX, byte for
// byte, and every bad or hostile file refused with its message.
#include "DistanceWorkFromEnvironment.h"
#include "KmlCases.h"
#include "RunsTestSupport.h"

#include "formats/KmlFile.h"
#include "formats/XmlNamespaces.h"
#include <QProcess>
#include <QStandardPaths>

namespace {

// GPX 1.1's schema for what the runs write from a KML: the waypoints and
// the tracks, with GPX's own types for coordinates, altitudes and times.
const QByteArray Gpx11Schema = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns="http://www.topografix.com/GPX/1/1"
            targetNamespace="http://www.topografix.com/GPX/1/1" elementFormDefault="qualified">
  <xsd:element name="gpx" type="gpxType"/>
  <xsd:complexType name="gpxType">
    <xsd:sequence>
      <xsd:element name="wpt" type="wptType" minOccurs="0" maxOccurs="unbounded"/>
      <xsd:element name="trk" type="trkType" minOccurs="0" maxOccurs="unbounded"/>
    </xsd:sequence>
    <xsd:attribute name="version" type="xsd:string" use="required" fixed="1.1"/>
    <xsd:attribute name="creator" type="xsd:string" use="required"/>
  </xsd:complexType>
  <xsd:complexType name="trkType">
    <xsd:sequence>
      <xsd:element name="name" type="xsd:string" minOccurs="0"/>
      <xsd:element name="trkseg" type="trksegType" minOccurs="0" maxOccurs="unbounded"/>
    </xsd:sequence>
  </xsd:complexType>
  <xsd:complexType name="trksegType">
    <xsd:sequence>
      <xsd:element name="trkpt" type="wptType" minOccurs="0" maxOccurs="unbounded"/>
    </xsd:sequence>
  </xsd:complexType>
  <xsd:complexType name="wptType">
    <xsd:sequence>
      <xsd:element name="ele" type="xsd:decimal" minOccurs="0"/>
      <xsd:element name="time" type="xsd:dateTime" minOccurs="0"/>
      <xsd:element name="name" type="xsd:string" minOccurs="0"/>
      <xsd:element name="desc" type="xsd:string" minOccurs="0"/>
    </xsd:sequence>
    <xsd:attribute name="lat" type="latitudeType" use="required"/>
    <xsd:attribute name="lon" type="longitudeType" use="required"/>
  </xsd:complexType>
  <xsd:simpleType name="latitudeType">
    <xsd:restriction base="xsd:decimal">
      <xsd:minInclusive value="-90.0"/>
      <xsd:maxInclusive value="90.0"/>
    </xsd:restriction>
  </xsd:simpleType>
  <xsd:simpleType name="longitudeType">
    <xsd:restriction base="xsd:decimal">
      <xsd:minInclusive value="-180.0"/>
      <xsd:maxExclusive value="180.0"/>
    </xsd:restriction>
  </xsd:simpleType>
</xsd:schema>
)";

// Whether xmllint finds the GPX file at `path` valid against that schema;
// true without xmllint.
void ExpectValidGpx11(const QString& path)
{
    // Where xmllint is not installed this returns before any assertion, so the runs are still
    // compared byte for byte and only the check against the schema is dropped.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        return;
    // xmllint takes the schema as a path, so the text goes into a folder of its own, away from the
    // tracks and what the runs write. The folder is deleted with this variable, which must
    // therefore outlive the process.
    QTemporaryDir folder;
    const QString schema = QDir(folder.path()).filePath("gpx.xsd");
    WriteBytes(schema, Gpx11Schema);
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {"--noout", "--schema", schema, path});
    // The wait is in milliseconds, and it also fails when the program could not be started. An
    // ASSERT leaves just this function: the calling test goes on, marked as failed. The exit code
    // below means something only once the process has ended.
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << path.toStdString() << ": " << xmllint.readAllStandardError().toStdString();
}

// Each case is written twice, as KML or KMZ and as the equivalent GPX, and both go through the
// same two runs with the same points per part. The GPX result is the reference, so a difference
// points at the reading of the KML and not at the dividing or the writing.
TEST(KmlRuns, EachTrackGivesWhatTheSameTrackGivesAsGpx)
{
    for (const kmlcases::Case& c : kmlcases::Cases()) {
        SCOPED_TRACE(c.Name);
        // Two folders let both tracks be called Ida. The base name goes into the names of the
        // written files, such as "1 - Ida.gpx", so other names would make equal results look
        // different.
        QTemporaryDir kmlFolder, gpxFolder;
        const QString kml = QDir(kmlFolder.path()).filePath(c.Kmz ? "Ida.kmz" : "Ida.kml");
        const QString gpx = QDir(gpxFolder.path()).filePath("Ida.gpx");
        WriteBytes(kml, c.Kml);
        WriteBytes(gpx, c.Gpx);
        EXPECT_FALSE(IsGpxFile(kml));
        // The KML and KMZ checks must exclude each other: a KMZ is not a KML file even though it
        // holds one. The sniffed format has to agree with them.
        EXPECT_EQ(IsKmlFile(kml), !c.Kmz);
        EXPECT_EQ(IsKmzFile(kml), c.Kmz);
        EXPECT_EQ(SniffTrackFormat(kml), c.Kmz ? TrackFormat::Kmz : TrackFormat::Kml);
        const RunResults fromKml = RunBoth(kml, c.PointsPerPart, ExpectValidGpx11);
        const RunResults fromGpx = RunBoth(gpx, c.PointsPerPart, ExpectValidGpx11);
        ExpectSameRuns(fromKml, fromGpx);
        // The runs write beside the track, so this makes sure that the track itself still has the
        // bytes it was given.
        EXPECT_EQ(ReadBytes(kml), c.Kml);
    }
}

// A KML whose coordinates start on the first line, right after this.
const QByteArray Head = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark><LineString><coordinates>";
// The first 14 characters are the closing coordinates tag. The test of overlong tokens cuts there
// to put a comment between that tag and the end of the LineString, so a change to this text must
// keep that length.
const QByteArray Tail = "</coordinates></LineString></Placemark></kml>\n";

// Gives the place, as the messages word it, of an offset from 0 into the text that follows Head.
// Columns count from 1, hence the + 1: Head has 80 characters, so FirstLine(0) is column 81 and
// FirstLine(8) is column 89. It holds only while Head is plain ASCII without a line break, and for
// text before the first line break after it.
QString FirstLine(qsizetype column)
{
    return QStringLiteral("la línea 1, columna %1").arg(Head.size() + 1 + column);
}

// Each file goes to both runs, which must give the exact message, with its place. For a bad number
// the place is where its whole tuple starts, not the number: in "-3.5,40,1 -3.5,4x,7" the first
// tuple and its space take 10 characters, so the bad latitude 4x is reported at column 11. For
// gx:coord and coord elements it is where the opening tag starts.
TEST(KmlRuns, BadAndHostileFilesAreRefusedWithWhatIsWrongAndWhere)
{
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    // Each tuple with its space takes 26 bytes, so this is one line of 520000 bytes. The bad tuple
    // after it comes far into the file, and its column must still be counted from the start of the
    // line: 520000 + 10 for the plain tuple before it + 1.
    const QByteArray longLine = [] {
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += "-3.123456,40.123456,650.5 ";
        return text;
    }();
    // A sound KMZ of 400 points, the base of two bad ones: its first half is the KMZ cut short,
    // and a copy with changed bytes is the damaged one.
    const QByteArray kmz = kmlcases::Zip({{"doc.kml", kmlcases::Kml(kmlcases::Placemark(
                                                          "Ida", kmlcases::LineString(kmlcases::Walk(400, 40, -3))))}});
    // QByteArray shares its data until one copy is written to, so changing this one leaves kmz
    // whole for the case that cuts it short.
    QByteArray damaged = kmz;
    // The 60 bytes lie past the entry's header and name, in the compressed data, so the zip's
    // structure still reads well and the failure comes from inflating. XOR with a value other than
    // zero changes each byte for sure, which writing a fixed value would not.
    for (qsizetype i = 200; i < 260; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    // The two defaults fit a KML that is a track but a bad one. Rows that set notATrack are files
    // with no track to read, such as a lone Point, a zip without a KML or an HTML page. Rows that
    // set a KMZ name also give the flag, since it stands before the name in the struct.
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
        {"a KMZ with KMLs in folders only",
         kmlcases::Zip({{"files/doc.kml", Head + "-3.5,40" + Tail}, {"otros/vuelta.kml", Head + "-3.5,40" + Tail}}),
         refused + "es un KMZ sin KML en su raíz, donde se busca doc.kml o el primer .kml, y sus 2 KML en carpetas "
                   "('files/doc.kml'...) no dicen cuál es el principal.",
         true, "Ida.kmz"},
        {"a KMZ that is no zip", "<html><body>No encontrado</body></html>",
         refused + "es un documento XML de otro tipo, no un GPX ni un KML (su elemento raíz es 'html').", true,
         "Ida.kmz"},
        {"an altitude too high to be one", Head + "-3.5,40,1e308" + Tail,
         refused + "la altitud de la coordenada de " + FirstLine(0) + " no es válida ('1e308')."},
        {"an altitude too small to be a number", Head + "-3.5,40,1 -3.5,40,1e-400" + Tail,
         refused + "la altitud de la coordenada de " + FirstLine(10) + " no es válida ('1e-400')."},
        {"an altitude a little too high", Head + "-3.5,40,1000000.5" + Tail,
         refused + "la altitud de la coordenada de " + FirstLine(0) + " no es válida ('1000000.5')."},
        {"a KML whose root is in another namespace", "<kml xmlns=\"http://example.com/kml\"><Placemark/></kml>",
         refused + "no es un documento KML: su elemento kml es del espacio de nombres 'http://example.com/kml', que "
                   "no es el de KML.",
         true},
        {"a KML 2.3 track whose coord is not a position",
         "<kml xmlns=\"http://www.opengis.net/kml/2.3\"><Placemark><Track><when>2020</when><coord/>\n"
         "<coord>-3.5 40 1</coord><coord>-3.5 x 1</coord></Track></Placemark></kml>",
         refused + "la latitud de la coordenada de la línea 2, columna 25 no es válida ('x')."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString track = QDir(folder.path()).filePath(c.fileName);
        WriteBytes(track, c.file);
        ExpectBothRefuse(track, c.message, c.notATrack);
        // A refusal must leave nothing behind: the folder holds the track alone, with no
        // half-written waypoints or parts, and the track's bytes are as they were.
        EXPECT_EQ(FilesIn(folder.path()), QStringList({c.fileName}));
        EXPECT_EQ(ReadBytes(track), c.file);
    }
}

// The points of a track read without a filter, and with one that keeps every
// point (the reading of Hitovia, whose points wait for their answers), as
// their trkpt texts; or the message of the failure, the same for both.
QStringList ReadPoints(const QString& path)
{
    // Indexed by the bool of the loop: 0 is the reading without a filter, 1 the one with it.
    QStringList read[2];
    for (const bool filtered : {false, true}) {
        try {
            // Both branches are spelled as GpxPointFilter because a lambda and an empty filter
            // have no common type for the conditional. The empty one asks for the reading without
            // a filter.
            const GpxTrack track = LoadKmlTrack(path, filtered ? GpxPointFilter([](bool, const GpxTrack::Position&) {
                return true;
            })
                                                               : GpxPointFilter());
            for (qsizetype i = 0; i < track.Count(); ++i)
                read[filtered].append(QString::fromUtf8(track.Points.Point(i)));
        } catch (const RunError& e) {
            // A failure replaces the list with its message as the one element, so callers compare
            // points and refusals in the same way.
            read[filtered] = {e.Message()};
        }
    }
    // The two readings are checked against each other here, so each caller tests both and needs to
    // look at just one. The expectation does not stop the test, and the filtered reading is what
    // the caller then gets.
    EXPECT_EQ(read[0], read[1]);
    return read[1];
}

// Every form a number may take in a tuple, the plain ones read quickly and
// the others by the general parser: each point as its texts stand (an
// exponent written out), each refusal where it stands, between plain tuples
// on the first line and after a line longer than a block.
TEST(KmlRuns, EveryFormOfANumberIsReadOrRefusedWhereItStands)
{
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    // Builds the trkpt text expected for a point. Latitude comes first here, while a KML tuple
    // starts with the longitude, so "-3.5,40,1e3" is point("40", "-3.5", "1000"). Without an
    // altitude the element closes itself.
    auto point = [](const char* lat, const char* lon, const char* ele = nullptr) {
        const QString at = QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"").arg(QLatin1String(lat), QLatin1String(lon));
        return ele ? at + QStringLiteral("><ele>%1</ele></trkpt>").arg(QLatin1String(ele)) : at + "/>";
    };
    // Texts are kept, not rewritten from the parsed number: "007.50", "+5" and "-0" stay as they
    // are, and only exponents are written out. That is why 180.00000000000000001 passes with all
    // its digits: the nearest double is 180, still in range. Altitudes may reach 1000000 either
    // way, both ends included. One comma after the latitude means no altitude, but two are
    // refused.
    const struct {
        const char* tuple;
        QString point;  // or the message, its place left to %1
    } cases[] = {
        {"-3.5,40,1e3", point("40", "-3.5", "1000")},
        {"-3.5,4e1,5E-1", point("40", "-3.5", "0.5")},
        {"1E2,40", point("40", "100")},
        {"+5,40", point("40", "+5")},
        {".5,40", point("40", ".5")},
        {"-.5,40", point("40", "-.5")},
        {"5.,40.", point("40.", "5.")},
        {"-0,-0.0", point("-0.0", "-0")},
        {"007.50,040", point("040", "007.50")},
        {"-3.5,40,", point("40", "-3.5")},
        {"-3.12345678901234567890123,40", point("40", "-3.12345678901234567890123")},
        {"179.99999999999999999999,40", point("40", "179.99999999999999999999")},
        {"180.00000000000000001,40", point("40", "180.00000000000000001")},
        {"-3.5,-90.0000000000000000001", point("-90.0000000000000000001", "-3.5")},
        {"0.000000000000000000001,40", point("40", "0.000000000000000000001")},
        {"-3.5,40,123456.78901234567", point("40", "-3.5", "123456.78901234567")},
        {"-3.5,40,0.1234567890123456789", point("40", "-3.5", "0.1234567890123456789")},
        {"-3.5,40,1000000", point("40", "-3.5", "1000000")},
        {"-3.5,40,-1000000.0", point("40", "-3.5", "-1000000.0")},
        {"nan,40", refused + "la longitud de la coordenada de %1 no es válida ('nan')."},
        {"inf,40", refused + "la longitud de la coordenada de %1 no es válida ('inf')."},
        {"-3.5,-inf", refused + "la latitud de la coordenada de %1 no es válida ('-inf')."},
        {"1e-400,40", refused + "la longitud de la coordenada de %1 no es válida ('1e-400')."},
        {"12345678901234567890,40", refused + "la longitud de la coordenada de %1 no es válida ('12345678901234567890')."},
        {"1234567890123456789,40", refused + "la longitud de la coordenada de %1 no es válida ('1234567890123456789')."},
        {"-3.5,40,9007199254740993",
         refused + "la altitud de la coordenada de %1 no es válida ('9007199254740993')."},
        {"-3.5,40,,", refused + "la coordenada de %1 no es válida ('-3.5,40,,')."},
        {"-3.5,,40", refused + "a la coordenada de %1 le falta la latitud."},
        {"--3.5,40", refused + "la longitud de la coordenada de %1 no es válida ('--3.5')."},
        {"3.5.1,40", refused + "la longitud de la coordenada de %1 no es válida ('3.5.1')."},
        {"0x1,40", refused + "la longitud de la coordenada de %1 no es válida ('0x1')."},
        {"-3.5,40,-", refused + "la altitud de la coordenada de %1 no es válida ('-')."},
        {"\xd9\xa1,40", refused + QStringLiteral("la longitud de la coordenada de %1 no es válida ('\u0661').")},
    };
    // Whole tuples of 26 bytes are added until the line passes 300 KB (307200 bytes), which gives
    // 11816 tuples and 307216 bytes.
    QByteArray longLine;
    while (longLine.size() <= 300 << 10)
        longLine += "-3.123456,40.123456,650.5 ";
    for (const auto& c : cases) {
        // Each form is read near the start of the file and again after the long line, since a
        // number may meet other code, or the end of a block, further in. Plain tuples on both
        // sides show that the odd one neither swallows nor loses its neighbours.
        for (const bool afterABlock : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.tuple << (afterABlock ? " after a block" : ""));
            QTemporaryDir folder;
            const QString track = QDir(folder.path()).filePath("Ida.kml");
            const QByteArray before = afterABlock ? "\n" + longLine : QByteArray();
            WriteBytes(track, Head + before + "1,2 " + c.tuple + " 3,4" + Tail);
            const QStringList read = ReadPoints(track);
            // A row expects a refusal when its text starts with the common prefix; the other rows
            // hold the text of a point.
            if (!c.point.startsWith(refused)) {
                // Three tuples are written around the form under test, plus one for each space in
                // the long line. This is an ASSERT because the last three points are picked out by
                // counting back from the end.
                ASSERT_EQ(read.size(), 3 + (afterABlock ? longLine.count(' ') : 0));
                EXPECT_EQ(read.mid(read.size() - 3),
                          QStringList({point("2", "1"), c.point, point("4", "3")}));
                continue;
            }
            // "1,2 " takes 4 characters, so the tuple is at offset 4 of the first line, or at
            // column longLine.size() + 5 of the second: 307216 + 5 = 307221.
            const QString place = afterABlock ? QStringLiteral("la línea 2, columna %1").arg(longLine.size() + 5)
                                              : FirstLine(4);
            // The list must be the message alone: the good point before the bad tuple does not
            // come back as a partial track.
            EXPECT_EQ(read, QStringList({c.point.arg(place)}));
        }
    }
}

// A filter's points are the points read, their texts as they stand, where
// plain tuples and others alternate, pieces of text and blocks end inside
// tuples, and placemarks start and end.
TEST(KmlRuns, AFilterIsAskedAboutEveryPointAndKeepsItsTexts)
{
    QByteArray coordinates;
    const char* odd[] = {"1e-3", "+2.5", ".25", "7.", "0.12345678901234567890"};
    // Every seventh longitude, from the fourth on, is an odd form. As 7 and 5 share no factor, all
    // five forms take their turn: i = 3 gives "7.", i = 10 gives "1e-3". Every third tuple has no
    // altitude, and now and then a line break and a tab replace the space, so tuple lengths vary
    // and do not fall in step with the blocks.
    for (int i = 0; coordinates.size() < (1600 << 10); ++i) {
        const QByteArray lon = i % 7 == 3 ? QByteArray(odd[i % 5]) : QByteArray::number(-3 - i * 1e-6, 'f', 6);
        coordinates += lon + "," + QByteArray::number(40 + i * 1e-6, 'f', 6) + (i % 3 ? ",650.5" : "") +
                       (i % 101 == 0 ? "\n\t" : " ");
    }
    // Cuts at the last space at or before the given position and keeps that space, so the text
    // ends with a whole tuple. A plain cut could leave half a number, which would be read as
    // another point or refused.
    auto firstTuples = [&](qsizetype bytes) { return coordinates.first(coordinates.lastIndexOf(' ', bytes) + 1); };
    // Three lines in two placemarks, so the reading crosses from one line to the next and from one
    // placemark to the next. The comment inside the last coordinates stands before its first
    // tuple, where the text must still be read as coordinates.
    const QByteArray kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                           "<Placemark><name>Ida</name><LineString><coordinates>" + coordinates +
                           "</coordinates></LineString></Placemark><Placemark><name>Vuelta</name>"
                           "<MultiGeometry><LineString><coordinates>" + firstTuples(50000) +
                           "</coordinates></LineString><LineString><coordinates><!-- dos -->" +
                           firstTuples(90001) + "</coordinates></LineString></MultiGeometry></Placemark>"
                           "</Document></kml>\n";
    QTemporaryDir folder;
    const QString track = QDir(folder.path()).filePath("Ida.kml");
    WriteBytes(track, kml);
    const GpxTrack all = LoadKmlTrack(track);
    // Guards the test itself: with fewer than 65537 points the track would be too short to stand
    // for a long one.
    ASSERT_GT(all.Count(), 4 * 16384);
    qsizetype asked = 0;
    const GpxTrack kept = LoadKmlTrack(track, GpxPointFilter([&](bool, const GpxTrack::Position&) {
        // The counter both picks and counts: points 1, 4, 7 and so on are dropped, whatever their
        // position. The comparison below relies on the filter being asked in file order, once for
        // each point.
        return asked++ % 3 != 1;
    }));
    EXPECT_EQ(asked, all.Count());
    // i walks all the points and k only the kept ones, so k moves on just where the filter said
    // yes: kept 0, 1, 2, 3 must be points 0, 2, 3, 5. The final check on k finds any extra points
    // at the end.
    qsizetype k = 0;
    for (qsizetype i = 0; i < all.Count(); ++i) {
        if (i % 3 != 1) {
            ASSERT_EQ(kept.Points.Point(k++), all.Points.Point(i)) << i;
        }
    }
    EXPECT_EQ(k, kept.Count());
}

// What goes wrong before the root element is said as what goes wrong after
// it, with where, by the reader of the format that the file's start names:
// the GPX reader for XML of no track format.
TEST(KmlRuns, FailuresBeforeTheRootAreSaidAsThoseAfterIt)
{
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    const QByteArray gpx = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/>"
                           "</trkseg></trk></gpx>";
    // In "<!-- a -- b -->" the double hyphen takes columns 8 and 9, and the place given is column
    // 10, just after it. The byte that is not UTF-8 follows the 5 characters of "<!-- ", so it is
    // at column 6. In the bad declaration, column 54 is the accented letter of the standalone
    // value.
    const struct {
        const char* name;
        QByteArray file;
        QString message;
        bool notATrack = false;
    } cases[] = {
        {"a KML after a bad comment", "<?xml version=\"1.0\"?>\n<!-- a -- b -->\n" + Head + "-3.5,40" + Tail,
         refused + "el XML no está bien formado en la línea 2, columna 10."},
        {"a GPX after a bad comment", "<!-- a -- b -->\n" + gpx,
         refused + "el XML no está bien formado en la línea 1, columna 10."},
        {"a KML after a byte that is not UTF-8", "<!-- \xff -->" + Head + "-3.5,40" + Tail,
         refused + "en la línea 1, columna 6 hay bytes que no son texto UTF-8 válido."},
        {"a GPX after a byte that is not UTF-8", "<!-- \xff -->" + gpx,
         refused + "en la línea 1, columna 6 hay bytes que no son texto UTF-8 válido."},
        {"a KML in an encoding that cannot be read", "<?xml version=\"1.0\" encoding=\"x-nada\"?>" + Head + Tail,
         refused + "su codificación ('x-nada') no se puede leer."},
        {"a GPX in an encoding that cannot be read", "<?xml version=\"1.0\" encoding=\"x-nada\"?>" + gpx,
         refused + "su codificación ('x-nada') no se puede leer."},
        {"a bad declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"quizá\"?>\n" + gpx,
         refused + "el XML no está bien formado en la línea 1, columna 54."},
        {"a GPX root in another namespace", "<gpx xmlns=\"http://example.com/gpx\"/>",
         refused + "no es un documento GPX: su elemento gpx es del espacio de nombres 'http://example.com/gpx', que "
                   "no es el de GPX.",
         true},
        {"XML of another kind", "<?xml version=\"1.0\"?>\n<h:html xmlns:h=\"http://www.w3.org/1999/xhtml\"/>",
         refused + "es un documento XML de otro tipo, no un GPX ni un KML (su elemento raíz es 'html', del espacio "
                   "de nombres 'http://www.w3.org/1999/xhtml').",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // The KML rows are called Ida.gpx too, so the message has to follow from the content and
        // not from the extension.
        const QString track = QDir(folder.path()).filePath("Ida.gpx");
        WriteBytes(track, c.file);
        ExpectBothRefuse(track, c.message, c.notATrack);
        EXPECT_EQ(FilesIn(folder.path()), QStringList({"Ida.gpx"}));
    }
}

// A token longer than any track's is refused where it starts, read once
// (the parser would read it again with each block it is handed): a name, a
// tag or a comment, at the start or deep inside. Letters with no markup are
// no XML: as before, not a track.
TEST(KmlRuns, ATokenLongerThanAnyTracksIsRefusedWhereItStarts)
{
    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: ");
    const QString tooLong = QStringLiteral("empieza una etiqueta, un comentario o un nombre que sigue sin cerrar "
                                           "después de 8 MB, más de lo que lleva ningún track.");
    // 12 MB, well over the 8 MB that the message names, so the limit is passed wherever in the
    // file the token starts.
    const QByteArray letters(12 << 20, 'a');
    // The place is where the markup opens, not where the limit is reached. For the long attribute
    // that is its trkpt tag: the trk and trkseg tags before it take 13 characters, so column 14.
    // The letters alone open no markup, so they get the plain message without a reason.
    const struct {
        const char* name;
        QByteArray file;
        QString message;
        bool notATrack = false;
    } cases[] = {
        {"one long name", "<" + letters, refused + "en la línea 1, columna 1 " + tooLong},
        {"a long comment in a KML", Head + "-3.5,40" + Tail.first(14) + "\n  <!--" + letters + "-->" + Tail.sliced(14),
         refused + "en la línea 2, columna 3 " + tooLong},
        {"a long attribute in a GPX",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg><trkpt lat=\"1\" lon=\"2\" x=\"" + letters +
             "\"/></trkseg></trk></gpx>",
         refused + "en la línea 2, columna 14 " + tooLong},
        {"a long comment in a TCX",
         "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n  <!--" +
             letters + "--></TrainingCenterDatabase>",
         refused + "en la línea 2, columna 3 " + tooLong},
        {"letters without markup", letters, QStringLiteral("El fichero indicado no es un track correcto."), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString track = QDir(folder.path()).filePath("Ida.kml");
        WriteBytes(track, c.file);
        ExpectBothRefuse(track, c.message, c.notATrack);
    }
}

// The longest token is the same wherever the file's blocks fall: one byte
// longer than LongestXmlToken is read, two bytes longer refused.
TEST(KmlRuns, TheLongestTokenIsTheSameWhereverItStarts)
{
    const QByteArray trk = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>";
    const QByteArray point = "<trkpt lat=\"1\" lon=\"2\"/><trkpt lat=\"1.5\" lon=\"2\"/></trkseg></trk></gpx>";
    // Spaces before the comment move its start, so that it meets the ends of the blocks at
    // different points. The outcome must depend on the comment's length alone.
    for (const qsizetype before : {qsizetype(0), qsizetype(1000), qsizetype(300001)}) {
        for (const qint64 over : {1, 2}) {
            SCOPED_TRACE(testing::Message() << before << " bytes before, " << over << " over");
            // A comment of LongestXmlToken + over bytes.
            const QByteArray comment = "<!--" + QByteArray(gpx::LongestXmlToken + over - 7, 'c') + "-->";
            QTemporaryDir folder;
            const QString track = QDir(folder.path()).filePath("Ida.gpx");
            WriteBytes(track, trk + QByteArray(before, ' ') + comment + point);
            FixedAnswers yes(true);
            const RunOutcome outcome = RunTrackDivision(track, QStringLiteral("1"), yes);
            // The division must succeed for one byte over and fail for two, so a limit moved by a
            // single byte either way is noticed.
            EXPECT_EQ(outcome.Succeeded(), over == 1) << outcome.Message.toStdString();
        }
    }
}

// A name of any length costs at most LongestTrackName characters, in the
// track read and in each part: KML and GPX alike.
TEST(KmlRuns, ALongNameIsKeptToItsLongest)
{
    // The letter takes two bytes in UTF-8, so a limit counted in bytes would keep half the name
    // and show here. The name is 6 MB, under the 8 MB at which a token is refused, so it must be
    // shortened and not rejected.
    const QString name = QString(u'ñ').repeated(3 << 20);
    // The two leading spaces are missing from the name expected below: they are trimmed, and do
    // not use up any of the allowed characters.
    const QByteArray utf8 = "  " + name.toUtf8();
    const kmlcases::Line line = kmlcases::Walk(6, 40, -3);
    for (const QByteArray& file : {kmlcases::Kml(kmlcases::Placemark(utf8, kmlcases::LineString(line))),
                                   kmlcases::Gpx({{utf8, {line}}})}) {
        QTemporaryDir folder;
        const QString track = QDir(folder.path()).filePath("Ida.xml");
        WriteBytes(track, file);
        FixedAnswers yes(true);
        ASSERT_TRUE(RunTrackDivision(track, QStringLiteral("3"), yes).Succeeded());
        const QByteArray part = ReadBytes(QDir(folder.path()).filePath("1 - Ida.gpx"));
        // The name is cut in characters and then encoded, and the part's number is added after the
        // cut, so it is still there with the longest name.
        EXPECT_TRUE(part.contains("<name>" + name.first(gpx::LongestTrackName).toUtf8() + " 1</name>"));
        // The kept name takes 2 bytes for each character, so this leaves the other 6 for the rest
        // of the part while still catching a name written at length.
        EXPECT_LT(part.size(), 8 * gpx::LongestTrackName);
    }
}

// A KMZ as Info-ZIP writes it with zip64 (zip -fz), stored and deflated.
TEST(KmlRuns, AZip64KmzFromInfoZipIsRead)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty())
        GTEST_SKIP() << "zip is not installed";
    const kmlcases::Line line = kmlcases::Walk(30, 43.3, -8.4);
    // Level 0 stores the file and level 6 deflates it, so both ways of holding the data are read
    // with zip64 headers.
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        QTemporaryDir kmlFolder, gpxFolder;
        const QByteArray kml = kmlcases::Kml(kmlcases::Placemark("Coruña", kmlcases::LineString(line)));
        WriteBytes(QDir(kmlFolder.path()).filePath("doc.kml"), kml);
        QProcess zip;
        // Run from inside the folder, zip records the entry as plain "doc.kml" in the root of the
        // archive, where the main KML is looked for.
        zip.setWorkingDirectory(kmlFolder.path());
        zip.start(QStringLiteral("zip"), {"-q", "-fz", level, "Ida.kmz", "doc.kml"});
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_EQ(zip.exitCode(), 0);
        // Leaves the KMZ alone in its folder, as the GPX is in its own, so that the loose KML is
        // not taken for something the runs wrote.
        QFile::remove(QDir(kmlFolder.path()).filePath("doc.kml"));
        const QString gpx = QDir(gpxFolder.path()).filePath("Ida.gpx");
        WriteBytes(gpx, kmlcases::Gpx({{"Coruña", {line}}}));
        const RunResults fromKmz = RunBoth(QDir(kmlFolder.path()).filePath("Ida.kmz"), "10", ExpectValidGpx11);
        const RunResults fromGpx = RunBoth(gpx, "10", ExpectValidGpx11);
        EXPECT_EQ(fromKmz.Files, fromGpx.Files);
        // 30 points at 10 for each part give 3 parts. Without this, two runs that both wrote
        // nothing would also compare as equal.
        EXPECT_EQ(fromKmz.Parts, 3);
    }
}

// A KMZ whose KML would inflate to more than 100 times its size is refused
// when its headers say so, before anything is inflated, and when they lie,
// once that much has been inflated: never read on until memory runs out.
TEST(KmlRuns, AZipBombIsRefused)
{
    // The 4 MB of spaces compress to a few KB, while the short track keeps the KML a proper one
    // that would be read if the limit were not there.
    const QByteArray kml = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + QByteArray(4 << 20, ' ') +
                           kmlcases::Placemark("Ida", kmlcases::LineString(kmlcases::Walk(5, 40, -3))) +
                           "</Document></kml>";
    const QByteArray honest = kmlcases::Zip({{"doc.kml", kml}});
    // Makes sure that the case is over the ratio of 100; otherwise the file would be read and the
    // test would say nothing.
    ASSERT_LT(honest.size() * 100, kml.size());
    // The same zip whose headers say the KML takes 1000 bytes.
    QByteArray lying = honest;
    // 1000 is 0x03E8, stored with the low byte first as zip does.
    const char small[4] = {'\xE8', '\x03', 0, 0};
    ASSERT_TRUE(lying.startsWith("PK\x03\x04"));
    // The uncompressed size is at byte 22 of the local header and at byte 24 of the central
    // directory's entry. Both are changed, so the headers agree with each other and only inflating
    // shows the truth. Four bytes replace four, which keeps the zip's other offsets right.
    lying.replace(22, 4, small, 4);
    const qsizetype central = lying.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    lying.replace(central + 24, 4, small, 4);

    const QString refused = QStringLiteral("El fichero indicado no es un track correcto: su KML ('doc.kml') ");
    // The messages here are only beginnings; the limit that ends them depends on the size of the
    // file and is worked out in the loop.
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
        // The list is built before the loop body starts, so both programs have run on the file by
        // the time the first outcome is checked.
        for (const RunOutcome& outcome :
             {RunWaypointGeneration(track, QStringLiteral("1"), yes), RunTrackDivision(track, QStringLiteral("2"), yes)}) {
            EXPECT_TRUE(outcome.Message.startsWith(c.message)) << outcome.Message.toStdString();
            // The limit in KB is the KMZ's size times 100, divided by 1024: a file of 5120 bytes
            // would give 500 KB. These files are far too small to reach the other limit of 1 GB.
            // Both have the same size, so they name the same number.
            EXPECT_TRUE(outcome.Message.endsWith(QStringLiteral("(%1 KB: 100 veces el KMZ y nunca más de 1 GB).")
                                                     .arg(c.file.size() * 100 >> 10)))
                << outcome.Message.toStdString();
            // A bomb counts as a failure and not as a file that is no track, unlike a zip without
            // a KML.
            EXPECT_EQ(outcome.Ended, RunOutcome::Result::Failed);
        }
        EXPECT_EQ(FilesIn(folder.path()), QStringList({"Ida.kmz"}));
    }
}

}  // namespace
