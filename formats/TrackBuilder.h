// SPDX-License-Identifier: GPL-3.0-or-later
// The GpxTrack that a reader of another format (KML, FIT, TCX) fills: its
// tracks and segments as the file gives them, and its points as the values
// of GPX trkpt, asked about with the runs' filter on a thread of its own, a
// batch of thousands of points behind the reader.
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
    // The points added with AddHeld from now until the next HoldText, the
    // next track or the end of the block have their texts in `text`, a
    // piece of the file that holds many of them: while they wait for their
    // answers the piece is kept once, not each text of each point.
    void HoldText(QByteArrayView text);
    // A point as Add takes it, without a time, its texts views into the
    // piece held.
    void AddHeld(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, const GpxTrack::Position& position);
    // A point packed as its reader holds it (see GpxPointList), all of one
    // size and unpacked by the same `unpack`.
    void AddPacked(QByteArrayView packed, GpxPointList::Unpacker unpack, const GpxTrack::Position& position);
    qint64 PointsRead() const { return fPointsRead; }

    // A block of the file has been read: once enough points have been added
    // since the last hand-over, those handed over then have their answers,
    // and those added since are handed over.
    void BlockRead();

    // The track, once every point has its answer. Throws a GpxWithoutPoints
    // with `noPoints` when no point was read.
    GpxTrack Finish(const QString& noPoints);

private:
    // A point waiting for its answer: where its texts are in the text of its
    // batch, each (lat, lon, ele, time) from Start; a packed point is Size[0]
    // bytes at Start.
    struct Pending {
        qsizetype Start;
        quint16 At[4], Size[4];
        bool NewSegment;
    };
    // Points waiting for their answers, and the texts they are kept with.
    struct Batch {
        std::vector<Pending> Points;
        std::string Text;
    };
    void Wait(qsizetype start, const QByteArrayView (&texts)[4], const GpxTrack::Position& position);
    void Keep(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time, bool newSegment);
    void Answer(Batch& batch, const char* answers);
    void Settle();
    void Answered(bool newSegment, bool kept);

    GpxTrack fTrack;
    std::unique_ptr<gpx::FilterThread> fFilterThread;  // with a filter
    // The points handed over to the filter, and those added since: each
    // batch is let go of at once when answered, and its room used again.
    Batch fHanded, fAdded;
    QByteArrayView fHeld;       // the piece that AddHeld's texts are in,
    qsizetype fHeldAt = -1;     // and where it is kept in fAdded's text (-1: not yet)
    qint64 fPointsRead = 0;
    bool fNewSegment = false;       // a segment has started since the last point read
    bool fSegmentStarting = false;  // no point kept yet in the latest segment
    GpxPointList::Unpacker fUnpack = nullptr;  // the points are packed
};

}  // namespace formats
