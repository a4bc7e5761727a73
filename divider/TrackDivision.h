// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's run: a track split into numbered part files of a fixed number of
// points, next to the track.
#pragma once

#include "common/Global.h"
#include "common/GpxFile.h"
#include "formats/PltFile.h"

// Divides the track in `lines` (loaded, not yet accepted; the list is
// consumed) into parts of `perText` points, written as "<n> - <name>" in the
// track's folder. Returns false, with nothing written, when the lines are not
// a track or the number of points per part is below 1. Throws RunError,
// saying what happened: with nothing written when a part name leads to the
// track itself or to another part (through a link, or letter case), or is
// too long for the disk; with the reason when a part cannot be saved, the
// parts before it saved and no file from it on written. When it returns
// true, every part is on the device. `note`, when given, receives the lines
// to show after the box that says so: parts of an earlier division left in
// the folder, a disk that cannot confirm its writes; empty when none. The
// message of a failure ends with the parts left from before in the same way.
bool DivideTrack(LineList& lines, const QString& perText, const QString& trackPath, QString* note = nullptr);

// The same for a GPX track (its points are consumed): parts "<n> - <name>.gpx"
// of the source's version, each holding a trk (or a rte, for a track read from
// its routes) for every source track it covers, with that track's own
// elements, and every point as it stood in the source; with the same
// questions and messages. Returns false when the track has no
// points or the number of points per part is below 1.
bool DivideTrack(GpxTrack& track, const QString& perText, const QString& trackPath, QString* note = nullptr);
