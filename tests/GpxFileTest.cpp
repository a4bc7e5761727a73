// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/GpxFile.h"
#include "CoreTestSupport.h"

#include <QXmlStreamReader>

#include <functional>

namespace {

const QByteArray Gpx11Start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

QByteArray Gpx11(const QByteArray& body)
{
    return Gpx11Start + body + "</gpx>\n";
}

class GpxFile : public ::testing::Test {
protected:
    // Unless a test gives another name, each call replaces the file written before it. The cases
    // of a test therefore have to be written and read one after another.
    QString Write(const QByteArray& text, const QString& name = QStringLiteral("track.gpx"))
    {
        const QString path = QDir(fFolder.path()).filePath(name);
        WriteBytes(path, text);
        return path;
    }

    QTemporaryDir fFolder;
};

TEST_F(GpxFile, IsToldByItsContentWhateverItsName)
{
    // Every case is written as "track.plt", so only the content can decide. The UTF-16 text gives
    // its length, 14 bytes, because a plain C string would end at its first zero byte. Without any
    // namespace a gpx root is accepted, but a namespace that is not GPX's is refused.
    const struct {
        const char* name;
        QByteArray text;
        bool gpx;
    } cases[] = {
        {"GPX 1.1", Gpx11(""), true},
        {"GPX 1.0", "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\"/>", true},
        {"no namespace", "<gpx version=\"1.1\"></gpx>", true},
        {"byte order mark, comment and blanks first", "\xEF\xBB\xBF\r\n<!-- x -->\r\n  <gpx/>", true},
        {"GPX in UTF-16", QByteArray("\xFF\xFE<\0g\0p\0x\0/\0>\0", 14), true},
        {"a prefix for GPX's namespace", "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"/>", true},
        {"another namespace", "<gpx xmlns=\"http://example.com/gpx\"/>", false},
        {"another root", "<kml/>", false},
        {"a .plt", TrackHeader + "1\r\n40.1,-3.2,1,0,0,,\r\n", false},
        {"empty", "", false},
        {"text that is no XML", "gpx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGpxFile(Write(c.text, QStringLiteral("track.plt"))), c.gpx) << c.name;
    // What cannot be read as a file answers false and does not throw.
    EXPECT_FALSE(IsGpxFile(fFolder.path())) << "a folder";
    EXPECT_FALSE(IsGpxFile(QDir(fFolder.path()).filePath(QStringLiteral("missing.gpx"))));
}

TEST_F(GpxFile, ReadsThePointsOfEveryKindOfGoodFile)
{
    // The second point has its attributes the other way round and an end tag of its own. The
    // ISO-8859-1 case cuts off the first five characters, "<trk>", to put a name before the
    // segment.
    const QByteArray twoPoints = "<trk><trkseg><trkpt lat=\"40.5\" lon=\"-3.25\"/>"
                                 "<trkpt lon=\"-3.5\" lat=\"41\"></trkpt></trkseg></trk>";
    const struct {
        const char* name;
        QByteArray text;
        std::vector<GpxTrack::Position> positions;
        // Indexes of the points that open a segment. An empty segment opens none: with two points,
        // an empty segment, one point and then a new track, the starts are 0, 2 and 3.
        std::vector<qsizetype> segmentStarts;
        bool version10;
    } cases[] = {
        {"GPX 1.1, attributes in either order", Gpx11(twoPoints), {{40.5, -3.25}, {41, -3.5}}, {0}, false},
        {"GPX 1.0",
         "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">" + twoPoints + "</gpx>",
         {{40.5, -3.25}, {41, -3.5}}, {0}, true},
        {"no namespace", "<gpx>" + twoPoints + "</gpx>", {{40.5, -3.25}, {41, -3.5}}, {0}, false},
        {"byte order mark and CR LF",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<gpx>\r\n" + twoPoints + "\r\n</gpx>\r\n",
         {{40.5, -3.25}, {41, -3.5}}, {0}, false},
        {"ISO-8859-1 with a name in it",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><trk><name>Pe\xF1" "a</name>" + twoPoints.mid(5) + "</gpx>",
         {{40.5, -3.25}, {41, -3.5}}, {0}, false},
        {"blanks around the numbers, signs, exponent",
         Gpx11("<trk><trkseg><trkpt lat=\" +1.5 \" lon=\"-0.5e1\"/><trkpt lat=\"-90\" lon=\"180\"/></trkseg></trk>"),
         {{1.5, -5}, {-90, 180}}, {0}, false},
        {"segments and tracks in file order, empty ones too",
         Gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"2\" lon=\"2\"/></trkseg><trkseg/>"
               "<trkseg><trkpt lat=\"3\" lon=\"3\"/></trkseg></trk><wpt lat=\"9\" lon=\"9\"/>"
               "<trk><trkseg><trkpt lat=\"4\" lon=\"4\"/></trkseg></trk>"),
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {0, 2, 3}, false},
        {"routes only", Gpx11("<rte><rtept lat=\"5\" lon=\"6\"/></rte><rte><rtept lat=\"7\" lon=\"8\"/></rte>"),
         {{5, 6}, {7, 8}}, {0, 1}, false},
        {"track points win over routes",
         Gpx11("<rte><rtept lat=\"5\" lon=\"6\"/></rte><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"),
         {{1, 2}}, {0}, false},
    };
    for (const auto& c : cases) {
        // The positions as the reader hands them to its filter, which keeps
        // every point: track points and route points apart.
        std::vector<GpxTrack::Position> read[2];
        // The reader cannot know whether track points will follow a route, so the filter is asked
        // about both kinds. They go into separate lists, and track.Routes then picks the list that
        // the result was made from.
        const GpxTrack track = LoadGpxTrack(Write(c.text), [&](bool route, const GpxTrack::Position& position) {
            read[route].push_back(position);
            return true;
        });
        const std::vector<GpxTrack::Position>& positions = read[track.Routes];
        // Counts are asserted before the loop, which would otherwise index past the end of a list
        // that is too short.
        ASSERT_EQ(track.Count(), static_cast<qsizetype>(c.positions.size())) << c.name;
        ASSERT_EQ(positions.size(), c.positions.size()) << c.name;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(positions[i].Lat, c.positions[i].Lat) << c.name << " point " << i;
            EXPECT_EQ(positions[i].Lon, c.positions[i].Lon) << c.name << " point " << i;
        }
        EXPECT_EQ(track.SegmentStarts, c.segmentStarts) << c.name;
        EXPECT_EQ(track.Version10, c.version10) << c.name;
    }
}

// Encodings beyond those that XML parsers know themselves, read through the
// platform's converters: each point goes into our files in UTF-8.
TEST_F(GpxFile, ReadsTheEncodingsThatDevicesAndEditorsWrite)
{
    // The expected text is given as UTF-8 bytes. Byte A4 in ISO-8859-15 is the euro sign, for
    // example, and must come back as the three bytes E2 82 AC.
    const struct {
        const char* encoding;
        QByteArray text;
        const char* utf8;
    } cases[] = {
        {"windows-1252", "Pe\xF1" "a 5 \x80", "Pe\xC3\xB1" "a 5 \xE2\x82\xAC"},
        {"ISO-8859-15", "\xA4 \xBD", "\xE2\x82\xAC \xC5\x93"},
        {"windows-1250", "\xA3\xF3" "d\x9F", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"KOI8-R", "\xF0\xD5\xD4\xD8", "\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C"},
        {"Shift_JIS", "\x95x\x8Em\x8ER", "\xE5\xAF\x8C\xE5\xA3\xAB\xE5\xB1\xB1"},
        {"macintosh", "Pe\x96" "a", "Pe\xC3\xB1" "a"},
    };
    for (const auto& c : cases) {
        // The same bytes go in twice, because a track's name and the text inside a point come back
        // by different ways: the name as a decoded string, the point as UTF-8 bytes.
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"" + QByteArray(c.encoding) +
                                "\"?>\n<gpx><trk><name>" + c.text + "</name><trkseg>\n<trkpt lat=\"1\" lon=\"1\"><desc>" +
                                c.text + "</desc></trkpt></trkseg></trk></gpx>";
        // An encoding that cannot be read is reported by its name and the remaining ones are still
        // tried.
        try {
            const GpxTrack track = LoadGpxTrack(Write(text));
            EXPECT_EQ(track.TrackNameAt(0), QString::fromUtf8(c.utf8)) << c.encoding;
            EXPECT_EQ(track.Points.Point(0),
                      "<trkpt lat=\"1\" lon=\"1\"><desc>" + QByteArray(c.utf8) + "</desc></trkpt>")
                << c.encoding;
        } catch (const RunError& e) {
            ADD_FAILURE() << c.encoding << ": " << e.Message().toStdString();
        }
    }
}

TEST_F(GpxFile, RefusesBadFilesSayingWhatIsWrongAndWhere)
{
    // Each entity repeats the one before it ten times, from 10 characters for a to 100,000 for e,
    // so the name would expand to 800,000. The expected message is about the DOCTYPE, so the file
    // is refused for its declaration and not for the size of the result.
    const QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaa\">\n"
                            " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                            " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
                            "]>\n<gpx><trk><name>&e;&e;&e;&e;&e;&e;&e;&e;</name></trk></gpx>\n";
    // This entity names a file on the machine. It too must be refused for its DOCTYPE, whether or
    // not that file exists.
    const QByteArray outside = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [ <!ENTITY secret SYSTEM \"file:///etc/hostname\"> ]>\n"
                               "<gpx><trk><name>&secret;</name><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>";
    const QByteArray publicDoctype = "<!DOCTYPE gpx SYSTEM \"http://example.com/gpx.dtd\">\n<gpx/>";
    auto point = [](const QByteArray& attributes) {
        return Gpx11("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"1\"/>\n<trkpt " + attributes + "/></trkseg></trk>\n");
    };
    QByteArray manyLines;
    for (int i = 0; i < 6000; ++i)
        manyLines += "<trkpt lat=\"1\" lon=\"1\"><ele>650.5</ele></trkpt>\n";
    const char* const notATrack = "El fichero indicado no es un track correcto: ";
    // Columns count from 1: an entity after "<trk><name>" is at column 12. Latitude must lie
    // within 90 degrees and longitude within 180, and attributes count only without a namespace
    // prefix.
    const struct {
        const char* name;
        QByteArray text;
        QString message;
    } cases[] = {
        {"an element left open", Gpx11("<trk><trkseg>\n<trkpt lat=\"1\" lon=\"1\">\n</trkseg></trk>"),
         "el XML no está bien formado en la línea 5, columna 3."},
        {"cut short", Gpx11Start + "<trk><trkseg>\n<trkpt lat=\"1\" lon=\"1\"/>",
         "se acaba en la línea 4 sin cerrar el documento GPX."},
        {"text after the root", Gpx11("") + "x", "el XML no está bien formado en la línea 4, columna 1."},
        {"an entity never declared", Gpx11("<trk><name>&nbsp;</name></trk>"),
         "el XML no está bien formado en la línea 3, columna 12."},
        {"a control character in a name, which Qt lets through",
         point("lat=\"1\" lon=\"1\"><p x\x04" + QByteArray(1, '\0') + "y=\"2\"/></trkpt><trkpt lat=\"1\" lon=\"1\""),
         "el XML no está bien formado en la línea 5, columna 28."},
        {"invalid UTF-8 far into the file",
         Gpx11("<trk><trkseg>\n" + manyLines + "<trkpt lat=\"1\" lon=\"1\"><desc>Pe\xF1" "a</desc></trkpt></trkseg></trk>"),
         "en la línea 6004, columna 32 hay bytes que no son texto UTF-8 válido."},
        {"an encoding that no converter knows",
         "<?xml version=\"1.0\" encoding=\"x-nada\"?><gpx/>", "su codificación ('x-nada') no se puede leer."},
        {"a coordinate on a line of its own", point("\n       lat=\"x\"\n       lon=\"1\""),
         "la latitud del punto de la línea 6 no es válida ('x')."},
        {"lat missing", point("lon=\"1\""), "al punto de la línea 5 le falta la latitud."},
        {"lon missing", point("lat=\"1\""), "al punto de la línea 5 le falta la longitud."},
        {"lat not a number", point("lat=\"norte\" lon=\"1\""), "la latitud del punto de la línea 5 no es válida ('norte')."},
        {"lat empty", point("lat=\"\" lon=\"1\""), "la latitud del punto de la línea 5 no es válida ('')."},
        {"a decimal comma", point("lat=\"40,5\" lon=\"1\""), "la latitud del punto de la línea 5 no es válida ('40,5')."},
        {"lat out of range", point("lat=\"90.000001\" lon=\"1\""),
         "la latitud del punto de la línea 5 no es válida ('90.000001')."},
        {"lon out of range", point("lat=\"1\" lon=\"-180.5\""),
         "la longitud del punto de la línea 5 no es válida ('-180.5')."},
        {"lat beyond any double", point("lat=\"1e999\" lon=\"1\""),
         "la latitud del punto de la línea 5 no es válida ('1e999')."},
        {"a lat in another namespace only", point("x:lat=\"1\" xmlns:x=\"urn:x\" lon=\"1\""),
         "al punto de la línea 5 le falta la latitud."},
        {"a route point without lat", Gpx11("<rte><rtept lon=\"1\"/></rte>"),
         "al punto de la línea 3 le falta la latitud."},
        {"points of another namespace are not GPX's",
         Gpx11("<trk><trkseg><x:trkpt xmlns:x=\"urn:x\" lat=\"1\" lon=\"2\"/></trkseg></trk>"),
         "no tiene puntos de track ni de ruta."},
        {"no points", Gpx11("<wpt lat=\"1\" lon=\"2\"/><trk><name>vacío</name></trk>"),
         "no tiene puntos de track ni de ruta."},
        {"an entity that expands without end", bomb,
         "tiene una declaración de tipo de documento (DOCTYPE), que un GPX no lleva."},
        {"an entity from outside the file", outside,
         "tiene una declaración de tipo de documento (DOCTYPE), que un GPX no lleva."},
        {"a document type outside the file", publicDoctype,
         "tiene una declaración de tipo de documento (DOCTYPE), que un GPX no lleva."},
    };
    for (const auto& c : cases) {
        try {
            LoadGpxTrack(Write(c.text));
            ADD_FAILURE() << c.name << ": read without complaint";
        } catch (const RunError& e) {
            // The whole message is compared, so a file refused for a different reason or at a
            // different place also fails.
            EXPECT_EQ(e.Message(), notATrack + c.message) << c.name;
        }
    }
}

TEST_F(GpxFile, KeepsEachPointAsItStood)
{
    // The first point gathers what a reader might tidy up: CR LF line ends, a comment, a CDATA
    // section, coordinates with trailing zeros and elements of other namespaces.
    const QByteArray text =
        "<?xml version=\"1.0\"?>\r\n"
        "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"\r\n"
        "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\r\n"
        " <trk><name>Vuelta &amp; media</name><trkseg>\r\n"
        "  <trkpt lon=\"-3.703790000\" lat=\"40.416775000\">\r\n"
        "   <ele>650.5</ele>\r\n   <time>2023-03-17T06:00:00.250+01:00</time>\r\n"
        "   <!-- a comment --><desc><![CDATA[a <b> \"c\"]]>\r\nline two</desc>\r\n"
        "   <extensions>\r\n"
        "    <gpxtpx:TrackPointExtension><gpxtpx:hr>128</gpxtpx:hr></gpxtpx:TrackPointExtension>\r\n"
        "    <power xmlns=\"http://example.com/power\" unit=\"W\">250</power>\r\n"
        "   </extensions>\r\n"
        "  </trkpt>\r\n"
        "  <trkpt lat=\"41\" lon=\"-3\"><time>2023-03-17T06:00:03Z</time></trkpt>\r\n"
        " </trkseg></trk>\r\n</gpx>\r\n";
    const GpxTrack track = LoadGpxTrack(Write(text));
    ASSERT_EQ(track.Count(), 2);
    // Byte for byte, from its start tag to its end tag.
    const qsizetype start = text.indexOf("<trkpt"), end = text.indexOf("</trkpt>") + 8;
    // The 8 added to the end is the length of "</trkpt>", so the expected piece includes the end
    // tag.
    EXPECT_EQ(track.Points.Point(0), text.mid(start, end - start));
    EXPECT_EQ(track.Points.Point(1), "<trkpt lat=\"41\" lon=\"-3\"><time>2023-03-17T06:00:03Z</time></trkpt>");
    // The argument is a point's index, not a track's: point 1 belongs to the only track. The name
    // comes back with its entity decoded, whereas points keep theirs as written.
    EXPECT_EQ(track.TrackNameAt(1), QStringLiteral("Vuelta & media"));
    // Only the prefix bound on the root is listed. The default namespace is not, nor is the one
    // that the power element declares, which travels inside the point's own text.
    ASSERT_EQ(track.Namespaces.size(), 1);
    EXPECT_EQ(track.Namespaces[0].Prefix, QStringLiteral("gpxtpx"));

    GpxPointFieldsReader fields;
    // The point uses the prefix gpxtpx without declaring it, since the declaration stood on the
    // root. The fields must be readable from such a piece by itself.
    const GpxPointFields first = fields.Read(track.Points.Point(0));
    // Coordinates are compared as text, because "40.416775000" and "40.416775" are the same number
    // but not the same writing.
    EXPECT_EQ(first.Lat, QStringLiteral("40.416775000"));
    EXPECT_EQ(first.Lon, QStringLiteral("-3.703790000"));
    EXPECT_EQ(first.Ele, QStringLiteral("650.5"));
    EXPECT_EQ(first.Time, QStringLiteral("2023-03-17T06:00:00.250+01:00"));
    const GpxPointFields second = fields.Read(track.Points.Point(1));
    EXPECT_EQ(second.Ele, QString());
    EXPECT_EQ(second.Time, QStringLiteral("2023-03-17T06:00:03Z"));
}

// A filter sees the points while the file is still being read, and its
// answers come back later: whatever it keeps must be what a read that keeps
// everything gives for those points, whether a point ends in the block it
// started in, spans several, or has a start tag longer than a block. After a
// token of megabytes the parser reports the points that follow it well
// behind what it has been given to read.
TEST_F(GpxFile, AFilterKeepsExactlyThePointsItChooses)
{
    // 600 KB and 3 MB, for points that hold a very long text or have a very long start tag.
    const QByteArray huge(600 << 10, 'x'), hugest(3 << 20, 'y');
    // The filter is asked about these two route points as well, but they never count among the
    // points kept.
    QByteArray body = "<rte><name>Ida</name><rtept lat=\"5\" lon=\"6\"/><rtept lat=\"5.5\" lon=\"6\"/></rte>\n";
    for (int t = 0; t < 3; ++t) {
        body += "<trk><name>D\xC3\xAD" "a " + QByteArray::number(t + 1) + "</name><desc>d</desc>";
        // Three tracks of three segments of 4000 points make 36,000. Point i of a segment has the
        // index t * 12000 + segment * 4000 + i in the whole file.
        for (int segment = 0; segment < 3; ++segment) {
            // The second segment binds a prefix of its own, which its points use.
            body += segment == 1 ? "<trkseg xmlns:p=\"urn:p" + QByteArray::number(t) + "\">\n" : "<trkseg>\n";
            for (int i = 0; i < 4000; ++i) {
                const QByteArray position =
                    "lat=\"" + QByteArray::number(40 + i / 1e4) + "\" lon=\"" + QByteArray::number(-3 - t - i / 1e4) + "\"";
                // The big points are tested for first, so the cases after them cannot claim their
                // places. The rest alternate between points with no content, points that use the
                // segment's prefix and points that bind a prefix of their own.
                if (i == 1000 && segment == 0)
                    body += "<trkpt " + position + "><extensions><big>" + huge + "</big></extensions></trkpt>\n";
                else if (i == 2000 && segment == 2)
                    body += "<trkpt huge=\"" + (t == 1 ? hugest : huge) + "\" " + position + "><ele>1</ele></trkpt>\n";
                else if (i % 7 == 0)
                    body += "<trkpt " + position + "/>\n";
                else if (segment == 1)
                    body += "<trkpt " + position + "><extensions><p:n>" + QByteArray::number(i) +
                            "</p:n></extensions></trkpt>\n";
                else
                    body += "<trkpt " + position + " xmlns:q=\"urn:q\"><ele>650.5</ele><q:n>" +
                            QByteArray::number(i) + "</q:n></trkpt>\n";
            }
            body += "</trkseg>\n";
        }
        body += "</trk>\n";
    }
    const QByteArray utf8 = Gpx11(body);
    // The text starts at "<gpx" to leave out the XML declaration, which names UTF-8 and would
    // contradict the bytes. The mark FF FE put in front says little-endian, the order in which
    // such a machine holds its characters.
    const QString utf16 = QString::fromUtf8(utf8.sliced(utf8.indexOf("<gpx")));
    const QByteArray utf16Bytes = "\xFF\xFE" + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    const struct {
        const char* name;
        // The answer may depend only on the index, as it is asked for twice for each track point
        // below.
        std::function<bool(qsizetype)> keep;
    } filters[] = {
        {"every point", [](qsizetype) { return true; }},
        {"none", [](qsizetype) { return false; }},
        {"one in three", [](qsizetype i) { return i % 3 == 1; }},
        {"the big ones and their neighbours",
         [](qsizetype i) { return (i >= 999 && i <= 1001) || (i >= 22'000 && i <= 22'002) || i % 4000 == 3999; }},
    };
    for (const QByteArray& text : {utf8, utf16Bytes}) {
        const char* const encoding = &text == &utf8 ? "UTF-8" : "UTF-16";
        // Read without a filter, this is the reference that each filtered read is compared with.
        const GpxTrack all = LoadGpxTrack(Write(text));
        ASSERT_EQ(all.Count(), 36'000) << encoding;
        for (const auto& filter : filters) {
            std::vector<qsizetype> kept;
            // The filter is given a position but no index, so the index is counted here,
            // separately for track and route points. That works only if each point is asked about
            // once and in file order.
            qsizetype asked[2] = {};
            const GpxTrack some = LoadGpxTrack(Write(text), [&](bool route, const GpxTrack::Position&) {
                const qsizetype index = asked[route]++;
                if (!route && filter.keep(index))
                    kept.push_back(index);
                return !route && filter.keep(index);
            });
            const std::string what = std::string(encoding) + ", " + filter.name;
            // Every point must have been asked about exactly once, whether or not it was kept.
            EXPECT_EQ(asked[0], 36'000) << what;
            EXPECT_EQ(asked[1], 2) << what;
            ASSERT_EQ(some.Count(), static_cast<qsizetype>(kept.size())) << what;
            for (size_t j = 0; j < kept.size(); ++j)
                ASSERT_EQ(some.Points.Point(j), all.Points.Point(kept[j])) << what << ", point " << kept[j];
            // A kept point starts a segment, or a track, when one started
            // since the kept point before it.
            std::vector<qsizetype> segmentStarts;
            // Starting below 0 lets the segment that begins at point 0 count as started before the
            // first kept point.
            qsizetype previous = -1;
            for (size_t j = 0; j < kept.size(); ++j) {
                // With one point in three kept, 3997 is followed by 4000, where a segment starts,
                // so kept point 1333 opens one. Several segments passed over between two kept
                // points give a single start.
                if (std::any_of(all.SegmentStarts.begin(), all.SegmentStarts.end(),
                                [&](qsizetype s) { return s > previous && s <= kept[j]; }))
                    segmentStarts.push_back(static_cast<qsizetype>(j));
                previous = kept[j];
            }
            EXPECT_EQ(some.SegmentStarts, segmentStarts) << what;
            // Tracks stay in the list even when none of their points are kept.
            ASSERT_EQ(some.Tracks.size(), all.Tracks.size()) << what;
            for (size_t t = 0; t < all.Tracks.size(); ++t) {
                // The number of kept points before the track began, which is where its own would
                // start. With one in three kept, the track that starts at 12,000 now starts at
                // 4000; with none kept, every track starts at 0.
                const qsizetype before = std::lower_bound(kept.begin(), kept.end(), all.Tracks[t].FirstPoint) - kept.begin();
                EXPECT_EQ(some.Tracks[t].FirstPoint, before) << what << ", track " << t;
                EXPECT_EQ(some.Tracks[t].Name, all.Tracks[t].Name) << what;
                EXPECT_EQ(some.Tracks[t].Elements, all.Tracks[t].Elements) << what;
            }
        }
    }
}

// The filter runs on a thread of its own, which must compute as the main
// thread does: Hitovia's distances are computed in the x87's extended
// precision, and a running distance that meets a waypoint's threshold to
// the last digit could fall the other way in double precision.
TEST_F(GpxFile, AFilterComputesInExtendedPrecision)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Written by the filter and read only after the load has returned. It also stays false if the
    // filter is never called, so that fails the test too.
    bool extended = false;
    LoadGpxTrack(Write(Gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>")),
                 [&](bool, const GpxTrack::Position&) {
                     // One plus 2^-60 needs 61 bits. Extended precision has 64 and keeps the
                     // difference, double precision has 53 and rounds it away. The variables are
                     // volatile so that the sum is computed on this thread and not by the
                     // compiler.
                     volatile long double one = 1, tiny = 0x1p-60L;
                     extended = one + tiny != one;
                     return true;
                 });
    EXPECT_TRUE(extended);
#else
    GTEST_SKIP() << "no x87 unit";
#endif
}

TEST(GpxText, EscapesWhatXmlWouldReadOtherwise)
{
    // One text with every character that matters. An XML parser turns a raw CR LF into a plain LF,
    // and in an attribute turns tabs and line breaks into blanks, so these are written as
    // character references.
    const QString text = QStringLiteral("a&b<c>d\"e'f\tg\r\nh");
    EXPECT_EQ(XmlText(text), QStringLiteral("a&amp;b&lt;c&gt;d\"e'f\tg&#13;&#10;h"));
    // Unlike plain text, an attribute needs its double quotes and tabs escaped. The apostrophe can
    // stay because the value is placed between double quotes.
    EXPECT_EQ(XmlAttribute(text), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#13;&#10;h"));
    // Both read back as the text they came from.
    QXmlStreamReader xml(QStringLiteral("<a b=\"%1\">%2</a>").arg(XmlAttribute(text), XmlText(text)));
    ASSERT_TRUE(xml.readNextStartElement());
    // The attribute is read before the element's text, because readElementText moves the reader on
    // to the end tag.
    EXPECT_EQ(xml.attributes().value(QLatin1StringView("b")), text);
    EXPECT_EQ(xml.readElementText(), text);
}

}  // namespace

// Points held as their values come back as the trkpt they stand for, whatever
// their values are made of, across the blocks that hold them and after the
// blocks before them are let go.
TEST(GpxPointValues, ComeBackAsTheTrkptTheyStandFor)
{
    // A time and a number far longer than real ones, neither of which may be cut or rounded.
    const QByteArray longTime(200, '9');
    const QByteArray longNumber = "-" + QByteArray(130, '1');
    const struct {
        // The expected text keeps each value as given, even "-0". An empty altitude or time leaves
        // its element out, and "&amp;" goes in already escaped and is not escaped again.
        QByteArray lat, lon, ele, time, trkpt;
    } cases[] = {
        {"41.5", "-3.25", "", "", "<trkpt lat=\"41.5\" lon=\"-3.25\"/>"},
        {"-0.000001", "179.9999999", "1234.5", "2023-03-17T06:00:03.5+01:00",
         "<trkpt lat=\"-0.000001\" lon=\"179.9999999\"><ele>1234.5</ele>"
         "<time>2023-03-17T06:00:03.5+01:00</time></trkpt>"},
        {"0", "-0", "-12", "", "<trkpt lat=\"0\" lon=\"-0\"><ele>-12</ele></trkpt>"},
        {"40", "3", "", "ma\xC3\xB1" "ana &amp; tarde",
         "<trkpt lat=\"40\" lon=\"3\"><time>ma\xC3\xB1" "ana &amp; tarde</time></trkpt>"},
        {"40", "3", longNumber, longTime,
         "<trkpt lat=\"40\" lon=\"3\"><ele>" + longNumber + "</ele><time>" + longTime + "</time></trkpt>"},
    };
    GpxPointList points;
    // Enough points for several blocks.
    constexpr int Rounds = 40000;
    // 40,000 rounds of the five cases give 200,000 points, and point round * count + i is always
    // case i.
    for (int round = 0; round < Rounds; ++round)
        for (const auto& c : cases)
            points.AppendValues(c.lat, c.lon, c.ele, c.time);
    const qsizetype count = std::size(cases);
    ASSERT_EQ(points.Count(), Rounds * count);
    // The rounds have to go upwards, since the points before each one are let go and cannot be
    // asked for later.
    for (const qsizetype round : {0, Rounds / 2, Rounds - 1}) {
        // Releasing must not renumber anything: points are still asked for by their index from the
        // very beginning.
        points.ReleaseBefore(round * count);
        for (qsizetype i = 0; i < count; ++i) {
            EXPECT_EQ(points.Point(round * count + i), cases[i].trkpt) << "round " << round << ", case " << i;
            // The two blanks show that AppendPointTo adds to what is there and does not replace
            // it.
            QByteArray appended = "  ";
            points.AppendPointTo(round * count + i, appended);
            EXPECT_EQ(appended, "  " + cases[i].trkpt);
        }
    }
}
