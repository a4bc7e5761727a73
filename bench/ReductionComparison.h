// SPDX-License-Identifier: GPL-3.0-or-later
// The reductions compared by how far they stray from the original track.
#pragma once

#include "formats/GpxFile.h"

#include <QString>

#include <vector>

// Prints, for the bench's track and tracks shaped like real ones, the
// largest cross-track distance that Partivia's reduction, Visvalingam–
// Whyatt and GPSBabel's simplify,count=N leave, for a few counts. GPSBabel's
// files are written in `folder`.
void CompareReductions(const std::vector<GpxTrack::Position>& benchTrack, const QString& folder);
