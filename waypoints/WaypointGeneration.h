// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's run: a waypoint every chosen number of kilometres along a track,
// written as an OziExplorer waypoint file next to the track.
#pragma once

#include "common/Global.h"
#include "common/GpxFile.h"
#include "formats/PltFile.h"

// One parsed track point.
struct TTrackPoint {
    double Lat = 0;     // degrees, north positive
    double LatRad = 0;
    double Lon = 0;     // degrees, east positive
    double LonRad = 0;
    float Alt = 0;      // in the file's unit, held in single precision
    double Date = 0;    // day number with fraction
};

// Great-circle distance in kilometres (one nautical mile per arc minute), or
// -1 when it cannot be computed.
double GreatCircleKm(const TTrackPoint& a, const TTrackPoint& b);

// Generates the waypoint file for the track in `lines` (loaded, not yet
// accepted; the list is consumed). `spacingText` is the spacing in km as the
// window shows it, `trackPath` the track's path as typed. Returns false when
// the lines are not a track; true when the file was written or the user chose
// not to overwrite it. Throws RunError, saying what happened, for a point line
// that cannot be read, a waypoint file that cannot be saved (with the reason)
// and a waypoint file name that leads to the track itself; no waypoint file
// is written then. `locale` gives the thousands separator of the descriptions.
bool GenerateWaypoints(LineList& lines, const QString& spacingText, const QString& trackPath,
                       const LocaleSettings& locale = LocaleSettings::System());

// The same for the GPX track at `trackPath`, read here: a GPX waypoint file
// "<name> - Waypoints.gpx" next to the track, with the same questions and
// messages. The waypoints are placed as the points are read, so that only
// their points are kept. Throws RunError as LoadGpxTrack does for a file that
// is not a usable GPX track.
void GenerateGpxWaypoints(const QString& trackPath, const QString& spacingText,
                          const LocaleSettings& locale = LocaleSettings::System());
