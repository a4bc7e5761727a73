// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/TrackBuilder.h"

#include <algorithm>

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
    const qsizetype start = static_cast<qsizetype>(fAdded.Text.size());
    for (const QByteArrayView text : {lat, lon, ele, time})
        fAdded.Text.append(text.data(), text.size());
    const char* const at = fAdded.Text.data() + start;
    const QByteArrayView texts[4] = {QByteArrayView(at, lat.size()), QByteArrayView(at + lat.size(), lon.size()),
                                     QByteArrayView(at + lat.size() + lon.size(), ele.size()),
                                     QByteArrayView(at + lat.size() + lon.size() + ele.size(), time.size())};
    Wait(start, texts, position);
    fAdded.Points.back().NewSegment = newSegment;
}

void TrackBuilder::HoldText(QByteArrayView text)
{
    fHeld = text;
    fHeldAt = -1;
}

void TrackBuilder::AddHeld(QByteArrayView lat, QByteArrayView lon, QByteArrayView ele,
                           const GpxTrack::Position& position)
{
    if (!fFilterThread) {
        Add(lat, lon, ele, {}, position);
        return;
    }
    ++fPointsRead;
    if (fHeldAt < 0) {
        fHeldAt = static_cast<qsizetype>(fAdded.Text.size());
        fAdded.Text.append(fHeld.data(), fHeld.size());
    }
    // The texts where they stand in the copy of the piece, from the first.
    fFilterThread->Add(false, position);
    const char* const start = std::min(lat.data(), lon.data());
    Pending& pending = fAdded.Points.emplace_back();
    pending.Start = fHeldAt + (start - fHeld.data());
    pending.At[0] = static_cast<quint16>(lat.data() - start);
    pending.At[1] = static_cast<quint16>(lon.data() - start);
    pending.At[2] = static_cast<quint16>(ele.isEmpty() ? 0 : ele.data() - start);
    pending.Size[0] = static_cast<quint16>(lat.size());
    pending.Size[1] = static_cast<quint16>(lon.size());
    pending.Size[2] = static_cast<quint16>(ele.size());
    pending.NewSegment = std::exchange(fNewSegment, false);
}

// A point whose texts are kept in fAdded's text from `start` on, handed to the
// filter.
void TrackBuilder::Wait(qsizetype start, const QByteArrayView (&texts)[4], const GpxTrack::Position& position)
{
    fFilterThread->Add(false, position);
    Pending pending{start, {}, {}, false};
    const char* const base = fAdded.Text.data() + start;
    for (int i = 0; i < 4; ++i) {
        pending.At[i] = static_cast<quint16>(texts[i].isEmpty() ? 0 : texts[i].data() - base);
        pending.Size[i] = static_cast<quint16>(texts[i].size());
    }
    fAdded.Points.push_back(pending);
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
    fAdded.Points.push_back(
        {static_cast<qsizetype>(fAdded.Text.size()), {}, {static_cast<quint16>(packed.size())}, newSegment});
    fAdded.Text.append(packed.data(), packed.size());
}

void TrackBuilder::BlockRead()
{
    // The points go to the filter in batches large enough to be shared by
    // the threads of a large machine (its distances a few thousand points a
    // thread), a few blocks of a file at a time.
    constexpr size_t BatchPoints = 16384;
    if (!fFilterThread || fAdded.Points.size() < BatchPoints)
        return;
    const std::vector<char> answers = fFilterThread->Exchange();
    Answer(fHanded, answers.data());
    std::swap(fHanded, fAdded);
    fHeldAt = -1;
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

// The filter's answers for the points of `batch`, in order; the batch is
// then empty.
void TrackBuilder::Answer(Batch& batch, const char* answers)
{
    const QByteArrayView kept(batch.Text);
    for (size_t i = 0; i < batch.Points.size(); ++i) {
        const Pending& pending = batch.Points[i];
        auto text = [&](int which) { return kept.sliced(pending.Start + pending.At[which], pending.Size[which]); };
        if (answers[i] && fUnpack) {
            Answered(pending.NewSegment, true);
            fTrack.Points.AppendPacked(kept.sliced(pending.Start, pending.Size[0]), fUnpack);
        } else if (answers[i]) {
            Keep(text(0), text(1), text(2), text(3), pending.NewSegment);
        } else {
            Answered(pending.NewSegment, false);
        }
    }
    batch.Points.clear();
    batch.Text.clear();
}

// Answers for every point waiting for one: those handed over, then those
// added since.
void TrackBuilder::Settle()
{
    if (!fFilterThread || (fHanded.Points.empty() && fAdded.Points.empty()))
        return;
    const std::vector<char> answers = fFilterThread->Finish();
    const size_t handed = fHanded.Points.size();
    Answer(fHanded, answers.data());
    Answer(fAdded, answers.data() + handed);
    fHeldAt = -1;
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
