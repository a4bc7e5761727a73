// SPDX-License-Identifier: GPL-3.0-or-later
// KML and KMZ tracks as Google Maps, Google Earth and route sites write
// them, each beside the GPX track that holds the same tracks, segments and
// points: both runs must give on one what they give on the other.
// KmlRunsTest compares the files they write byte for byte; KmlGpsBabelTest
// has GPSBabel convert each KML to GPX and compares the runs on that.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <cmath>

namespace kmlcases {

// A point as KML writes it and as a GPX trkpt holds it.
struct Point {
    QByteArray Lon, Lat, Ele, Time;
    QByteArray Tuple() const { return Lon + "," + Lat + (Ele.isEmpty() ? "" : "," + Ele); }
    QByteArray Coord() const { return Lon + " " + Lat + " " + Ele; }
    QByteArray Trkpt() const
    {
        QByteArray text = "<trkpt lat=\"" + Lat + "\" lon=\"" + Lon + "\"";
        if (Ele.isEmpty() && Time.isEmpty())
            return text + "/>";
        text += ">";
        if (!Ele.isEmpty())
            text += "<ele>" + Ele + "</ele>";
        if (!Time.isEmpty())
            text += "<time>" + Time + "</time>";
        return text + "</trkpt>";
    }
};
using Line = QList<Point>;

// `count` points 150 to 450 m apart from (lat, lon), heading north-east,
// with six decimals as most writers give them; with altitudes and times
// when asked.
inline Line Walk(int count, double lat, double lon, bool altitude = true, bool times = false)
{
    Line line;
    for (int i = 0; i < count; ++i) {
        lat += 0.002 * std::sin(i * 0.3) + 0.0015;
        lon += 0.003 * std::cos(i * 0.2) + 0.001;
        Point p{QByteArray::number(lon, 'f', 6), QByteArray::number(lat, 'f', 6), {}, {}};
        if (altitude)
            p.Ele = QByteArray::number(600 + (i * 37) % 200) + (i % 2 ? ".5" : "");
        if (times)
            p.Time = QByteArrayLiteral("2023-03-17T06:") + QByteArray::number(10 + i / 60) + ":" +
                     QByteArray::number(10 + i % 50) + "Z";
        line.append(p);
    }
    return line;
}

inline QByteArray Coordinates(const Line& line, const QByteArray& between = "\n            ")
{
    QByteArray text;
    for (const Point& p : line)
        text += between + p.Tuple();
    return "<coordinates>" + text + "\n          </coordinates>";
}

inline QByteArray LineString(const Line& line)
{
    return "<LineString><tessellate>1</tessellate>" + Coordinates(line) + "</LineString>";
}

inline QByteArray GxTrack(const Line& line)
{
    QByteArray text = "<gx:Track><altitudeMode>clampToGround</altitudeMode>";
    for (const Point& p : line)
        text += "\n<when>" + p.Time + "</when>";
    for (const Point& p : line)
        text += "\n<gx:coord>" + p.Coord() + "</gx:coord>";
    return text + "<ExtendedData/></gx:Track>";
}

inline QByteArray Placemark(const QByteArray& name, const QByteArray& geometry)
{
    return "\n    <Placemark>" + (name.isEmpty() ? "" : "<name>" + name + "</name>") +
           "<styleUrl>#linea</styleUrl>\n      " + geometry + "\n    </Placemark>";
}

inline QByteArray Kml(const QByteArray& body, const QByteArray& ns = "http://www.opengis.net/kml/2.2")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"" + ns +
           "\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n  <Document><name>Rutas</name>"
           "<Style id=\"linea\"><LineStyle><color>ff0000ff</color><width>4</width></LineStyle></Style>" +
           body + "\n  </Document>\n</kml>\n";
}

// The equivalent GPX track: one trk for each placemark with lines, one
// trkseg for each line.
struct Track {
    QByteArray Name;
    QList<Line> Segments;
};

