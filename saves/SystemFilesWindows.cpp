// SPDX-License-Identifier: GPL-3.0-or-later
// The system files of a save on Windows.
#include "saves/SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The temporary files not yet renamed into place, for a program stopped from
// its console (Ctrl+C, Ctrl+Break, the console closing) to remove on its way
// out: the files already saved stay, and no half-saved one is left behind.
// Windows runs the console's handler on a thread of its own while the saves
// go on, so creating a temporary file and renaming one into place each
// happen under the lock that the handler takes and never gives back: each is
// done before it looks, or never. Made once and never destroyed, since the
// handler may run while the program ends.
struct TemporaryFiles {
    SRWLOCK Lock = SRWLOCK_INIT;
    std::vector<std::wstring> Paths;  // an empty one is a free slot
};

TemporaryFiles& Temporaries()
{
    static TemporaryFiles* const temporaries = new TemporaryFiles;
    return *temporaries;
}

class TemporariesLock {
public:
    TemporariesLock() { ::AcquireSRWLockExclusive(&Temporaries().Lock); }
    ~TemporariesLock() { ::ReleaseSRWLockExclusive(&Temporaries().Lock); }
    TemporariesLock(const TemporariesLock&) = delete;
    TemporariesLock& operator=(const TemporariesLock&) = delete;
};

// Ends the program as Ctrl+C ends a console program, with the exit code
// STATUS_CONTROL_C_EXIT, whichever of the events it was: the files the stop
// cut short are removed first. Ended here rather than by the default
// handler, which Wine ends with 0: a stopped run must not look done to
// %ERRORLEVEL%. The temporary files may still be open on the saving thread;
// they were opened to be deleted so, and go when the program's handles
// close. (The session's end reaches a console program only where it loads
// no window library; ours gets Windows' own end there.)
BOOL WINAPI RemoveTemporariesAndStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    ::AcquireSRWLockExclusive(&Temporaries().Lock);
    for (const std::wstring& path : Temporaries().Paths) {
        if (!path.empty())
            ::DeleteFileW(path.c_str());
    }
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Watches the console's stop events, from the first save on: by then a run
// has attached itself to its console, which empties the list of handlers.
// A program that ignores Ctrl+C (started so) is not told of it, and goes on.
void WatchStopEvents()
{
    static const bool watching = ::SetConsoleCtrlHandler(RemoveTemporariesAndStop, TRUE);
    Q_UNUSED(watching);
}

// A slot holding `path`; the lock is held.
int RememberTemporary(std::wstring path)
{
    std::vector<std::wstring>& paths = Temporaries().Paths;
    const auto empty = std::find_if(paths.begin(), paths.end(), [](const std::wstring& p) { return p.empty(); });
    if (empty != paths.end()) {
        *empty = std::move(path);
        return static_cast<int>(empty - paths.begin());
    }
    paths.push_back(std::move(path));
    return static_cast<int>(paths.size() - 1);
}

void ForgetTemporary(int& slot)
{
    if (slot < 0)
        return;
    const TemporariesLock lock;
    Temporaries().Paths[static_cast<size_t>(slot)].clear();
    slot = -1;
}

}  // namespace

// --- the file a save writes ------------------------------------------------------

NewFile::~NewFile()
{
    Close();
    if (fCreated)
        QFile::remove(fPath);
    ForgetTemporary(fSlot);
}

bool NewFile::Create(const QString& path)
{
    fPath = path;
    fError = {};
    WatchStopEvents();
    std::wstring systemPath = SystemPath(path);
    const TemporariesLock lock;
    // No other program may open the file while it is written, but it may be
    // deleted while open: by the stop handler, on another thread.
    const HANDLE handle = ::CreateFileW(systemPath.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed(Classify(LastError()));
    fHandle = reinterpret_cast<std::intptr_t>(handle);
    fCreated = true;
    fSlot = RememberTemporary(std::move(systemPath));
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
    ForgetTemporary(fSlot);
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
    const std::wstring source = SystemPath(from);
    const std::wstring target = SystemPath(to);
    for (;;) {
        int code = 0;
        {
            // Never while a stop removes the temporary files: one that the
            // handler deleted while it was being renamed would go under its
            // final name, with the old file already replaced.
            const TemporariesLock lock;
            if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return true;
            code = LastError();
        }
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

void SaveOnThisThread()
{
    // The console's handler takes the temporaries' lock, whichever thread saves.
}

QString FolderIdentity(const QString& canonical)
{
    // The volume and the folder's own number there, as the system gives
    // them whatever the name's spelling; the names of Windows disks ignore
    // case, so the path itself, case-folded, serves where that is refused.
    const std::wstring path = QDir::toNativeSeparators(canonical).toStdWString();
    const HANDLE folder = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return QFileInfo(canonical).isDir() ? canonical.toCaseFolded() : QString();
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(folder, &information);
    CloseHandle(folder);
    if (!known)
        return canonical.toCaseFolded();
    return QStringLiteral("%1:%2:%3")
        .arg(information.dwVolumeSerialNumber)
        .arg(information.nFileIndexHigh)
        .arg(information.nFileIndexLow);
}

// --- what is at a path ---------------------------------------------------------
// Windows names are UTF-16, as Qt's are: Qt looks.

PathLook LookAt(const QString& path)
{
    const QFileInfo file(path);
    PathLook look;
    look.IsLink = file.isSymLink();
    look.Exists = file.exists();
    look.IsFolder = file.isDir();
    look.IsFile = file.isFile();
    look.HasWriteBit = (file.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)) != 0;
    return look;
}

bool MayWrite(const QString& path)
{
    return QFileInfo(path).isWritable();
}

QString LinkTarget(const QString& path)
{
    return QFileInfo(path).symLinkTarget();
}

QString CanonicalPath(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString CurrentFolder()
{
    return QDir::currentPath();
}

QString AbsolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QStringList FileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

QString LocalFileOf(const QUrl& url)
{
    // Windows names files in UTF-16, which a URL's UTF-8 spells in full.
    return url.toLocalFile();
}

void CopyPermissions(const QString& from, const QString& to)
{
    if (QFileInfo::exists(from))
        QFile::setPermissions(to, QFile(from).permissions());
}

}  // namespace SystemFiles
