// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that never leave a broken file where a good one stood: temporary
// files, forced out to the device, renamed into place, their folders synced,
// and the reasons of a failure in the user's words.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class LineList;

class PendingSave;

// Saves many line lists, each to its own file, with the guarantees of
// LineList::SaveToFile, but without waiting for the device once per file:
// files are written to temporary files as they are added, then forced out,
// renamed and their folders synced a group at a time, so that the device
// writes a group while the next files are being written. Few files are open
// at any time.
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

    // Writes `lines` for the file at `path`, as SaveToFile writes them.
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
    void AbandonPending(size_t from);

    size_t fGroupSize;
    std::vector<std::unique_ptr<PendingSave>> fPending;  // written, not yet renamed
    std::vector<QString> fUnsyncedFolders;  // renamed into, not yet synced
    bool fFailed = false;
    bool fUnconfirmed = false;
    QString fFailedPath;
    QString fFailedFolder;
    QString fReason;
};

// Whether saving to `a` would replace what saving to `b` would: the same
// name in the same folder once symbolic links are followed (to files that
// need not exist yet), letter case ignored, on every disk, since on FAT and
// exFAT names that differ only in case are one file. A hard link is another
// name of the file, which a save replaces without touching the file.
bool IsSameFile(const QString& a, const QString& b);

// A text that is the same for two paths exactly when IsSameFile holds for
// them within one folder path.
QString SaveDestinationKey(const QString& path);

// SaveDestinationKey for many paths, each folder looked up once.
class SaveDestinations {
public:
    QString Key(const QString& path);

private:
    QHash<QString, QString> fFolders;  // a folder as named, and its own path
};

// The line that follows a success message when the disk cannot sync
// (FileBatch::Unconfirmed).
QString UnconfirmedNote();

// Whether the file name of `path` is no longer than its folder's disk takes.
bool NameFitsFolder(const QString& path);

// Why a file could not be saved, in Spanish whatever the system's language
// ("no queda espacio en el disco"), from the system's code for the call that
// failed: errno on POSIX, GetLastError() on Windows. A code not known here
// gives a general reason that names the code and guesses nothing.
QString SaveFailureReason(int systemError);

// Makes saves fail as on a disk that fills up: once `room` more bytes have
// been written, the next write fails with the system's disk-full error. A
// negative room lifts the limit. For tests.
void SetSaveRoomForTests(qint64 room);
