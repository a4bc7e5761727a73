// SPDX-License-Identifier: GPL-3.0-or-later
// The system files of a save on Linux and the other POSIX systems.
#include "saves/SystemFiles.h"

#include "common/SystemNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemFiles {

namespace {

// Whether the program may write files only up to a size (a shell's
// ulimit -f): a file too large is then, most likely, that limit's doing
// rather than the disk's.
bool HasFileSizeLimit()
{
    rlimit limit = {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

SaveError Classify(int systemError)
{
    SaveProblem problem = SaveProblem::Unknown;
    switch (systemError) {
    case 0: problem = SaveProblem::NoReasonGiven; break;
    case ENOSPC: problem = SaveProblem::DiskFull; break;
#ifdef EDQUOT
    case EDQUOT: problem = SaveProblem::QuotaExceeded; break;
#endif
    case EACCES:
    case EPERM: problem = SaveProblem::NoPermission; break;
    case EROFS: problem = SaveProblem::ReadOnlyDisk; break;
    case ENOENT:
    case ENOTDIR: problem = SaveProblem::FolderMissing; break;
    case ENAMETOOLONG: problem = SaveProblem::NameTooLong; break;
    case EINVAL: problem = SaveProblem::InvalidName; break;  // a name the disk's file system cannot hold
    case ELOOP: problem = SaveProblem::TooManyLinks; break;
    case EIO: problem = SaveProblem::DiskFailed; break;
    case ENODEV:
    case ENXIO: problem = SaveProblem::DiskGone; break;
    case EMFILE:
    case ENFILE: problem = SaveProblem::TooManyOpenFiles; break;
    case ENOMEM: problem = SaveProblem::NoMemory; break;
    case EFBIG: problem = HasFileSizeLimit() ? SaveProblem::OverFileSizeLimit : SaveProblem::TooLargeForDisk; break;
    case EBUSY:
    case ETXTBSY: problem = SaveProblem::Busy; break;
    case EISDIR: problem = SaveProblem::FolderInTheWay; break;
    case EEXIST: problem = SaveProblem::NameTaken; break;
    default: break;
    }
    return {problem, systemError};
}

namespace {

std::string SystemPath(const QString& path)
{
    return SystemName(path).toStdString();
}

// The folder of `path`, for the calls that ask a folder of its disk.
std::string FolderOf(const QString& path)
{
    return SystemPath(QFileInfo(path).path());
}

// Whether a sync failed only because the file system cannot sync at all
// (some network and FUSE file systems answer so): the data is written all
// the same, it just cannot be waited for.
bool CannotSync(int error)
{
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// Why data could not be forced out to the device. The name, the permission
// and the size were settled when the file was written, so whatever code the
// system gives, the disk failed, unless it says it is full or gone.
SaveError WriteOutError(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case ENODEV:
    case ENXIO: return Classify(error);
    default: return {SaveProblem::DiskFailed, error};
    }
}

// The most temporary files a program has at once: a group of saves and a
// few more.
constexpr size_t TemporarySlots = 256 + 8;

// The temporary files not yet renamed into place, for a program stopped by
// a signal (Ctrl+C, a closed terminal, the system shutting down) to remove
// on its way out: the files already saved stay, and no half-saved one is
// left behind. Plain memory, which the handler may read at any moment.
// Zeroed by the loader, not by code at start-up, which would touch each of
// its pages in every run of the programs.
struct TemporarySlot {
    std::atomic<bool> Used{false};
    char Path[4096]{};
};
constinit TemporarySlot Temporaries[TemporarySlots];
// Set by the handler before it removes the files: a file that another
// thread creates while the handler runs is then removed by that thread (see
// NewFile::Create), since the handler may already have passed its slot.
std::atomic<bool> Stopping{false};

// The thread that creates the temporary files: the main thread, which is
// the one that starts the program and loads its window's module, and so the
// one that sets this; a run of many tracks at once hands it to the worker
// whose turn it is to save (SaveOnThisThread).
std::atomic<pthread_t> SavingThread{::pthread_self()};

// The signals that a thread raises on itself: a fault of the program (the
// fault would only happen again after the handler returned) and abort(),
// which ends the program once the handler returns. They are handled where
// they arise.
bool IsThreadsOwn(int signal)
{
    switch (signal) {
    case SIGABRT:
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
#ifdef SIGSYS
    case SIGSYS:
#endif
        return true;
    default:
        return false;
    }
}

void RemoveTemporariesAndStop(int signal)
{
    // The system hands a signal to any thread that takes it. Handled on
    // another thread, the removal could look at the slots just before the
    // saving thread creates a file, and end the program before that thread
    // sees the flag below: the file would be left. So the saving thread
    // handles it, between two of its own steps.
    // A thread that has just handed the saves on passes the signal on too.
    if (const pthread_t saving = SavingThread.load();
        !IsThreadsOwn(signal) && !::pthread_equal(::pthread_self(), saving)) {
        ::pthread_kill(saving, signal);
        return;
    }
    Stopping.store(true);
    for (TemporarySlot& slot : Temporaries) {
        if (slot.Used.load())
            ::unlink(slot.Path);
    }
    // The program then ends as the signal's default would have ended it
    // (a core dump for SIGQUIT), with its exit status 128 + the signal's
    // number: the signal is blocked in here, and is taken once this returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The signals whose default is to end the program, with or without a core
// dump. Those it ignores for its own sake are not among them: SIGPIPE once
// the terminal's side has ignored it, SIGXFSZ always (see below).
std::vector<int> StopSignals()
{
    std::vector<int> list = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS,
                                SIGFPE,  SIGILL,    SIGTRAP};
#ifdef SIGSYS
    list.push_back(SIGSYS);
#endif
#ifdef SIGPOLL
    list.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    list.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    // The C library keeps the real-time signals it uses itself below SIGRTMIN.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        list.push_back(signal);
#endif
    return list;
}

bool HasDefaultDisposition(int signal)
{
    struct sigaction current = {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_DFL;
}

// Watches the signals that stop a program, where nobody else handles or
// ignores them: a shell starts a background job with SIGINT and SIGQUIT
// ignored, and they stay so.
void WatchStopSignals()
{
    static const bool watching = [] {
        // A file-size limit (ulimit -f) is a failed save with its reason:
        // ignored, the signal leaves write() to fail with EFBIG.
        if (HasDefaultDisposition(SIGXFSZ))
            ::signal(SIGXFSZ, SIG_IGN);
        const std::vector<int> stopSignals = StopSignals();
        struct sigaction ours = {};
        ours.sa_handler = RemoveTemporariesAndStop;
        // Another of them arriving meanwhile waits until the files are gone.
        sigemptyset(&ours.sa_mask);
        for (const int signal : stopSignals)
            sigaddset(&ours.sa_mask, signal);
        ours.sa_flags = SA_RESTART;
        for (const int signal : stopSignals) {
            if (HasDefaultDisposition(signal))
                ::sigaction(signal, &ours, nullptr);
        }
        return true;
    }();
    Q_UNUSED(watching);
}

// A slot holding `path`, or -1 when none is free.
int RememberTemporary(const std::string& path)
{
    if (path.size() >= sizeof(TemporarySlot::Path))
        return -1;
    for (TemporarySlot& slot : Temporaries) {
        if (slot.Used.load())
            continue;
        std::memcpy(slot.Path, path.c_str(), path.size() + 1);
        slot.Used.store(true);
        return static_cast<int>(&slot - Temporaries);
    }
    return -1;
}

void ForgetTemporary(int& slot)
{
    if (slot >= 0)
        Temporaries[slot].Used.store(false);
    slot = -1;
}

// How many files this process has open now.
long OpenFileCount()
{
#ifdef Q_OS_LINUX
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        long count = -1;  // the folder's own
        while (const dirent* entry = ::readdir(folder))
            count += entry->d_name[0] != '.';
        ::closedir(folder);
        return count;
    }
#endif
    long count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
}

}  // namespace

// --- the file a save writes ------------------------------------------------------

NewFile::~NewFile()
{
    Close();
    if (fCreated)
        ::unlink(SystemPath(fPath).c_str());
    ForgetTemporary(fSlot);
}

bool NewFile::Create(const QString& path)
{
    fPath = path;
    fError = {};
    WatchStopSignals();
    const std::string systemPath = SystemPath(path);
    // Remembered before the file exists: a stop signal handled between its
    // creation and its remembering would leave it behind. Should the name
    // be taken meanwhile, what a stop removes under it is one of these
    // temporary names all the same.
    fSlot = RememberTemporary(systemPath);
    const int handle = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) {
        const int error = errno;
        ForgetTemporary(fSlot);
        return Failed(Classify(error));
    }
    fHandle = handle;
    fCreated = true;
    // A stop signal handled on another thread meanwhile: the program is on
    // its way out, and this file must not outlive it.
    if (Stopping.load()) {
        ::unlink(systemPath.c_str());
        for (;;)
            ::pause();
    }
    return true;
}

bool NewFile::Write(const char* data, qint64 size)
{
    constexpr qint64 LargestPiece = qint64(1) << 30;
    while (size > 0) {
        const qint64 piece = std::min(size, LargestPiece);
        const ssize_t written = ::write(static_cast<int>(fHandle), data, static_cast<size_t>(piece));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            // FAT over FUSE refuses more data as "not permitted" when the
            // disk is full. The file is ours and open for writing, so on a
            // disk without room that is the reason.
            const int error = errno;
            struct statvfs disk {};
            if ((error == EPERM || error == EACCES) && ::statvfs(FolderOf(fPath).c_str(), &disk) == 0 &&
                disk.f_bavail == 0)
                return Failed({SaveProblem::DiskFull, ENOSPC});
            return Failed(Classify(error));
        }
        if (written == 0)  // refused without a reason
            return Failed({});
        data += written;
        size -= written;
    }
    return true;
}

void NewFile::StartWriteback()
{
#ifdef Q_OS_LINUX
    ::sync_file_range(static_cast<int>(fHandle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool NewFile::Sync(bool& unconfirmed)
{
    for (;;) {
#ifdef Q_OS_LINUX
        const int synced = ::fdatasync(static_cast<int>(fHandle));
#else
        const int synced = ::fsync(static_cast<int>(fHandle));
#endif
        if (synced == 0)
            return true;
        if (errno != EINTR)
            break;
    }
    const int error = errno;
    if (!CannotSync(error))
        return Failed(WriteOutError(error));
    unconfirmed = true;
    return true;
}

bool NewFile::Close()
{
    if (!IsOpen())
        return true;
    const int handle = static_cast<int>(std::exchange(fHandle, -1));
    if (::close(handle) == 0 || errno == EINTR)
        return true;
    return Failed(WriteOutError(errno));
}

void NewFile::Placed()
{
    fCreated = false;
    ForgetTemporary(fSlot);
}

// --- the folder and its names ----------------------------------------------------

bool RenameOver(const QString& from, const QString& to, SaveError& error)
{
    // A signal that arrives during a rename on a network disk interrupts it.
    for (;;) {
        if (std::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) == 0)
            return true;
        const int code = errno;
        if (code == EINTR)
            continue;
        error = Classify(code);
        error.NameMayBeRefused = code == EPERM || code == EACCES || code == EINVAL || code == ENOENT;
        return false;
    }
}

// Linux keeps a folder's entries apart from the files' data: only syncing
// the folder puts a rename on the device.
bool SyncFolder(const QString& folder, SaveError& error, bool& unconfirmed)
{
    const int handle = ::open(SystemPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0 && errno == EACCES)
        return true;
    if (handle < 0) {
        error = WriteOutError(errno);
        return false;
    }
    bool synced = true;
    while (::fsync(handle) != 0) {
        if (errno == EINTR)
            continue;
        if (CannotSync(errno)) {
            unconfirmed = true;
        } else {
            error = WriteOutError(errno);
            synced = false;
        }
        break;
    }
    ::close(handle);
    return synced;
}

SaveError WhyNotWritable(const QString& path)
{
    if (::access(SystemPath(path).c_str(), W_OK) != 0)
        return Classify(errno);
    return {SaveProblem::NoPermission};
}

// A group of saves holds its files open until their data is on the device:
// a low limit (a shell's ulimit) must make the groups smaller.
long OpenFileRoom(long enough)
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= static_cast<rlim_t>(enough))
        return enough;
    return static_cast<long>(limit.rlim_cur) - OpenFileCount();
}

bool NameFitsFolder(const QString& path)
{
    const long longest = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    return longest <= 0 || SystemName(QFileInfo(path).fileName()).size() <= longest;
}

namespace {

// Disks whose names may be one file whatever their case: FAT, exFAT, NTFS
// and the network shares of Windows, and FUSE, through which Linux mounts
// exFAT and NTFS cards (a FUSE disk of either kind is taken as case-blind:
// two folders whose names differ only in case then count as one, which
// refuses a save rather than lose a file).
bool MayIgnoreCase(const char* folder)
{
#ifdef __linux__
    struct statfs disk {};
    if (::statfs(folder, &disk) != 0)
        return false;
    switch (static_cast<unsigned long>(disk.f_type)) {
    case 0x4d44UL:      // FAT
    case 0x2011BAB0UL:  // exFAT
    case 0x5346544eUL:  // NTFS
    case 0x7366746eUL:  // NTFS (ntfs3)
    case 0x65735546UL:  // FUSE
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x517BUL:      // SMB
        return true;
    default:
        return false;
    }
#else
    // macOS and the BSDs: their own disks commonly ignore case.
    (void)folder;
    return true;
#endif
}

}  // namespace

void SaveOnThisThread()
{
    SavingThread.store(::pthread_self());
}

QString FolderIdentity(const QString& canonical)
{
    const std::string path = SystemPath(canonical);
    struct stat folder {};
    if (::stat(path.c_str(), &folder) != 0)
        return QString();
    const QString disk = QStringLiteral("%1:").arg(static_cast<qulonglong>(folder.st_dev));
    if (MayIgnoreCase(path.c_str()))
        return disk + canonical.toCaseFolded();
    return disk + QString::number(static_cast<qulonglong>(folder.st_ino));
}

// --- what is at a path ---------------------------------------------------------

PathLook LookAt(const QString& path)
{
    const std::string name = SystemPath(path);
    PathLook look;
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0)
        return look;
    look.IsLink = S_ISLNK(status.st_mode);
    if (look.IsLink && ::stat(name.c_str(), &status) != 0)
        return look;
    look.Exists = true;
    look.IsFolder = S_ISDIR(status.st_mode);
    look.IsFile = S_ISREG(status.st_mode);
    look.HasWriteBit = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return look;
}

