// SPDX-License-Identifier: GPL-3.0-or-later
// FIT activities and courses, as GPS units and watches record them (Garmin,
// Wahoo, Coros, Suunto...): recognised by their header whatever their name,
// and read as a stream into the same GpxTrack that a GPX track gives, so
// that both runs answer them in GPX as they answer a GPX track.
#pragma once

#include "formats/GpxFile.h"

#include <QString>

// Whether the file at `path` starts as a FIT file: a header of 12 or 14
// bytes with ".FIT" at its ninth byte. Only those bytes are read.
bool IsFitFile(const QString& path);

// Reads the FIT file at `path` in one pass, chained FIT files one after the
// other: every `record` message with a position is a track point, in the
// order of the file; each FIT file with such points is a track, named by its
// course's name or else by its sport's, and a timer stopped and started
// again starts a segment. A point's coordinates are the file's semicircles
// in degrees, written with 9 decimals (enough to give back the semicircles);
// its altitude is `enhanced_altitude` or else `altitude`, and its time the
// message's timestamp, compressed ones resolved.
//
// Throws RunError, saying what is wrong and at which byte, when the file
// cannot be read, is not a FIT file, is damaged (its header or data do not
// give the CRC they carry, a message goes past its data), is cut short, has
// a message of a local type that was never defined, or defines a field that
// the reader takes with a size that does not fit the field's type. A FIT
// without points with a position is refused with a GpxWithoutPoints. `keep`
// is the filter that LoadGpxTrack takes, asked in the same way about every
// point.
GpxTrack LoadFitTrack(const QString& path, const GpxPointFilter& keep = {});
