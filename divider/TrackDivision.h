// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's run: a track split into numbered part files of a fixed number of
// points, next to the track.
#pragma once

#include "common/Global.h"
#include "common/RunOutcome.h"
#include "formats/FitFile.h"
#include "formats/GpxFile.h"
#include "formats/KmlFile.h"
#include "formats/PltFile.h"
#include "formats/TrackFormat.h"
#include "formats/TcxFile.h"

#include <QHash>
#include <QList>
#include <QSet>

// The files named as parts in folders ("<n>" and what follows it), each
// folder listed once: a run of many tracks into one folder lists it once
// for all of them, not once for each track. Parts that the runs save are
// added as they are saved.
class FolderParts {
public:
    // The numbers n of the files in `folder` named "<n><suffix>", n from 1.
    QList<qint64> Numbers(const QString& folder, const QString& suffix);
    void Saved(const QStringList& paths);

private:
    using Suffixes = QHash<QString, QSet<qint64>>;
    Suffixes& Listed(const QString& folder);
    static void Add(Suffixes& suffixes, const QString& name);

    QHash<QString, Suffixes> fFolders;  // by absolute path
};

// Partivia's run, the one door to it: divides the track at `trackPath` (a
// .plt, a GPX, a KML or a KMZ, told apart by content) into parts of
// `perText` points, the number as the window shows it, written as
// "<n> - <name>" in the track's folder. Tells `questions` into how many
// parts before any is written.
// Never throws: every ending is in the outcome, with its message. The parts
// go into `outputFolder`, with the same names, when one is given.
// `listed`, when given, keeps the folders' part names from one run to the
// next (a run of many tracks); otherwise the run lists its folder itself.
RunOutcome RunTrackDivision(const QString& trackPath, const QString& perText, RunQuestions& questions,
                            const QString& outputFolder = QString(), FolderParts* listed = nullptr);

// Divides the track in `lines` (loaded, not yet accepted; the list is
// consumed). A refusal, with nothing written, when the lines are not a
// track or the number of points per part is below 1. Throws RunError,
// saying what happened: with nothing written when a part name leads to the
// track itself or to another part (through a link, or letter case), or is
// too long for the disk; with the reason when a part cannot be saved, the
// parts before it saved and no file from it on written. When it succeeds,
// every part is on the device, and the outcome's notes hold the lines to
// show after its message: parts of an earlier division left in the folder,
// a disk that cannot confirm its writes. The message of a failure ends with
// the parts left from before in the same way.
RunOutcome DivideTrack(LineList& lines, const QString& perText, const QString& trackPath, RunQuestions& questions,
                       const QString& outputFolder = QString(), FolderParts* listed = nullptr);

// The same for a GPX track (its points are consumed): parts "<n> - <name>.gpx"
// of the source's version, each holding a trk (or a rte, for a track read from
// its routes) for every source track it covers, with that track's own
// elements, and every point as it stood in the source; with the same
// questions and messages. A refusal when the track has no points or the
// number of points per part is below 1.
RunOutcome DivideTrack(GpxTrack& track, const QString& perText, const QString& trackPath, RunQuestions& questions,
                       const QString& outputFolder = QString(), FolderParts* listed = nullptr);

// A GPX file of the source's version holding the points `first` to
// `first + count - 1` of `track`: for each source track (or route) they
// cover, one trk (or rte) with that track's own elements, and in a trk a new
// trkseg wherever a segment of the source starts; every point as it stood.
// With a part `number`, each is named as its track (or `fallbackName`) with
// the number after it; with 0, as its track, if it has a name. The text goes
// into the file as one piece, its lines already broken.
LineList GpxFileOfPoints(const GpxTrack& track, qsizetype first, qsizetype count, qint64 number = 0,
                         const QString& fallbackName = QString());
