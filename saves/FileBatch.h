// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that never leave a broken file where a good one stood: temporary
// files, forced out to the device, renamed into place, their folders synced,
// and the reasons of a failure in the user's words (saves/SaveReasons.h).
#pragma once

#include <QString>
#include <memory>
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
// When a file cannot be saved, the files added before it are saved and on
// the device, that file and those after it are not (an old file of the same
// name stays as it was), and no temporary file is left; FailedPath and
// Reason then say which file and why. A program stopped by SIGTERM, SIGINT
// or SIGHUP removes the temporary files of the group in progress first.
class FileBatch {
public:
    FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();  // files not yet finished are not saved

    // Writes `lines` for the file at `path`, as SaveLines writes them.
    // Returns false when this file or one before it could not be saved;
    // nothing more is saved after that.
    bool Add(const LineList& lines, const QString& path);

    // Saves every file added so far, on the device when it returns true.
    bool Finish();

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
    bool SavePending();
    bool SyncFolders();

    size_t fGroupSize;
    std::vector<std::unique_ptr<PendingSave>> fPending;  // written, not yet renamed
    std::vector<QString> fUnsyncedFolders;  // renamed into, not yet synced
    bool fFailed = false;
    bool fUnconfirmed = false;
    QString fFailedPath;
    QString fFailedFolder;
    QString fReason;
};