inline QByteArray Gpx(const QList<Track>& tracks)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const Track& track : tracks) {
        text += "<trk>" + (track.Name.isEmpty() ? "" : "<name>" + track.Name + "</name>") + "\n";
        for (const Line& segment : track.Segments) {
            text += "<trkseg>\n";
            for (const Point& p : segment)
                text += p.Trkpt() + "\n";
            text += "</trkseg>\n";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

// A zip of the given entries, deflated or stored, as the zip format lays it
// out: each entry's local header and data, then the central directory. (Qt's
// own zip writer is not in our Qt for Windows, built without the ODF writer.)
// With `zip64`, every size, offset and count is in its zip64 form, as in a
// large archive: marked in the headers, given in their zip64 extra fields
// and in the zip64 end record.
inline QByteArray Zip(const QList<QPair<QString, QByteArray>>& entries, bool compressed = true, bool zip64 = false)
{
    auto little = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    const quint32 mark = zip64 ? 0xFFFFFFFF : 0;
    QByteArray zip, directory;
    for (const auto& [name, bytes] : entries) {
        QByteArray data = bytes;
        if (compressed) {
            z_stream stream{};
            deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            data.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
            stream.avail_in = static_cast<uInt>(bytes.size());
            stream.next_out = reinterpret_cast<Bytef*>(data.data());
            stream.avail_out = static_cast<uInt>(data.size());
            deflate(&stream, Z_FINISH);
            data.resize(static_cast<qsizetype>(stream.total_out));
            deflateEnd(&stream);
        }
        const QByteArray utf8 = name.toUtf8();
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
        // From the version needed to the name's length, as both headers give it.
        // The zip64 extra fields: sizes in the local header, and the
        // offset too in the directory's.
        QByteArray localExtra, directoryExtra;
        if (zip64) {
            little(localExtra, 1, 2);
            little(localExtra, 16, 2);
            little(localExtra, static_cast<quint64>(bytes.size()), 8);
            little(localExtra, static_cast<quint64>(data.size()), 8);
            directoryExtra = localExtra;
            directoryExtra[2] = 24;
            little(directoryExtra, static_cast<quint64>(zip.size()), 8);
        }
        auto common = [&](const QByteArray& extra) {
            QByteArray text;
            little(text, zip64 ? 45 : 20, 2);
            little(text, 0x0800, 2);  // the name in UTF-8
            little(text, compressed ? Z_DEFLATED : 0, 2);
            little(text, 0, 2);
            little(text, 0x21, 2);    // 1980-01-01
            little(text, crc, 4);
            little(text, zip64 ? mark : static_cast<quint32>(data.size()), 4);
            little(text, zip64 ? mark : static_cast<quint32>(bytes.size()), 4);
            little(text, static_cast<quint32>(utf8.size()), 2);
            little(text, static_cast<quint32>(extra.size()), 2);
            return text;
        };
        directory += "PK\x01\x02";
        little(directory, zip64 ? 45 : 20, 2);
        directory += common(directoryExtra);
        directory += QByteArray(2 + 2 + 2 + 4, 0);  // comment, disk, attributes
        little(directory, zip64 ? mark : static_cast<quint32>(zip.size()), 4);
        directory += utf8 + directoryExtra;
        zip += "PK\x03\x04" + common(localExtra) + utf8 + localExtra + data;
    }
    const auto count = static_cast<quint64>(entries.size());
    const auto offset = static_cast<quint64>(zip.size());
    zip += directory;
    if (zip64) {
        const auto record = static_cast<quint64>(zip.size());
        zip += "PK\x06\x06";
        little(zip, 44, 8);  // the size of the rest of the record
        little(zip, 45, 2);
        little(zip, 45, 2);
        little(zip, 0, 8);   // disks
        little(zip, count, 8);
        little(zip, count, 8);
        little(zip, static_cast<quint64>(directory.size()), 8);
        little(zip, offset, 8);
        zip += "PK\x06\x07";
        little(zip, 0, 4);
        little(zip, record, 8);
        little(zip, 1, 4);
    }
    zip += "PK\x05\x06";
    little(zip, 0, 4);
    little(zip, zip64 ? 0xFFFF : count, 2);
    little(zip, zip64 ? 0xFFFF : count, 2);
    little(zip, zip64 ? mark : static_cast<quint32>(directory.size()), 4);
    little(zip, zip64 ? mark : offset, 4);
    little(zip, 0, 2);
    return zip;
}

struct Case {
    const char* Name;
    QByteArray Kml;         // the file as it is read: a KML, or a KMZ
    QByteArray Gpx;         // the same tracks as GPX
    const char* PointsPerPart;
    bool Kmz = false;
    QByteArray KmzKml;      // the main KML of a KMZ, for GPSBabel
    bool GpsBabelAgrees = true;  // false where GPSBabel reads more than tracks
};

inline QList<Case> Cases()
{
    QList<Case> cases;
    {
        const Line line = Walk(60, 40.416775, -3.70379);
        cases.append({"a LineString", Kml(Placemark("Ida al Retiro", LineString(line))),
                      Gpx({{"Ida al Retiro", {line}}}), "25", false, {}, true});
    }
    {
        const Line line = Walk(45, 42.8, -1.6, true, true);
        cases.append({"a gx:Track with times", Kml(Placemark("Vuelta", GxTrack(line))),
                      Gpx({{"Vuelta", {line}}}), "20", false, {}, true});
    }
    {
        const Line first = Walk(30, 43.2, -2.9, false), second = Walk(35, 43.4, -2.5, false);
        cases.append({"a MultiGeometry of two lines",
                      Kml(Placemark("Dos tramos", "<MultiGeometry>" + LineString(first) + LineString(second) +
                                                      "<Point><coordinates>-2.9,43.2</coordinates></Point>"
                                                      "</MultiGeometry>")),
                      Gpx({{"Dos tramos", {first, second}}}), "25", false, {}, true});
    }
    {
        const Line a = Walk(25, 37.1, -3.6), b = Walk(20, 37.2, -3.4, true, true), c = Walk(22, 37.3, -3.2, true, true),
                   d = Walk(18, 37.5, -3.0);
        cases.append({"nested folders with several placemarks",
                      Kml("<Folder><name>Sierra</name>" +
                          Placemark("Refugio", "<Point><coordinates>-3.6,37.1,2500</coordinates></Point>") +
                          Placemark("Subida", LineString(a)) + "<Folder><name>Días</name>" +
                          Placemark("Dos días", "<gx:MultiTrack>" + GxTrack(b) + GxTrack(c) + "</gx:MultiTrack>") +
                          "<GroundOverlay><name>Mapa</name></GroundOverlay></Folder>"
                          "<NetworkLink><name>Más</name><Link><href>mas.kml</href></Link></NetworkLink>"
                          "</Folder>" +
                          Placemark("Bajada &amp; vuelta", LineString(d))),
                      Gpx({{"Subida", {a}}, {"Dos días", {b, c}}, {"Bajada &amp; vuelta", {d}}}), "30", false, {},
                      true});
    }
    {
        const Line line = Walk(40, 28.3, -16.6);
        const Line ring = Walk(4, 28.0, -16.0);
        cases.append({"polygons are not tracks",
                      Kml(Placemark("Parque", "<Polygon><outerBoundaryIs><LinearRing>" + Coordinates(ring) +
                                                  "</LinearRing></outerBoundaryIs></Polygon>") +
                          Placemark("Teide", LineString(line))),
                      Gpx({{"Teide", {line}}}), "25", false, {}, false});
    }
    {
        const Line line = Walk(50, 39.5, 2.6);
        cases.append({"a KML 2.1 file without a placemark name",
                      Kml(Placemark("", LineString(line)), "http://earth.google.com/kml/2.1"), Gpx({{"", {line}}}),
                      "20", false, {}, true});
    }
    {
        const Line line = Walk(42, 41.38, 2.17);
        const QByteArray spaces[] = {" ", "\t", "\r\n", "\r", "\n\n  \t ", "&#9;", "&#10;", " &#13;&#10; "};
        QByteArray text = "<coordinates>  \r\n\t";
        for (qsizetype i = 0; i < line.size(); ++i)
            text += line[i].Tuple() + spaces[i % std::size(spaces)];
        text += "\t\r\n</coordinates>";
        cases.append({"white space of every kind between tuples",
                      Kml(Placemark("Barcelona", "<LineString>" + text + "</LineString>")),
                      Gpx({{"Barcelona", {line}}}), "25", false, {}, true});
    }
    {
        // More than a block of the reader in one line: tuples are cut
        // between blocks.
        const Line line = Walk(12000, 36.0, -6.0);
        cases.append({"a long line read across blocks",
                      Kml(Placemark("Larga", "<LineString>" + Coordinates(line, " ") + "</LineString>")),
                      Gpx({{"Larga", {line}}}), "5000", false, {}, true});
    }
    {
        const Line line = Walk(55, 40.9, -4.1), other = Walk(10, 10, 10);
        const QByteArray kml = Kml(Placemark("Segovia", LineString(line)));
        cases.append({"a KMZ with doc.kml",
                      Zip({{"files/otra.kml", Kml(Placemark("Otra", LineString(other)))},
                           {"images/icono.png", "\x89PNG"},
                           {"otra.kml", Kml(Placemark("Otra", LineString(other)))},
                           {"doc.kml", kml}}),
                      Gpx({{"Segovia", {line}}}), "25", true, kml, true});
    }
    {
        const Line line = Walk(48, 43.26, -2.93, true, false);
        const QByteArray kml = Kml(Placemark("Bilbao", LineString(line)));
        cases.append({"a KMZ whose KML has another name, stored",
                      Zip({{"files/dentro.kml", Kml(Placemark("Otra", LineString(Walk(5, 1, 1))))},
                           {"Ruta por Bilbao.KML", kml}},
                          false),
                      Gpx({{"Bilbao", {line}}}), "25", true, kml, true});
    }
    {
        // A large archive, or one made with zip -fz.
        const Line line = Walk(44, 42.6, -5.6);
        const QByteArray kml = Kml(Placemark("León", LineString(line)));
        cases.append({"a zip64 KMZ", Zip({{"doc.kml", kml}, {"images/icono.png", "\x89PNG"}}, true, true),
                      Gpx({{"León", {line}}}), "20", true, kml, true});
    }
    {
        // Zipped from a folder, on macOS, which adds a copy of each file's
        // attributes.
        const Line line = Walk(38, 39.47, -0.38);
        const QByteArray kml = Kml(Placemark("Valencia", LineString(line)));
        cases.append({"a KMZ whose only KML is in a folder",
                      Zip({{"Ruta/doc.kml", kml}, {"__MACOSX/Ruta/._doc.kml", "\0\5\26\7"}, {"Ruta/foto.jpg", "JFIF"}}),
                      Gpx({{"Valencia", {line}}}), "20", true, kml, true});
    }
    {
        // As OpenTracks writes it: KML 2.3, whose Track and MultiTrack are
        // in KML's own namespace, each pause a Track of its own, and an
        // empty coord with its time where the recording starts, pauses and
        // stops.
        const Line first = Walk(30, 40.42, -3.71, true, true), second = Walk(26, 40.45, -3.68, true, true);
        auto track = [](const Line& line) {
            QByteArray text = "<Track>\n<when>2023-03-17T06:00:00Z</when>";
            for (const Point& p : line)
                text += "\n<when>" + p.Time + "</when>";
            text += "\n<when>2023-03-17T07:00:00Z</when>\n<coord/>";
            for (const Point& p : line)
                text += "\n<coord>" + p.Coord() + "</coord>";
            return text + "\n<coord></coord>\n<ExtendedData/></Track>";
        };
        const QByteArray body = Placemark("Paseo", "<MultiTrack><altitudeMode>absolute</altitudeMode>"
                                                   "<interpolate>1</interpolate>" +
                                                       track(first) + track(second) + "</MultiTrack>");
        cases.append({"KML 2.3 from OpenTracks, with positions missing",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.3\">"
                      "<Document><name>Paseo</name>" +
                          body + "</Document></kml>\n",
                      Gpx({{"Paseo", {first, second}}}), "20", false, {}, false});
    }
    {
        // KML 2.3's names in a KML 2.2 document, and an empty gx:coord.
        const Line line = Walk(33, 41.65, -0.88, true, true);
        QByteArray text = "<Track><when>2023-03-17T05:00:00Z</when>";
        for (const Point& p : line)
            text += "<when>" + p.Time + "</when>";
        text += "<gx:coord> </gx:coord>";
        for (const Point& p : line)
            text += "<coord>" + p.Coord() + "</coord>";
        cases.append({"KML 2.3's Track in a KML 2.2 document", Kml(Placemark("Zaragoza", text + "</Track>")),
                      Gpx({{"Zaragoza", {line}}}), "15", false, {}, false});
    }
    {
        // A name with markup in it, and longer than the longest kept: its
        // text, cut where GPX's is.
        const Line line = Walk(21, 38.35, -0.48);
        const QByteArray name = "Ruta <span>" + QByteArray(1500, 'x') + "</span> <![CDATA[<fin>]]>";
        cases.append({"a long name with markup", Kml(Placemark(name, LineString(line))), Gpx({{name, {line}}}), "10",
                      false, {}, false});
    }
    {
        // Times as KML may give them, and as GPX takes them: a date alone
        // is its midnight; what GPX cannot take gives no time.
        const struct {
            QByteArray when, time;
        } times[] = {
            {"2010-05-28", "2010-05-28T00:00:00Z"},
            {"2010-05-28+02:00", "2010-05-28T00:00:00+02:00"},
            {"2010", ""},
            {"2010-05", ""},
            {"ayer", ""},
            {"2010-02-30", ""},
            {"2010-05-28T25:00:00Z", ""},
            {"2010-05-28T10:11:12", "2010-05-28T10:11:12"},
            {"2010-05-28T10:11:12.345-03:30", "2010-05-28T10:11:12.345-03:30"},
            {"  2012-02-29T23:59:59Z\n", "2012-02-29T23:59:59Z"},
            {"2010-05-28T10:11:12 Z", ""},
            {"&lt;2010&gt;", ""},
        };
        Line kml = Walk(static_cast<int>(std::size(times)) * 2, 37.39, -5.99, true, true), gpx = kml;
        for (qsizetype i = 0; i < kml.size(); ++i) {
            if (i % 2)
                continue;
            kml[i].Time = times[i / 2].when;
            gpx[i].Time = times[i / 2].time;
        }
        cases.append({"times as KML gives them", Kml(Placemark("Sevilla", GxTrack(kml))), Gpx({{"Sevilla", {gpx}}}),
                      "10", false, {}, false});
    }
    return cases;
}

}  // namespace kmlcases
