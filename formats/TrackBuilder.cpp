// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/TrackBuilder.h"

namespace formats {

TrackBuilder::TrackBuilder(GpxPointFilter keep)
{
    if (keep)
        fFilterThread = std::make_unique<gpx::FilterThread>(std::move(keep));
}

// A track starts where the points kept so far end: those waiting for an
// answer get theirs first.
void TrackBuilder::StartTrack(const QString& name)
{
    Settle();
    fTrack.Tracks.push_back({fTrack.Count(), name.trimmed(), {}});
    fNewSegment = true;
}

void TrackBuilder::NameTrack(const QString& name)
{
    if (!fTrack.Tracks.empty())
        fTrack.Tracks.back().Name = name.trimmed();
}

void TrackBuilder::Add(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time,
                       const GpxTrack::Position& position)
{
    ++fPointsRead;
    const bool newSegment = std::exchange(fNewSegment, false);
    if (!fFilterThread) {
        Keep(lat, lon, ele, time, newSegment);
        return;
    }
    fFilterThread->Add(false, position);
    for (const QByteArrayView text : {lat, lon, ele, time})
        fPendingText.append(text.data(), text.size());
    fPending.push_back({static_cast<qsizetype>(fPendingText.size()), static_cast<quint16>(lat.size()),
                        static_cast<quint16>(lon.size()), static_cast<quint16>(ele.size()), newSegment});
}

void TrackBuilder::AddPacked(QByteArrayView packed, GpxPointList::Unpacker unpack, const GpxTrack::Position& position)
{
    ++fPointsRead;
    fUnpack = unpack;
    const bool newSegment = std::exchange(fNewSegment, false);
    if (!fFilterThread) {
        Answered(newSegment, true);
        fTrack.Points.AppendPacked(packed, unpack);
        return;
    }
    fFilterThread->Add(false, position);
    fPendingText.append(packed.data(), packed.size());
    fPending.push_back({static_cast<qsizetype>(fPendingText.size()), 0, 0, 0, newSegment});
}

void TrackBuilder::BlockRead()
{
    if (fFilterThread)
        Answer(fFilterThread->Exchange());
}

GpxTrack TrackBuilder::Finish(const QString& noPoints)
{
    Settle();
    if (fPointsRead == 0)
        throw GpxWithoutPoints(noPoints);
    return std::move(fTrack);
}

void TrackBuilder::Keep(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele, QByteArrayView time,
                        bool newSegment)
{
    Answered(newSegment, true);
    fTrack.Points.AppendValues(lat, lon, ele, time);
}

// The filter's answers for the first points waiting for one, in order.
void TrackBuilder::Answer(const std::vector<char>& answers)
{
    qsizetype start = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        const Pending& pending = fPending[i];
        if (answers[i] && fUnpack) {
            Answered(pending.NewSegment, true);
            fTrack.Points.AppendPacked(QByteArrayView(fPendingText).sliced(start, pending.End - start), fUnpack);
        } else if (answers[i]) {
            const QByteArrayView text = QByteArrayView(fPendingText).sliced(start, pending.End - start);
            Keep(text.first(pending.Lat), text.sliced(pending.Lat, pending.Lon),
                 text.sliced(pending.Lat + pending.Lon, pending.Ele), text.sliced(pending.Lat + pending.Lon + pending.Ele),
                 pending.NewSegment);
        } else {
            Answered(pending.NewSegment, false);
        }
        start = pending.End;
    }
    fPending.erase(fPending.begin(), fPending.begin() + static_cast<qsizetype>(answers.size()));
    fPendingText.erase(0, start);
    for (Pending& pending : fPending)
        pending.End -= start;
}

// Answers for every point waiting for one.
void TrackBuilder::Settle()
{
    if (fFilterThread && !fPending.empty())
        Answer(fFilterThread->Finish());
}

// Notes that a point read was answered for, kept or not, in the order of the
// file: the first point kept after a segment starts starts a segment among
// the points kept.
void TrackBuilder::Answered(bool newSegment, bool kept)
{
    fSegmentStarting = fSegmentStarting || newSegment;
    if (kept && fSegmentStarting) {
        fTrack.SegmentStarts.push_back(fTrack.Count());
        fSegmentStarting = false;
    }
}

}  // namespace formats
