// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that never leave a broken file where a good one stood: temporary
// files, forced out to the device, renamed into place, their folders synced,
// and the reasons of a failure in the user's words (saves/SaveReasons.h).
#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class LineList;

class PendingSave;

// Writes every line followed by CR LF, the last one too, through a temporary
// file renamed over the target: a failed save leaves the old file as it was
// and no temporary file, and a successful one is on the device when it
// returns. Through a symbolic link, or a chain of them, the file at its end
// is replaced (or created), and every link keeps pointing where it did.
// Returns false on failure, with the reason in *error in the words of
// SaveFailureReason.
bool SaveLines(const LineList& lines, const QString& path, QString* error = nullptr);

// Saves many line lists, each to its own file, with the guarantees of
// SaveLines, but without waiting for the device once per file: files are
// written to temporary files as they are added, then forced out, renamed and
// their folders synced a group at a time, so that the device writes a group
// while the next files are being written. Few files are open at any time.
//
// By default the files are one save (the parts of a track): when a file
// cannot be saved, the files added before it are saved and on the device,
// that file and those after it are not (an old file of the same name stays
// as it was), and no temporary file is left; FailedPath and Reason then say
// which file and why. With EachOnItsOwn the files are saves of their own
// that only share the waits (the results of many tracks run at once): one
// that fails leaves the others to be saved, and each file's outcome is
// known through Result once its group has been saved (Settled).
//
// A program stopped by a signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT and every
// other whose default ends it) removes the temporary files of the group in
// progress first.
class FileBatch {
public:
    enum class Failures { StopTheRest, EachOnItsOwn };

    // How one file's save ended.
    struct FileResult {
        enum class State {
            Pending,      // written to its temporary file, its group not yet saved
            Saved,        // in place, on the device unless Unconfirmed
            NotSaved,     // not saved, for Reason; an old file of its name is as it was
            FolderUnsynced,  // in place, but its folder could not be synced, for Reason:
                             // it may not be on the device yet
        };
        State Ended = State::Pending;
        bool Unconfirmed = false;  // the disk cannot sync: whether it is on the device cannot be known
        QString Reason;
    };

    explicit FileBatch(Failures failures = Failures::StopTheRest);
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();  // files not yet finished are not saved

    // Writes `lines` for the file at `path`, as SaveLines writes them.
    // Returns false when this file (or, by default, one before it) could
    // not be saved; by default nothing more is saved after that.
    bool Add(const LineList& lines, const QString& path);

    // Saves every file added so far; true when every file added is saved
    // and on the device.
    bool Finish();

    // How many files have been added.
    qsizetype Count() const { return static_cast<qsizetype>(fResults.size()); }
    // The outcome of the `index`th file added, from 0.
    const FileResult& Result(qsizetype index) const { return fResults.at(index); }
    // With EachOnItsOwn, whether every file added so far has its outcome.
    bool Settled() const { return fPending.empty(); }

    // The file that could not be saved; empty when every file was put in
    // place but FailedFolder could not be synced, so that the files may not
    // be on the device yet.
    const QString& FailedPath() const { return fFailedPath; }
    const QString& FailedFolder() const { return fFailedFolder; }
    const QString& Reason() const { return fReason; }

    // Whether the disk cannot sync at all (some network and FUSE file
    // systems): the files were written, but whether they are on the device
    // yet cannot be known.
    bool Unconfirmed() const { return fUnconfirmed; }

private:
    bool Fail(const QString& path, const QString& reason);
    bool NotSaved(qsizetype index, const QString& path, const QString& reason);
    bool WriteTemporary(PendingSave& save, const LineList& lines, QString& reason);
    bool SavePending();
    bool SyncFolders();

    const bool fEachOnItsOwn;
    size_t fGroupSize;
    std::vector<FileResult> fResults;  // of every file added, in order
    std::vector<std::unique_ptr<PendingSave>> fPending;  // written, not yet renamed
    std::vector<QString> fUnsyncedFolders;  // renamed into, not yet synced
    std::vector<std::pair<qsizetype, size_t>> fPlaced;  // files renamed into those folders, and their folder
    bool fFailed = false;
    bool fUnconfirmed = false;
    QString fFailedPath;
    QString fFailedFolder;
    QString fReason;
};
