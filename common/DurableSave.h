// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that never leave a broken file where a good one stood: temporary
// files, forced out to the device, renamed into place, their folders synced,
// and the reasons of a failure in the user's words.
#pragma once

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
// When a file cannot be saved, the files added before it are saved, that file
// and those after it are not (an old file of the same name stays as it was),
// and no temporary file is left; FailedPath and Reason then say which file
// and why.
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

    const QString& FailedPath() const { return fFailedPath; }
    const QString& Reason() const { return fReason; }

private:
    bool Fail(const QString& path, const QString& reason);
    bool SavePending();
    bool SyncFolders();
    void AbandonPending(size_t from);

    std::vector<std::unique_ptr<PendingSave>> fPending;  // written, not yet renamed
    std::vector<std::pair<QString, QString>> fUnsyncedFolders;  // folder, first file renamed into it
    QString fFailedPath;
    QString fReason;
};

// Whether two paths lead to one file: the same path text, or one existing
// file reached through symbolic or hard links, or through letter case where
// the file system ignores it.
bool IsSameFile(const QString& a, const QString& b);

// Why a file could not be saved, in Spanish whatever the system's language
// ("no queda espacio en el disco"), from the system's code for the call that
// failed: errno on POSIX, GetLastError() on Windows. A code not known here
// gives a general reason that names the code and guesses nothing.
QString SaveFailureReason(int systemError);

// Makes saves fail as on a disk that fills up: once `room` more bytes have
// been written, the next write fails with the system's disk-full error. A
// negative room lifts the limit. For tests.
void SetSaveRoomForTests(qint64 room);