bool MayWrite(const QString& path)
{
    return ::access(SystemPath(path).c_str(), W_OK) == 0;
}

QString LinkTarget(const QString& path)
{
    const std::string link = SystemPath(path);
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            return QString();
        if (static_cast<size_t>(length) < target.size()) {
            target.resize(static_cast<size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    const QString pointed = NameFromSystem(QByteArrayView(target.data(), qsizetype(target.size())));
    if (pointed.startsWith(u'/'))
        return QDir::cleanPath(pointed);
    return QDir::cleanPath(QFileInfo(path).path() + u'/' + pointed);
}

QString CanonicalPath(const QString& path)
{
    char* resolved = ::realpath(SystemPath(path).c_str(), nullptr);
    if (!resolved)
        return QString();
    const QString canonical = NameFromSystem(resolved);
    std::free(resolved);
    return canonical;
}

QString CurrentFolder()
{
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return QDir::currentPath();
        folder.resize(folder.size() * 2);
    }
    return NameFromSystem(folder.c_str());
}

QString AbsolutePath(const QString& path)
{
    return QDir::cleanPath(path.startsWith(u'/') ? path : CurrentFolder() + u'/' + path);
}

QStringList FileNames(const QString& folder)
{
    QStringList names;
    const std::string path = SystemPath(folder);
    DIR* listing = ::opendir(path.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            isFolder = ::fstatat(::dirfd(listing), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (!isFolder)
            names.append(NameFromSystem(QByteArrayView(name.data(), qsizetype(name.size()))));
    }
    ::closedir(listing);
    return names;
}

QString LocalFileOf(const QUrl& url)
{
    const QString path = url.toLocalFile();
    // A file on another host ("//host/path") is left as Qt names it.
    if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//")))
        return path;
    return NameFromSystem(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

void CopyPermissions(const QString& from, const QString& to)
{
    struct stat status {};
    if (::stat(SystemPath(from).c_str(), &status) == 0)
        ::chmod(SystemPath(to).c_str(), status.st_mode & 0777);
}

}  // namespace SystemFiles
