// SPDX-License-Identifier: GPL-3.0-or-later
// Which reader a track file goes to, told from a bounded look at its start
// whatever its name: the chosen reader then refuses, as it reads, whatever
// the rest of the file gets wrong. A file of any size is told apart in the
// same few kilobytes, and never read whole to be told.
#pragma once

#include "formats/GpxFile.h"

#include <QByteArrayView>
#include <QString>

enum class TrackFormat {
    Plt,  // anything else: the OziExplorer track reader judges it by its first line
    Gpx,  // XML whose root is gpx, or XML that is no other track format (the GPX reader says what it is)
    Kml,  // XML whose root is kml
    Kmz,  // a zip
    Fit,  // a FIT header: its size, 12 or 14, first, and ".FIT" from the ninth byte
    Tcx,  // XML whose root is TrainingCenterDatabase
};

// How many bytes of a file's start are looked at. A root element further
// in is not seen: the file then goes to the reader of the format that its
// start names, or to the GPX reader.
inline constexpr qsizetype TrackSniffSize = 64 << 10;

// The blocks in which the readers read a track file, each handed on as it
// comes: memory stays small whatever the file's size. Fuzzing reads in tiny
// blocks, so that its small inputs cross from block to block as large files
// do.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr qsizetype TrackReadBlockSize = 61;
#else
inline constexpr qsizetype TrackReadBlockSize = 256 << 10;
#endif
// Enough to reach the root element of any XML track file.
inline constexpr qsizetype RootSniffBlockSize = 4 << 10;
// The longest piece of a bad value that a reader quotes in a message.
inline constexpr qsizetype LongestShown = 40;

// The format of a file that starts with `start` (at most TrackSniffSize
// bytes of it, the whole file when shorter).
TrackFormat TrackFormatOf(QByteArrayView start);

// The format of the file at `path`, from its first TrackSniffSize bytes. A
// file that cannot be opened or read as a plain file is Plt, whose reader
// says why it cannot be read.
TrackFormat SniffTrackFormat(const QString& path);

// Whether the file at `path` is answered in GPX, not as a .plt: told from
// its first bytes where they say it (a signature, or the first character
// that is no blank), so that a look at many tracks reads little of each.
bool IsAnsweredInGpx(const QString& path);

// What reads a track of a format answered in GPX into its points, `keep`
// told of each as it is read: the one place where a format meets its reader.
using TrackLoader = GpxTrack (*)(const QString& path, const GpxPointFilter& keep);

// The reader of `format`; none for Plt, whose lines are read as they are.
TrackLoader LoaderOf(TrackFormat format);
