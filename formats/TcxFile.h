// SPDX-License-Identifier: GPL-3.0-or-later
// TCX tracks, Garmin's Training Center XML, as older units and web services
// export them: recognised by their content whatever their name, and read as
// a stream into the same GpxTrack that a GPX track gives, so that both runs
// answer them in GPX as they answer a GPX track.
#pragma once

#include "formats/GpxFile.h"

#include <QString>

// Whether the file at `path` is a TCX document: its root element is
// TrainingCenterDatabase in the namespace of TCX 2, with any prefix. Only
// the file's start up to the root element is read; a file that cannot be
// read is not TCX.
bool IsTcxFile(const QString& path);

// Reads the TCX file at `path` in one pass: every Activity (multisport ones
// included) and every Course is a track, named by its Id or its Name, in the
// order of the document; each Track of its laps, or of the course, is a
// segment; and each Trackpoint with a Position is a point, its coordinates
// as the file wrote them, with its AltitudeMeters as ele and its Time as
// time where it has them. Trackpoints without a position (a pause, an
// indoor lap) are passed over.
//
// Throws RunError, saying what is wrong and on which line and column, when
// the file cannot be read, is not well-formed XML, is not in an encoding
// that can be read, has a document type declaration, or has a coordinate or
// altitude that is not a number in range. A TCX without positioned points is
// refused with a GpxWithoutPoints. `keep` is the filter that LoadGpxTrack
// takes, asked in the same way about every point.
GpxTrack LoadTcxTrack(const QString& path, const GpxPointFilter& keep = {});
