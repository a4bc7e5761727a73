// SPDX-License-Identifier: GPL-3.0-or-later
// Why a save failed, as the programs tell it: every system error is sorted
// into one of a few problems where it is read, and each problem has one
// Spanish text, whatever the system and its language.
#pragma once

#include <QString>

// What went wrong in a save, whatever the system's code for it.
enum class SaveProblem {
    NoReasonGiven,     // the system failed without a code
    DiskFull,
    QuotaExceeded,
    NoPermission,
    ReadOnlyDisk,
    FolderMissing,
    NameTooLong,
    InvalidName,       // a name the disk's file system cannot hold
    TooManyLinks,
    DiskFailed,
    DiskGone,
    TooManyOpenFiles,
    NoMemory,
    TooLargeForDisk,
    OverFileSizeLimit, // past the size of file the system lets this program write
    Busy,              // another program holds the file
    FolderInTheWay,
    NotAPlainFile,     // a device, a FIFO or a socket where a file would be saved
    ReadOnlyFile,
    // Problems the saves handle themselves; should one reach the user, the
    // text names the system's code, as for a code not known.
    NameTaken,         // a new file's name was there already
    CannotSync,        // the file system cannot force data out at all
    Unknown,           // a code not known here
};

// A problem with the system's own code for it, which the text of a problem
// not known names.
struct SaveError {
    SaveProblem Problem = SaveProblem::NoReasonGiven;
    int Code = 0;
    // A rename refused in a way that a name the disk does not take also
    // explains (FAT over FUSE says EPERM, exFAT ENOENT).
    bool NameMayBeRefused = false;
};

// The text a user reads for `error`: the problem's own, or for a problem
// without one a general text that names the system's code and guesses
// nothing.
QString ReasonText(const SaveError& error);

// Why a file could not be saved, in Spanish whatever the system's language
// ("no queda espacio en el disco"), from the system's code for the call that
// failed: errno on POSIX, GetLastError() on Windows. A code not known here
// gives a general reason that names the code and guesses nothing.
QString SaveFailureReason(int systemError);

// The line that follows a success message when the disk cannot sync
// (FileBatch::Unconfirmed).
QString UnconfirmedNote();
