// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's reduction: a track brought down to a number of points that a
// GPS unit holds, keeping the points that carry its shape, written as one
// track next to the original (and, if asked, cut into parts as a division
// cuts them).
#pragma once

#include "common/RunOutcome.h"
#include "formats/GpxFile.h"

#include <QString>

#include <vector>

// The points of a track that a reduction keeps.
struct TrackReduction {
    std::vector<qsizetype> Kept;  // indices into the track, ascending
    // The largest cross-track distance, in metres, of a point left out: how
    // far from the reduced line the original one goes at most. 0 when no
    // point is left out.
    double LargestMetres = 0;
};

// The fewest points a reduction of a track can keep: every segment keeps
// its first and last point (one for a segment of one point).
// `segmentStarts` holds the first index of each segment, ascending; the
// track's first point starts one whether it is there or not.
qsizetype FewestPointsKept(qsizetype points, const std::vector<qsizetype>& segmentStarts);

// Reduces the track of `positions` to at most `most` points (no fewer than
// FewestPointsKept): every segment keeps its first and last point, and the
// points kept are those that take the reduced line closest to the original.
// A point within a centimetre of the line is never kept only to fill the
// count: it carries no shape. Positions are in degrees; distances are
// measured on the sphere on which the runs measure along a track (one
// nautical mile an arc minute), not in degrees.
TrackReduction ReduceTrack(const std::vector<GpxTrack::Position>& positions,
                           const std::vector<qsizetype>& segmentStarts, qsizetype most);

// The distance in metres from `p` to the arc of great circle from `a` to
// `b` (to the nearer end when `p` lies beyond either), on that sphere: the
// rule by which a reduction is measured.
double CrossTrackMetres(const GpxTrack::Position& p, const GpxTrack::Position& a, const GpxTrack::Position& b);

// The largest cross-track distance of the points that `kept` leaves out of
// the track of `positions`: each measured from the line between the kept
// points on either side of it in its segment.
double LargestCrossTrackMetres(const std::vector<GpxTrack::Position>& positions,
                               const std::vector<qsizetype>& segmentStarts, const std::vector<qsizetype>& kept);

// Points a reduced track that the command line takes.
constexpr qint64 MinimumReducedPoints = 2;
constexpr qint64 MaximumReducedPoints = 1000000;

// The reduced track of `trackPath` for `points` points: "ruta (500
// puntos).plt" for "ruta.plt", and "ruta (500 puntos).gpx" for a GPX, KML or
// KMZ track, in the track's folder. Never the name of a part.
QString ReducedFilePath(const QString& trackPath, qint64 points, bool gpx);

// The reduction's run, the one door to it: reduces the track at `trackPath`
// (a .plt, a GPX, a KML or a KMZ, told apart by content) to at most
// `points` points and writes it as one track in the answer format of its
// input (a .plt with the track's header, or GPX), every point kept as it
// stood; a track of that many points or fewer is written whole. With
// `perText` (the points of a part, as the division takes them), the reduced
// track is not written but divided into parts named and saved as a
// division's. The result goes into `outputFolder`, with the same name, when
// one is given. Refused, with nothing written, when the result would replace
// the track itself or a file another track of the same batch wrote.
// Never throws: every ending is in the outcome; Summary says what the
// reduction did ("de 12.345 a 500 puntos, a lo sumo a 18 m del original").
RunOutcome RunTrackReduction(const QString& trackPath, qint64 points, const QString& perText,
                             RunQuestions& questions, const QString& outputFolder = QString());

// A whole number with "." between thousands ("12.345").
QString ThousandsText(qint64 number);
