// SPDX-License-Identifier: GPL-3.0-or-later
// Track files (.plt) as the programs see them: loaded into a line list by
// fixed rules, and the test that accepts a track.
#pragma once

#include "common/LineList.h"

#include <QString>

#include <functional>

class QFile;

// Opens the file at `path` for reading when it is a plain file, without
// waiting on anything else (a folder, a FIFO, a device). False otherwise.
// What a reader of track files says when a file cannot be read, and when
// it is too large to be held.
QString CannotReadMessage(const QString& path);
QString TooLargeToReadMessage(const QString& path);
// Throws the RunError of a file that is no correct track, saying `what` is
// wrong with it.
[[noreturn]] void FailAsTrack(const QString& what);

bool OpenPlainFile(QFile& file, const QString& path);

// Reads the whole file at `path` into a line list. Throws RunError when the
// file cannot be opened or read, or is not a plain file (a folder, a FIFO, a
// device): such a path is refused at once, without waiting on it.
//
// The first line that is not blank is read first, in small pieces: when it
// does not name OziExplorer the file cannot be a track, and it loads as an
// empty list without the rest being read.
LineList LoadTrackLines(const QString& path);

// A track file's text as LoadTrackLines reads it: Size bytes in a block that
// holds one byte more. No block when the first line does not name
// OziExplorer, and the rest was not read.
struct TrackText {
    LineList::Block Block;
    qsizetype Size = 0;
};

// Reads the file at `path` as LoadTrackLines does, without splitting it into
// lines. With `arrived`, the file is read in parts of a few megabytes, and
// `arrived` is told after each of the block and how many of its bytes hold
// the file so far, so that they can be worked on while the rest is read
// (whoever keeps the block keeps it whatever happens to the read). A file
// that grew while it was read is read to its end into another block, of
// which `arrived` is not told.
TrackText ReadTrackText(const QString& path,
                        const std::function<void(const LineList::Block&, qsizetype)>& arrived = {});

// Removes the empty lines and tells whether what remains is a track: at least
// six lines, the first one containing "oziexplorer" in any letter case.
bool CheckTrackLines(LineList& lines);
