// SPDX-License-Identifier: GPL-3.0-or-later
// The few things a save asks of the system, each in one POSIX and one
// Windows implementation (SystemFilesPosix.cpp, SystemFilesWindows.cpp; the
// build compiles the one of its system). A call that fails reads the
// system's code for why at once, before anything else can replace it, and
// sorts it there into a SaveProblem: nothing above this layer sees a raw
// errno or GetLastError() value.
#pragma once

#include "saves/SaveReasons.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>

#include <cstdint>

namespace SystemFiles {

// The problem a system code means in general, for a call that failed with
// it outside a save (writing to standard output) and for every call below
// that gives it no meaning of its own.
SaveError Classify(int systemError);

// A new file for a save. Its owner need not clean up after a failure: a file
// that never took its final name (Placed) is closed and removed when its
// owner lets it go. On POSIX systems a program stopped by a signal whose
// default ends it (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, a
// fault...), where nobody else handles or ignores it, removes the files not
// yet placed on its way out and then ends by that signal; SIGXFSZ is
// ignored, so that a file past a size limit fails to save with that reason.
// On Windows one stopped from its console (Ctrl+C,
// Ctrl+Break, the console closing) does the same, and ends with the exit
// code of Ctrl+C.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Creates the file, which must not exist yet: a name that is there
    // already fails as SaveProblem::NameTaken.
    bool Create(const QString& path);

    // Writes all of `data`.
    bool Write(const char* data, qint64 size);

    // Asks the system to start writing the file to the device now, without
    // waiting, so that the device works while the next files are written.
    void StartWriteback();

    // Waits until the file's data, and what it takes to read it back, is on
    // the device. A file system that cannot sync at all has the data written
    // all the same: that counts as done, and sets `unconfirmed`. A failure is
    // the disk's, unless it is full or gone.
    bool Sync(bool& unconfirmed);

    // Closes the file; a network file system may report a failed write only
    // here, which counts as a failed sync.
    bool Close();

    // The file has its final name now: it is no longer ours to remove.
    void Placed();

    const QString& Path() const { return fPath; }
    const SaveError& Error() const { return fError; }

private:
    bool IsOpen() const { return fHandle != -1; }
    bool Failed(const SaveError& error)
    {
        fError = error;
        return false;
    }

    QString fPath;
    SaveError fError;
    std::intptr_t fHandle = -1;  // a file descriptor, or a HANDLE
    int fSlot = -1;              // where a stop signal finds the file to remove
    bool fCreated = false;       // the file is ours, at fPath, until placed
};

// Puts the file at `from` in the place of `to` in one step, replacing a file
// there. On failure, `error` says why; it may also be the new name's doing
// (SaveError::NameMayBeRefused). Where the system lets another program hold
// a file against a rename (Windows), a hold of about a second is waited out,
// and one that lasts fails as SaveProblem::Busy.
bool RenameOver(const QString& from, const QString& to, SaveError& error);

// Makes the renames into `folder` durable where the system keeps a folder's
// entries apart from the files' data. A folder this user may write in but
// not read, and a file system that cannot sync at all, count as done, the
// second setting `unconfirmed`. A failure is the disk's, unless it is full
// or gone.
bool SyncFolder(const QString& folder, SaveError& error, bool& unconfirmed);

// Why an existing file that is not marked read-only may still not be
// written: the system's reason, such as a disk that is read-only as a whole
// or a file of another user.
SaveError WhyNotWritable(const QString& path);

// How many more files this process may open, or `enough` when the system
// lets it open at least that many (or sets no limit).
long OpenFileRoom(long enough);

// Whether the file name of `path` is no longer than its folder's disk takes.
bool NameFitsFolder(const QString& path);

// From now on this thread is the one that creates the temporary files of the
// saves, which a stop signal must reach; one thread at a time saves.
void SaveOnThisThread();

// A text that is the same for two names of one existing folder, and differs
// for two folders: the folder's identity on its disk (a bind mount and a
// link reach the same one). A disk that may compare names without regard to
// case, as FAT, exFAT and NTFS do (through FUSE too, which can give one
// folder an identity per spelling), is told by the folder's own path in
// case-folded form instead. `canonical` is the folder's path with every link
// resolved. Empty when the folder cannot be looked at.
QString FolderIdentity(const QString& canonical);

// --- what is at a path -------------------------------------------------------
// The looks the saves and the command line take at the disk, through the
// names as the system holds them: on POSIX systems a name need not be UTF-8
// (common/SystemNames.h), and Qt's own looks would seek another name.

// What a path names, its links followed; only IsLink is the name's own.
struct PathLook {
    bool Exists = false;       // something is there at the end of its links
    bool IsLink = false;       // the name is a symbolic link, even one to nothing
    bool IsFolder = false;
    bool IsFile = false;       // a plain file: no folder, device or FIFO
    bool HasWriteBit = false;  // its permissions let somebody write it
};
PathLook LookAt(const QString& path);

// Whether this process may write the file at `path`.
bool MayWrite(const QString& path);

// Where the symbolic link at `path` points, from the root, "." and ".."
// resolved; empty when `path` is no link.
QString LinkTarget(const QString& path);

// `path` from the root with every link resolved; empty when it is not there.
QString CanonicalPath(const QString& path);

// The working folder, from the root.
QString CurrentFolder();

// `path` from the root, "." and ".." resolved as names (links are not).
QString AbsolutePath(const QString& path);

// The names of what the folder holds besides folders, hidden ones too.
QStringList FileNames(const QString& folder);

// The file that a local file's URL names, as a file manager's drop gives
// it: a name that is not UTF-8 comes as its bytes percent-encoded, and keeps
// them (Qt's toLocalFile() replaces each with U+FFFD).
QString LocalFileOf(const QUrl& url);

// Gives the file at `to` the permissions of the one at `from`, where it is
// there and the disk keeps permissions.
void CopyPermissions(const QString& from, const QString& to);

}  // namespace SystemFiles
