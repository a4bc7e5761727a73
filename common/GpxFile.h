// SPDX-License-Identifier: GPL-3.0-or-later
// GPX tracks: recognised by their content whatever their name, read as a
// stream into the points that the runs need, each point kept as the XML text
// it stood as, so that what it carries can be written again.
#pragma once

#include "common/TrackFile.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamNamespaceDeclaration>

#include <vector>

inline constexpr QStringView Gpx10Namespace = u"http://www.topografix.com/GPX/1/0";
inline constexpr QStringView Gpx11Namespace = u"http://www.topografix.com/GPX/1/1";

// The points of a GPX file: every trkpt of every trkseg of every trk in file
// order, or, in a file without track points, every rtept of its routes.
struct GpxTrack {
    struct Position {
        double Lat = 0;  // degrees, north positive
        double Lon = 0;  // degrees, east positive
    };
    // A trk, or a rte when the routes are the points: where its points start.
    struct Track {
        qsizetype FirstPoint = 0;
        QString Name;
    };

    // One line per point: the point as a trkpt element in UTF-8, indented,
    // its GPX elements in the default namespace of the file it goes into,
    // the rest (extensions) with the prefixes of the source.
    LineList Points;
    std::vector<Position> Positions;        // one per point
    std::vector<qsizetype> SegmentStarts;   // the first point of each trkseg or rte
    std::vector<Track> Tracks;
    // The points are GPX 1.0 elements (course, speed, url...), which a GPX
    // 1.1 file would not take; otherwise 1.1 (also a file without namespace).
    bool Version10 = false;
    // Prefixes that the points may use, declared on the elements around them.
    QXmlStreamNamespaceDeclarations Namespaces;

    qsizetype Count() const { return static_cast<qsizetype>(Positions.size()); }
    // The name of the track that point `index` belongs to.
    QString TrackNameAt(qsizetype index) const;
};

// Whether the file at `path` is a GPX document: its root element is `gpx`,
// in the namespace of GPX 1.0 or 1.1 or in none. Only the file's start up to
// the root element is read; a file that cannot be read is not GPX.
bool IsGpxFile(const QString& path);

// Reads the GPX file at `path`. Throws RunError, saying what is wrong and on
// which line, when the file cannot be read, is not well-formed XML, has a
// document type declaration (a GPX never needs one, and its entities could
// reach outside the file or expand without end), or has a point without a
// usable lat or lon. A file without points gives an empty track.
GpxTrack LoadGpxTrack(const QString& path);

// What a point line of a GpxTrack holds for a waypoint: the text of its lat
// and lon attributes, and of its ele and time elements (empty when absent).
struct GpxPointFields {
    QString Lat, Lon, Ele, Time;
};
GpxPointFields ReadGpxPointFields(QByteArrayView pointLine);

// Starts a GPX file that we write: the XML declaration and the root's start
// tag, GPX 1.1 or 1.0, declaring the given prefixes besides GPX's own.
void AppendGpxStart(LineList& lines, QStringView creator, bool version10 = false,
                    const QXmlStreamNamespaceDeclarations& namespaces = {});

// Text made safe for XML element content, or for an attribute value between
// double quotes. Line breaks and tabs become character references, so that
// the text stays on one line and reads back the same.
QString XmlText(QStringView text);
QString XmlAttribute(QStringView text);
