// SPDX-License-Identifier: GPL-3.0-or-later
// The blocks of a file that have been handed to the parser and may still be
// needed: every element we keep is copied from them, once, as a range of the
// file's bytes.
#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <deque>

namespace gpx {

class HeldInput {
public:
    // `origin`: where the first block starts in the file.
    explicit HeldInput(qint64 origin = 0) : fEnd(origin) {}

    // A buffer to read the next block into: one let go of, when there is one.
    QByteArray Spare() { return std::move(fSpare); }

    // Holds the next block of the file, which starts where the one before
    // ended. Returns its bytes, which stay where they are while it is held.
    const char* Add(QByteArray block);

    // Where the last block ends in the file.
    qint64 End() const { return fEnd; }

    // Calls `piece(bytes, size)` for the held bytes from `from` to `to`, in
    // order. False, with nothing called, when some of them are not held.
    template <typename Piece>
    bool ForEachPiece(qint64 from, qint64 to, Piece piece) const
    {
        if (from > to || fBlocks.empty() || from < fBlocks.front().Base || to > fEnd)
            return false;
        for (const Block& block : fBlocks) {
            const qint64 end = std::min(to, block.Base + block.Bytes.size());
            if (from >= block.Base && from < end) {
                piece(block.Bytes.constData() + (from - block.Base), end - from);
                from = end;
            }
        }
        return true;
    }

    // The bytes from `from` to `to`, as many of them as are held.
    QByteArray Bytes(qint64 from, qint64 to) const;

    // Lets go of the blocks that end at or before `needed`, but the last.
    void ReleaseBefore(qint64 needed);

    qint64 HeldBytes() const { return fHeldBytes; }
    // The most bytes held at once.
    qint64 PeakHeldBytes() const { return fPeakBytes; }

private:
    struct Block {
        QByteArray Bytes;
        qint64 Base = 0;  // where it starts in the file
    };
    std::deque<Block> fBlocks;
    qint64 fEnd = 0;
    qint64 fHeldBytes = 0, fPeakBytes = 0;
    QByteArray fSpare;
};

}  // namespace gpx
