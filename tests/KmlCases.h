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
inline QByteArray Zip(const QList<QPair<QString, QByteArray>>& entries, bool compressed = true)
{
    auto little = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i) & 0xFF);
    };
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
        QByteArray common;
        little(common, 20, 2);
        little(common, 0x0800, 2);  // the name in UTF-8
        little(common, compressed ? Z_DEFLATED : 0, 2);
        little(common, 0, 2);
        little(common, 0x21, 2);    // 1980-01-01
        little(common, crc, 4);
        little(common, static_cast<quint32>(data.size()), 4);
        little(common, static_cast<quint32>(bytes.size()), 4);
        little(common, static_cast<quint32>(utf8.size()), 2);
        little(common, 0, 2);
        directory += "PK\x01\x02";
        little(directory, 20, 2);
        directory += common;
        directory += QByteArray(2 + 2 + 2 + 4, 0);  // comment, disk, attributes
        little(directory, static_cast<quint32>(zip.size()), 4);
        directory += utf8;
        zip += "PK\x03\x04" + common + utf8 + data;
    }
    const auto count = static_cast<quint32>(entries.size());
    const auto offset = static_cast<quint32>(zip.size());
    zip += directory + "PK\x05\x06";
    little(zip, 0, 4);
    little(zip, count, 2);
    little(zip, count, 2);
    little(zip, static_cast<quint32>(directory.size()), 4);
    little(zip, offset, 4);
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
    return cases;
}

}  // namespace kmlcases
