// SPDX-License-Identifier: GPL-3.0-or-later
// KML and KMZ tracks, as Google Maps, Google Earth and route sites give
// them: recognised by their content whatever their name, and read as a
// stream into the same GpxTrack that a GPX track gives, so that both runs
// answer them in GPX as they answer a GPX track.
#pragma once

#include "formats/GpxFile.h"
#include "formats/TrackFormat.h"  // which reader a file goes to, for those that read KML

#include <QString>

// Whether the file at `path` is a KML document: its root element is `kml`,
// in the namespace of KML 2.3 or 2.2 or of Google Earth's older KML 2.0, 2.1
// and 2.2. Only the file's start up to the root element is read; a file that
// cannot be read is not KML.
bool IsKmlFile(const QString& path);

// Whether the file at `path` is a zip, which is how a KMZ starts: what it
// holds is looked at when it is read.
bool IsKmzFile(const QString& path);

// Reads the KML file, or the main KML of the KMZ file, at `path` in one
// pass: every Placemark with a LineString, a gx:Track, a MultiGeometry of
// lines or a gx:MultiTrack (KML 2.3's Track and MultiTrack alike) is a track
// named by the placemark's name (at most LongestTrackName characters of it),
// in the order of the document, each line of it a segment. Each point
// becomes the text of a GPX 1.1 trkpt with its lat and lon as the file wrote
// them, and its ele and time where the file gave an altitude and a time: a
// date alone is its midnight, and a time that GPX cannot take (a year, a
// year and month, a text that is no time) is left out. An empty coord of a
// track is a position missing: it gives no point, and its time goes with it.
//
// The main KML of a KMZ is its doc.kml, or else the first .kml at its root,
// or else the only .kml in a folder; it is inflated as it is read, never
// unpacked to the disk nor held whole.
//
// Throws RunError, saying what is wrong and on which line and column, when
// the file cannot be read, is not well-formed XML, has a document type
// declaration, has a tag, comment or name longer than LongestXmlToken, or
// has a coordinate that is not a number in range (an altitude within 1000
// km of sea level); for a
// KMZ, also when it is not a zip that can be read or its KML is damaged, or
// would inflate to more than 100 times the KMZ's size (and never to more
// than 1 GiB). A KML without tracks, a root that is not KML's, and a KMZ
// without a KML (or with several in folders and none at its root) are
// refused with a GpxWithoutPoints. `keep` is the filter that LoadGpxTrack takes,
// asked in the same way about every point (never about a route point).
GpxTrack LoadKmlTrack(const QString& path, const GpxPointFilter& keep = {});
