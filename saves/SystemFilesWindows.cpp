// SPDX-License-Identifier: GPL-3.0-or-later
// The system files of a save on Windows.
#include "saves/SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace SystemFiles {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr int DiskQuotaExceededError = 1295;

}  // namespace

SaveError Classify(int systemError)
{
    SaveProblem problem = SaveProblem::Unknown;
    switch (systemError) {
    case 0: problem = SaveProblem::NoReasonGiven; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: problem = SaveProblem::DiskFull; break;
    case DiskQuotaExceededError: problem = SaveProblem::QuotaExceeded; break;
    case ERROR_ACCESS_DENIED: problem = SaveProblem::NoPermission; break;
    case ERROR_WRITE_PROTECT: problem = SaveProblem::ReadOnlyDisk; break;
    case ERROR_PATH_NOT_FOUND: problem = SaveProblem::FolderMissing; break;
    case ERROR_FILENAME_EXCED_RANGE: problem = SaveProblem::NameTooLong; break;
    case ERROR_INVALID_NAME: problem = SaveProblem::InvalidName; break;
    case ERROR_CANT_RESOLVE_FILENAME: problem = SaveProblem::TooManyLinks; break;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: problem = SaveProblem::DiskFailed; break;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST: problem = SaveProblem::DiskGone; break;
    case ERROR_TOO_MANY_OPEN_FILES: problem = SaveProblem::TooManyOpenFiles; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: problem = SaveProblem::NoMemory; break;
    case ERROR_FILE_TOO_LARGE: problem = SaveProblem::TooLargeForDisk; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: problem = SaveProblem::Busy; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: problem = SaveProblem::NameTaken; break;
    default: break;
    }
    return {problem, systemError};
}

namespace {

// The code for why the system's last call failed, read at once.
int LastError()
{
    return static_cast<int>(::GetLastError());
}

// A path for the system's own calls, in the long form (\\?\C:\...,
// \\?\UNC\server\share\...), which lifts the limit of 260 characters that a
// track's folder can pass; the system takes that form as it stands, so the
// path is made absolute, with "." and ".." resolved and backslashes, first.
std::wstring SystemPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QStringLiteral("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QStringLiteral("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}

// Whether a sync failed only because the file system cannot sync at all
// (some network file systems answer so): the data is written all the same,
// it just cannot be waited for.
bool CannotSync(int error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// Why data could not be forced out to the device. The name, the permission
// and the size were settled when the file was written, so whatever code the
// system gives, the disk failed, unless it says it is full or gone.
SaveError WriteOutError(int error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceededError:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return Classify(error);
    default: return {SaveProblem::DiskFailed, error};
    }
}

// Whether a rename failed because another program holds one of the files open
// for a moment: an antivirus scanning the new file, a cloud client or a viewer
// reading the old one.
bool IsBusyFileError(int error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// --- the file a save writes ------------------------------------------------------

NewFile::~NewFile()
{
    Close();
    if (fCreated)
        QFile::remove(fPath);
}

bool NewFile::Create(const QString& path)
{
    fPath = path;
    fError = {};
    const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed(Classify(LastError()));
    fHandle = reinterpret_cast<std::intptr_t>(handle);
    fCreated = true;
    return true;
}

bool NewFile::Write(const char* data, qint64 size)
{
    constexpr qint64 LargestPiece = qint64(1) << 30;
    while (size > 0) {
        const qint64 piece = std::min(size, LargestPiece);
        DWORD written = 0;
        if (!::WriteFile(Handle(fHandle), data, static_cast<DWORD>(piece), &written, nullptr))
            return Failed(Classify(LastError()));
        if (written == 0)  // refused without a reason
            return Failed({});
        data += written;
        size -= written;
    }
    return true;
}

void NewFile::StartWriteback() {}

bool NewFile::Sync(bool& unconfirmed)
{
    if (::FlushFileBuffers(Handle(fHandle)))
        return true;
    const int error = LastError();
    if (!CannotSync(error))
        return Failed(WriteOutError(error));
    unconfirmed = true;
    return true;
}

bool NewFile::Close()
{
    if (!IsOpen())
        return true;
    const HANDLE handle = Handle(std::exchange(fHandle, -1));
    if (::CloseHandle(handle))
        return true;
    return Failed(WriteOutError(LastError()));
}

void NewFile::Placed()
{
    fCreated = false;
}

// --- the folder and its names ----------------------------------------------------

// The rename is written through to the device before it returns, and while
// another program holds either file it is tried again for about a second. A
// refusal that lasts is reported as a file in use: the target was found
// writable and the new file was created beside it, so access denied here
// means another program's hold, not a permission.
bool RenameOver(const QString& from, const QString& to, SaveError& error)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const int code = LastError();
        if (!IsBusyFileError(code)) {
            error = Classify(code);
            error.NameMayBeRefused = code == ERROR_INVALID_NAME;
            return false;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            error = Classify(ERROR_SHARING_VIOLATION);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Windows writes each rename through as it is made: nothing is left to sync.
bool SyncFolder(const QString& folder, SaveError& error, bool& unconfirmed)
{
    Q_UNUSED(folder);
    Q_UNUSED(error);
    Q_UNUSED(unconfirmed);
    return true;
}

SaveError WhyNotWritable(const QString& path)
{
    Q_UNUSED(path);
    return {SaveProblem::ReadOnlyFile};  // the read-only attribute
}

// Windows has no limit of its own that a save would meet first.
long OpenFileRoom(long enough)
{
    return enough;
}

bool NameFitsFolder(const QString& path)
{
    constexpr qsizetype Longest = 255;  // UTF-16 units, on every Windows file system
    return QFileInfo(path).fileName().size() <= Longest;
}

bool IsSameFolder(const QString& a, const QString& b)
{
    // The names as UTF-16: the 8-bit code page cannot spell every file name.
    const auto path = [](const QString& folder) {
        return std::filesystem::path(QDir::toNativeSeparators(folder).toStdWString());
    };
    std::error_code failure;
    return std::filesystem::equivalent(path(a), path(b), failure) && !failure;
}

}  // namespace SystemFiles
