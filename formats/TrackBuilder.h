// SPDX-License-Identifier: GPL-3.0-or-later
// The GpxTrack that a reader of another format (FIT, TCX) fills: its tracks
// and segments as the file gives them, and its points as the values of GPX
// trkpt, asked about with the runs' filter on a thread of its own, a block
// of the file behind the reader, as a GPX track's points are.
#pragma once

#include "formats/FilterThread.h"
#include "formats/GpxFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace formats {

class TrackBuilder {
public:
    explicit TrackBuilder(GpxPointFilter keep);

    // A track starts, named `name` (blanks at either end left out); its
    // first point starts a segment.
    void StartTrack(const QString& name);
    // Names the latest track, whose name the file gives after its points.
    void NameTrack(const QString& name);
    bool HasTrack() const { return !fTrack.Tracks.empty(); }
    // The next point starts a segment.
    void StartSegment() { fNewSegment = true; }

    // A point, each text as it goes between the quotes or the tags of a
    // trkpt (`ele` and `time` may be empty), at `position`.
    void Add(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time,
             const GpxTrack::Position& position);
    // A point packed as its reader holds it (see GpxPointList), all of one
    // size and unpacked by the same `unpack`.
    void AddPacked(QByteArrayView packed, GpxPointList::Unpacker unpack, const GpxTrack::Position& position);
    qint64 PointsRead() const { return fPointsRead; }

    // A block of the file has been read: the points added during the block
    // before have their answers now, and those of this one are handed over.
    void BlockRead();

    // The track, once every point has its answer. Throws a GpxWithoutPoints
    // with `noPoints` when no point was read.
    GpxTrack Finish(const QString& noPoints);

private:
    struct Pending {
        qsizetype End;  // of its texts in fPendingText
        quint16 Lat, Lon, Ele;
        bool NewSegment;
    };
    void Keep(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time, bool newSegment);
    void Answer(const std::vector<char>& answers);
    void Settle();
    void Answered(bool newSegment, bool kept);

    GpxTrack fTrack;
    std::unique_ptr<gpx::FilterThread> fFilterThread;  // with a filter
    std::vector<Pending> fPending;
    std::string fPendingText;
    qint64 fPointsRead = 0;
    bool fNewSegment = false;       // a segment has started since the last point read
    bool fSegmentStarting = false;  // no point kept yet in the latest segment
    GpxPointList::Unpacker fUnpack = nullptr;  // the points are packed
};

}  // namespace formats
