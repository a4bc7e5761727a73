// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/HeldInput.h"

namespace gpx {

const char* HeldInput::Add(QByteArray block)
{
    if (block.isEmpty())
        return "";
    // Taken before the move below, which leaves `block` without its bytes.
    const qint64 size = block.size();
    fBlocks.push_back({std::move(block), fEnd});
    fEnd += size;
    fHeldBytes += size;
    fPeakBytes = std::max(fPeakBytes, fHeldBytes);
    return fBlocks.back().Bytes.constData();
}

QByteArray HeldInput::Bytes(qint64 from, qint64 to) const
{
    QByteArray out;
    // A range that runs past the end is cut to fEnd, since ForEachPiece would refuse it whole; one
    // that starts before the first held block gives an empty result.
    if (!fBlocks.empty() && from >= fBlocks.front().Base)
        ForEachPiece(from, std::min(to, fEnd),
                     [&](const char* bytes, qint64 size) { out.append(bytes, size); });
    return out;
}

void HeldInput::ReleaseBefore(qint64 needed)
{
    // With blocks at 0 and 100, `needed` 100 lets the first go and 99 keeps it.
    while (fBlocks.size() > 1 && fBlocks.front().Base + fBlocks.front().Bytes.size() <= needed) {
        fHeldBytes -= fBlocks.front().Bytes.size();
        fSpare = std::move(fBlocks.front().Bytes);
        fBlocks.pop_front();
    }
}

}  // namespace gpx
