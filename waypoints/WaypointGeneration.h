// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's run: a waypoint every chosen number of kilometres along a track,
// written as an OziExplorer waypoint file next to the track.
#pragma once

#include "common/Global.h"
#include "common/RunOutcome.h"
#include "formats/FitFile.h"
#include "formats/GpxFile.h"
#include "formats/KmlFile.h"
#include "formats/PltFile.h"
#include "formats/TrackFormat.h"
#include "formats/TcxFile.h"
#include "saves/FileBatch.h"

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

// Hitovia's run, the one door to it: generates the waypoint file of the
// track at `trackPath` (a .plt, a GPX, a KML or a KMZ, told apart by
// content) with a waypoint every `spacingText` km, the spacing as the
// window shows it.
// Asks `questions` before it replaces an existing waypoint file. Never
// throws: every ending is in the outcome, with its message. `locale` gives
// the thousands separator of the descriptions. The waypoint file goes into
// `outputFolder`, with the same name, when one is given. With
// `sharedSaves` (FileBatch::EachOnItsOwn), the waypoint file is saved with
// the other files of that batch, and a successful outcome carries Settle,
// which gives the final outcome once the batch has saved it.
RunOutcome RunWaypointGeneration(const QString& trackPath, const QString& spacingText, RunQuestions& questions,
                                 const LocaleSettings& locale = LocaleSettings::System(),
                                 const QString& outputFolder = QString(), FileBatch* sharedSaves = nullptr);

// The run for a .plt track whose lines are in `lines` (loaded, not yet
// accepted; the list is consumed). A refusal when the lines are not a
// track. Throws RunError, saying what happened, for a point line that
// cannot be read, a waypoint file that cannot be saved (with the reason)
// and a waypoint file name that leads to the track itself; no waypoint file
// is written then.
RunOutcome GenerateWaypoints(LineList& lines, const QString& spacingText, const QString& trackPath,
                             RunQuestions& questions, const LocaleSettings& locale = LocaleSettings::System(),
                             const QString& outputFolder = QString(), FileBatch* sharedSaves = nullptr);

// The same for the GPX track at `trackPath`, read here: a GPX waypoint file
// "<name> - Waypoints.gpx" next to the track, with the same questions and
// messages. The waypoints are placed as the points are read, so that only
// their points are kept. Throws RunError as LoadGpxTrack does for a file that
// is not a usable GPX track. `load` reads the track: LoadKmlTrack reads a
// KML or KMZ into the same points, which are then answered in GPX alike.
using GpxTrackLoader = TrackLoader;
RunOutcome GenerateGpxWaypoints(const QString& trackPath, const QString& spacingText, RunQuestions& questions,
                                const LocaleSettings& locale = LocaleSettings::System(),
                                const QString& outputFolder = QString(), FileBatch* sharedSaves = nullptr,
                                GpxTrackLoader load = &LoadGpxTrack);

// Whether the file at `path` is a waypoint file, an OziExplorer one or a GPX
// of waypoints alone, and not a track that happens to bear such a name: it
// holds no track or route point.
bool IsWaypointFile(const QString& path);
