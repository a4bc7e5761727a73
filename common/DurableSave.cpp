// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/DurableSave.h"

#include "common/TrackFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// A path for std::filesystem. Windows takes the names as UTF-16: its 8-bit
// code page cannot spell every file name.
std::filesystem::path FileSystemPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A path for the system's own calls. On Windows it takes the long form
// (\\?\C:\..., \\?\UNC\server\share\...), which lifts the limit of 260
// characters that a track's folder can pass; the system takes that form as it
// stands, so the path is made absolute, with "." and ".." resolved and
// backslashes, first.
#ifdef Q_OS_WIN
std::wstring SystemPath(const QString& path)
{
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QStringLiteral("\\\\?\\")))
        return native.toStdWString();
    if (native.startsWith(QStringLiteral("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}
#else
std::string SystemPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
#endif

// --- why a save failed ----------------------------------------------------------

// The reasons a user is given, each in one place: the system's own texts
// follow the system's language, and ours are Spanish.
constexpr char16_t NoSpaceLeft[] = u"no queda espacio en el disco";
constexpr char16_t QuotaExceeded[] = u"se ha agotado el espacio en disco que tiene asignado";
constexpr char16_t NoWritePermission[] = u"no tiene permiso de escritura";
constexpr char16_t ReadOnlyDisk[] = u"el disco es de solo lectura o está protegido contra escritura";
constexpr char16_t FolderMissing[] = u"la carpeta no existe";
constexpr char16_t NameTooLong[] = u"el nombre del fichero o su ruta son demasiado largos";
constexpr char16_t InvalidName[] = u"el nombre del fichero no es válido en ese disco";
constexpr char16_t TooManyLinks[] = u"la ruta tiene demasiados enlaces simbólicos";
constexpr char16_t DiskFailed[] = u"el disco ha dado un error al escribir";
constexpr char16_t DiskGone[] = u"el disco no está disponible";
constexpr char16_t TooManyOpenFiles[] = u"hay demasiados ficheros abiertos";
constexpr char16_t NoMemory[] = u"no hay memoria suficiente";
constexpr char16_t TooLargeForDisk[] = u"el fichero es demasiado grande para ese disco";
constexpr char16_t FileInUse[] = u"el fichero está en uso por otro programa";
constexpr char16_t FolderInTheWay[] = u"ya existe una carpeta con ese nombre";
constexpr char16_t ReadOnlyFile[] = u"el fichero es de solo lectura";
constexpr char16_t NoReasonGiven[] = u"el sistema no ha indicado el motivo";

// The system's code for why its last call failed.
int LastSystemError()
{
#ifdef Q_OS_WIN
    return static_cast<int>(::GetLastError());
#else
    return errno;
#endif
}

#ifdef Q_OS_WIN
constexpr int DiskFullError = ERROR_DISK_FULL;
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr int DiskQuotaExceededError = 1295;
#else
constexpr int DiskFullError = ENOSPC;
#endif

// Bytes that saves may still write before the disk is "full"; -1: no limit.
qint64& RoomForTests()
{
    static qint64 room = -1;
    return room;
}

// --- forcing data out to the device ----------------------------------------------

// Whether a sync failed only because the file system cannot sync at all
// (some network and FUSE file systems answer so): the data is written all
// the same, it just cannot be waited for.
bool CannotSync(int error)
{
#ifdef Q_OS_WIN
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
#else
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
#endif
}

// Why data could not be forced out to the device. The name, the permission
// and the size were settled when the file was written, so whatever code the
// system gives, the disk failed, unless it says it is full or gone.
QString SyncFailureReason(int error)
{
    switch (error) {
#ifdef Q_OS_WIN
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case DiskQuotaExceededError:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
#else
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case ENODEV:
    case ENXIO:
#endif
        return SaveFailureReason(error);
    default:
        return QString::fromUtf16(DiskFailed);
    }
}

// The most files a group of saves holds open at once.
constexpr size_t GroupSize = 256;

#ifdef Q_OS_UNIX
// The temporary files not yet renamed into place, for a program stopped by
// a signal (Ctrl+C, a closed terminal, the system shutting down) to remove
// on its way out: the files already saved stay, and no half-saved one is
// left behind. Plain memory, which the handler may read at any moment.
struct TemporarySlot {
    std::atomic<bool> Used{false};
    char Path[4096];
};
TemporarySlot Temporaries[GroupSize + 8];

void RemoveTemporariesAndStop(int signal)
{
    for (TemporarySlot& slot : Temporaries) {
        if (slot.Used.load())
            ::unlink(slot.Path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Watches the signals that stop a program, where nobody else handles them.
void WatchStopSignals()
{
    static const bool watching = [] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current = {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction ours = {};
            ours.sa_handler = RemoveTemporariesAndStop;
            sigemptyset(&ours.sa_mask);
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
#endif

// --- the file a save writes ------------------------------------------------------

// A new file for a save, written with the system's own calls: when one of
// them fails, its error code is taken at once, before anything else can
// replace it, so that the user is told the true reason.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile()
    {
        Close();
        Placed();
    }

    // Creates the file, which must not exist yet.
    bool Create(const QString& path)
    {
        fPath = path;
        fError = 0;
#ifdef Q_OS_WIN
        fHandle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        return fHandle != INVALID_HANDLE_VALUE || Fail();
#else
        WatchStopSignals();
        fHandle = ::open(SystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fHandle < 0)
            return Fail();
        fSlot = RememberTemporary(SystemPath(path));
        return true;
#endif
    }

    // Whether Create failed because a file of that name was there.
    bool NameTaken() const
    {
#ifdef Q_OS_WIN
        return fError == ERROR_FILE_EXISTS || fError == ERROR_ALREADY_EXISTS;
#else
        return fError == EEXIST;
#endif
    }

    // Writes all of `data`, as far as the room left for tests allows.
    bool Write(const char* data, qint64 size)
    {
        qint64& room = RoomForTests();
        const qint64 allowed = room < 0 ? size : std::min(size, room);
        if (!WriteAll(data, allowed))
            return false;
        if (room >= 0)
            room -= allowed;
        if (allowed < size) {
            fError = DiskFullError;
            return false;
        }
        return true;
    }

    // Asks the system to start writing the file to the device now, without
    // waiting, so that the device works while the next files are written.
    void StartWriteback()
    {
#ifdef Q_OS_LINUX
        ::sync_file_range(fHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    // Waits until the file's data, and what it takes to read it back, is on
    // the device. A file system that cannot sync at all has the data written
    // all the same: that counts as done, and sets `unconfirmed`.
    bool Sync(bool& unconfirmed)
    {
#ifdef Q_OS_WIN
        if (::FlushFileBuffers(fHandle))
            return true;
#else
        for (;;) {
#ifdef Q_OS_LINUX
            const int synced = ::fdatasync(fHandle);
#else
            const int synced = ::fsync(fHandle);
#endif
            if (synced == 0)
                return true;
            if (errno != EINTR)
                break;
        }
#endif
        Fail();
        if (!CannotSync(fError))
            return false;
        unconfirmed = true;
        return true;
    }

    // Closes the file; a network file system may report a failed write only
    // here.
    bool Close()
    {
        if (!IsOpen())
            return true;
#ifdef Q_OS_WIN
        const bool closed = ::CloseHandle(fHandle) || Fail();
        fHandle = INVALID_HANDLE_VALUE;
#else
        const bool closed = ::close(fHandle) == 0 || errno == EINTR || Fail();
        fHandle = -1;
#endif
        return closed;
    }

    // Closes and deletes the file after a failure, keeping its reason.
    void Abandon()
    {
        const int error = fError;
        Close();
        QFile::remove(fPath);
        Placed();
        fError = error;
    }

    // The file has its final name now, or is gone: nothing to remove if
    // the program is stopped.
    void Placed()
    {
#ifdef Q_OS_UNIX
        ForgetTemporary(fSlot);
#endif
    }

    const QString& Path() const { return fPath; }
    int Error() const { return fError; }

private:
    bool IsOpen() const
    {
#ifdef Q_OS_WIN
        return fHandle != INVALID_HANDLE_VALUE;
#else
        return fHandle >= 0;
#endif
    }

    bool WriteAll(const char* data, qint64 size)
    {
        constexpr qint64 LargestPiece = qint64(1) << 30;
        while (size > 0) {
            const qint64 piece = std::min(size, LargestPiece);
#ifdef Q_OS_WIN
            DWORD written = 0;
            if (!::WriteFile(fHandle, data, static_cast<DWORD>(piece), &written, nullptr))
                return Fail();
#else
            const ssize_t written = ::write(fHandle, data, static_cast<size_t>(piece));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return WriteFailed();
#endif
            if (written == 0) {  // refused without a reason
                fError = 0;
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool Fail()
    {
        fError = LastSystemError();
        return false;
    }

#ifdef Q_OS_UNIX
    // FAT over FUSE refuses more data as "not permitted" when the disk is
    // full. The file is ours and open for writing, so on a disk without room
    // that is the reason.
    bool WriteFailed()
    {
        Fail();
        if ((fError == EPERM || fError == EACCES) &&
            QStorageInfo(QFileInfo(fPath).absolutePath()).bytesAvailable() <= 0)
            fError = ENOSPC;
        return false;
    }
#endif

    QString fPath;
    int fError = 0;
#ifdef Q_OS_WIN
    HANDLE fHandle = INVALID_HANDLE_VALUE;
#else
    int fHandle = -1;
    int fSlot = -1;  // where a stop signal finds the file to remove
#endif
};

// Why an existing file that is not marked read-only may still not be
// written: the system's reason, such as a disk that is read-only as a whole
// or a file of another user.
QString WhyNotWritable(const QString& path)
{
#ifdef Q_OS_UNIX
    if (::access(FileSystemPath(path).c_str(), W_OK) != 0)
        return SaveFailureReason(errno);
    return QString::fromUtf16(NoWritePermission);
#else
    Q_UNUSED(path);
    return QString::fromUtf16(ReadOnlyFile);  // the read-only attribute
#endif
}

#ifdef Q_OS_WIN
// Whether a rename failed because another program holds one of the files open
// for a moment: an antivirus scanning the new file, a cloud client or a viewer
// reading the old one.
bool IsBusyFileError(int error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}
#endif

// Puts the file at `from` in the place of `to` in one step, replacing a file
// there, which QFile::rename refuses to do. On failure, `error` is the
// system's code for why.
//
// On Windows the rename is written through to the device before it returns,
// and while another program holds either file it is tried again for about a
// second. A refusal that lasts is reported as a file in use: the target was
// found writable and the new file was created beside it, so access denied
// here means another program's hold, not a permission.
bool RenameOver(const QString& from, const QString& to, int& error)
{
#ifdef Q_OS_WIN
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = LastSystemError();
        if (!IsBusyFileError(error))
            return false;
        if (std::chrono::steady_clock::now() >= giveUp) {
            error = ERROR_SHARING_VIOLATION;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
#else
    // A signal that arrives during a rename on a network disk interrupts it.
    for (;;) {
        if (std::rename(SystemPath(from).c_str(), SystemPath(to).c_str()) == 0)
            return true;
        error = LastSystemError();
        if (error != EINTR)
            return false;
    }
#endif
}

// Makes the renames into `folder` durable. Linux keeps a folder's entries
// apart from the files' data: only syncing the folder puts a rename on the
// device. Windows writes each rename through as it is made. A folder this
// user may write in but not read cannot be opened to sync it, and a file
// system that cannot sync at all has the renames made all the same: both
// count as done, the second setting `unconfirmed`.
bool SyncFolder(const QString& folder, int& error, bool& unconfirmed)
{
#ifdef Q_OS_UNIX
    const int handle = ::open(SystemPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0 && errno == EACCES)
        return true;
    if (handle < 0) {
        error = errno;
        return false;
    }
    bool synced = true;
    while (::fsync(handle) != 0) {
        if (errno == EINTR)
            continue;
        if (CannotSync(errno)) {
            unconfirmed = true;
        } else {
            error = errno;
            synced = false;
        }
        break;
    }
    ::close(handle);
    return synced;
#else
    Q_UNUSED(folder);
    Q_UNUSED(error);
    Q_UNUSED(unconfirmed);
    return true;
#endif
}

// Why the new file could not take the name of `target`. The new file was
// created in the same folder, so the folder is there and may be written; a
// refusal of a name holding a character that FAT, exFAT and NTFS do not
// admit is then that character's doing, whatever the file system calls it
// (FAT over FUSE says EPERM, exFAT ENOENT).
QString RenameFailureReason(const QString& target, int error)
{
#ifdef Q_OS_WIN
    const bool nameRefused = error == ERROR_INVALID_NAME;
#else
    const bool nameRefused = error == EPERM || error == EACCES || error == EINVAL || error == ENOENT;
#endif
    constexpr QStringView Refused = u"\"*:<>?\\|";
    const QString name = QFileInfo(target).fileName();
    const auto refused = std::find_if(name.begin(), name.end(),
                                      [&](QChar c) { return c.unicode() < 32 || Refused.contains(c); });
    if (!nameRefused)
        return SaveFailureReason(error);
    // A new name refused in a folder that took the temporary file: the disk
    // does not take that name (FAT over FUSE refuses every letter outside
    // ASCII so), whichever character it is.
    if (refused == name.end())
        return QFileInfo::exists(target) ? SaveFailureReason(error) : QString::fromUtf16(InvalidName);
    const QString character = refused->unicode() < 32 ? QStringLiteral("de control %1").arg(refused->unicode())
                                                       : QStringLiteral("\"%1\"").arg(*refused);
    return QStringLiteral("el nombre del fichero lleva el carácter %1, que ese disco no admite").arg(character);
}

// Checks that the file at `path` may be replaced, and gives the file a save
// must write in `target`: through a symbolic link (or a chain of them) the
// file it leads to is replaced, and the link keeps pointing at it. On
// failure, `reason` says why.
bool ResolveTarget(const QString& path, QString& target, QString& reason)
{
    const QFileInfo existing(path);
    // A folder in the way is named as such: Windows would only report that
    // access was denied.
    if (existing.isDir())
        reason = QString::fromUtf16(FolderInTheWay);
    // A file the user marked read-only is not replaced, whoever runs us, nor
    // one the system does not let us write.
    else if (existing.exists() &&
             !(existing.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
        reason = QString::fromUtf16(ReadOnlyFile);
    else if (existing.exists() && !existing.isWritable())
        reason = WhyNotWritable(path);
    else
        target = !existing.isSymLink() ? path
                 : existing.exists()   ? existing.canonicalFilePath()
                                       : existing.symLinkTarget();
    return reason.isEmpty();
}

// Creates a temporary file in the folder of `target` with a short name of
// its own, "~hp" and five letters or digits: a plain 8.3 name that any disk
// holds, whatever the length of the target's name.
bool CreateTemporary(NewFile& temporary, const QString& target)
{
    const QString folder = QFileInfo(target).path() + u'/';
    constexpr int Names = 36 * 36 * 36 * 36 * 36;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int tag = QRandomGenerator::global()->bounded(Names);
        const QString name = QStringLiteral("~hp%1.tmp").arg(tag, 5, 36, QLatin1Char('0'));
        if (temporary.Create(folder + name))
            return true;
        if (!temporary.NameTaken())
            return false;
    }
    return false;
}

// Writes every line followed by CR LF, gathered into chunks of up to a
// megabyte.
bool WriteLines(const LineList& lines, NewFile& file)
{
    constexpr qsizetype ChunkSize = 1 << 20;
    qsizetype total = 0;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        total += lines.Line(i).size() + 2;
    QByteArray chunk(std::min(total, ChunkSize), Qt::Uninitialized);
    qsizetype used = 0;
    auto flush = [&] {
        const bool written = file.Write(chunk.constData(), used);
        used = 0;
        return written;
    };
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const QByteArrayView line = lines.Line(i);
        if (used + line.size() + 2 > chunk.size() && used > 0 && !flush())
            return false;
        if (line.size() + 2 > chunk.size()) {  // a line longer than a chunk goes out whole
            if (!file.Write(line.data(), line.size()) || !file.Write("\r\n", 2))
                return false;
            continue;
        }
        std::memcpy(chunk.data() + used, line.data(), line.size());
        std::memcpy(chunk.data() + used + line.size(), "\r\n", 2);
        used += line.size() + 2;
    }
    return used == 0 || flush();
}

}  // namespace

// --- saves -------------------------------------------------------------------------

// Each file goes to a temporary file beside its target, which is renamed over
// it once its data is on the device: a save that fails at any point leaves
// the old file as it was, and one that succeeds is not lost to a pulled cable
// or a dead battery a moment later. Only the data must come before the
// rename: ext4 happens to order them by itself, but FAT, exFAT and NTFS, the
// disks of GPS units, cards and Windows, do not.
//
// Forcing data out means waiting for the device, and Partivia saves
// thousands of parts. So files are written and handed to the device as they
// come, a group at a time; then the group's data is waited for, the first
// wait covering most of the others; then the group is renamed, and the
// folders are synced once at the end, or at the first failure.

namespace {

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
#ifdef Q_OS_UNIX
    long count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += ::fcntl(fd, F_GETFD) != -1;
    return count;
#else
    return 0;
#endif
}

// A group holds its files open until their data is on the device: it takes
// at most half the files this process may still open, so that a low limit
// (a shell's ulimit) makes the groups smaller instead of failing the save.
size_t GroupSizeForOpenFileLimit()
{
#ifdef Q_OS_UNIX
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= 4 * GroupSize)
        return GroupSize;
    const long room = (static_cast<long>(limit.rlim_cur) - OpenFileCount()) / 2;
    return static_cast<size_t>(std::clamp<long>(room, 1, GroupSize));
#else
    return GroupSize;
#endif
}

bool IsOpenFileLimit(int error)
{
#ifdef Q_OS_WIN
    return error == ERROR_TOO_MANY_OPEN_FILES;
#else
    return error == EMFILE || error == ENFILE;
#endif
}

}  // namespace

class PendingSave {
public:
    NewFile temporary;
    QString path;    // the name the caller gave
    QString target;  // the file that is replaced: where a chain of links leads
};

FileBatch::FileBatch() : fGroupSize(GroupSizeForOpenFileLimit()) {}

FileBatch::~FileBatch()
{
    AbandonPending(0);
}

bool FileBatch::Add(const LineList& lines, const QString& path)
{
    if (fFailed)
        return false;
    auto pending = std::make_unique<PendingSave>();
    pending->path = path;
    QString reason;
    if (!ResolveTarget(path, pending->target, reason)) {
        Fail(path, reason);
    } else if (!CreateTemporary(pending->temporary, pending->target) &&
               !(IsOpenFileLimit(pending->temporary.Error()) && !fPending.empty() && SavePending() &&
                 CreateTemporary(pending->temporary, pending->target))) {
        // Out of files with a group open (other programs' files count too):
        // saving the group frees them, and only then is it a failure.
        if (!fFailed)
            Fail(path, SaveFailureReason(pending->temporary.Error()));
    } else if (!WriteLines(lines, pending->temporary)) {
        pending->temporary.Abandon();
        Fail(path, SaveFailureReason(pending->temporary.Error()));
    } else {
        pending->temporary.StartWriteback();
        fPending.push_back(std::move(pending));
        if (fPending.size() < fGroupSize || SavePending())
            return true;
    }
    // The files before this one are saved all the same, as they would be had
    // each been saved on its own; a failure among them is the one reported.
    SavePending();
    SyncFolders();
    return false;
}

bool FileBatch::Finish()
{
    if (fFailed)
        return false;
    const bool saved = SavePending();
    return SyncFolders() && saved;
}

bool FileBatch::Fail(const QString& path, const QString& reason)
{
    fFailed = true;
    fFailedPath = path;
    fReason = reason;
    return false;
}

bool FileBatch::SavePending()
{
    size_t synced = 0;
    int syncError = 0;
    for (; synced < fPending.size(); ++synced) {
        NewFile& file = fPending[synced]->temporary;
        if (!file.Sync(fUnconfirmed) || !file.Close()) {
            syncError = file.Error();
            break;
        }
    }
    // The files whose data is on the device take their places even when a
    // later one failed: they are saved, as they would be one by one.
    for (size_t i = 0; i < synced; ++i) {
        PendingSave& save = *fPending[i];
        // Where permissions cannot be set (FAT, exFAT), the new file has the
        // disk's own, as the old one had.
        if (QFileInfo::exists(save.target))
            QFile::setPermissions(save.temporary.Path(), QFile(save.target).permissions());
        int error = 0;
        if (!RenameOver(save.temporary.Path(), save.target, error)) {
            const QString failed = save.path;
            const QString reason = RenameFailureReason(save.target, error);
            AbandonPending(i);
            return Fail(failed, reason);
        }
        save.temporary.Placed();
        const QString folder = QFileInfo(save.target).absolutePath();
        const auto known = [&](const QString& entry) { return entry == folder; };
        if (std::none_of(fUnsyncedFolders.begin(), fUnsyncedFolders.end(), known))
            fUnsyncedFolders.push_back(folder);
    }
    if (synced < fPending.size()) {
        const QString failed = fPending[synced]->path;
        AbandonPending(synced);
        return Fail(failed, SyncFailureReason(syncError));
    }
    fPending.clear();
    return true;
}

// Syncs every folder that a file was renamed into, after a failure too: the
// files saved before it must be on the device. A failure here is reported
// unless an earlier one is.
bool FileBatch::SyncFolders()
{
    const auto folders = std::exchange(fUnsyncedFolders, {});
    bool synced = true;
    for (const QString& folder : folders) {
        int error = 0;
        if (SyncFolder(folder, error, fUnconfirmed) || !synced)
            continue;
        synced = false;
        if (!fFailed) {
            Fail(QString(), SyncFailureReason(error));
            fFailedFolder = folder;
        }
    }
    return synced;
}

// Removes the temporary files from the pending one at `from` on, and
// forgets every pending save: those before `from` were renamed.
void FileBatch::AbandonPending(size_t from)
{
    for (size_t i = from; i < fPending.size(); ++i)
        fPending[i]->temporary.Abandon();
    fPending.clear();
}

namespace {

// Where a save to `path` puts its file: the end of its chain of symbolic
// links, which need not exist yet, as its folder's own path and its name.
// `folders` keeps the folders' own paths found so far: the parts of a
// division share one.
std::pair<QString, QString> SaveDestination(const QString& path, QHash<QString, QString>* folders = nullptr)
{
    QString file = QFileInfo(path).absoluteFilePath();
    for (int link = 0; link < 40; ++link) {
        const QFileInfo info(file);
        if (!info.isSymLink())
            break;
        file = info.symLinkTarget();
    }
    const QFileInfo info(file);
    const QString named = info.path();
    if (folders) {
        if (const auto known = folders->constFind(named); known != folders->constEnd())
            return {known.value(), info.fileName()};
    }
    QString folder = QFileInfo(named).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(named);
    if (folders)
        folders->insert(named, folder);
    return {folder, info.fileName()};
}

}  // namespace

QString SaveDestinations::Key(const QString& path)
{
    const auto [folder, name] = SaveDestination(path, &fFolders);
    return folder + u'/' + name.toCaseFolded();
}

QString SaveDestinationKey(const QString& path)
{
    return SaveDestinations().Key(path);
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const auto [folderA, nameA] = SaveDestination(a);
    const auto [folderB, nameB] = SaveDestination(b);
    if (nameA.compare(nameB, Qt::CaseInsensitive) != 0)
        return false;
    if (folderA == folderB)
        return true;
    std::error_code failure;
    return std::filesystem::equivalent(FileSystemPath(folderA), FileSystemPath(folderB), failure) && !failure;
}

QString UnconfirmedNote()
{
    return QStringLiteral("Ese disco no permite comprobar que los datos hayan quedado guardados en él: "
                          "expúlsalo de forma segura antes de retirarlo.");
}

bool NameFitsFolder(const QString& path)
{
    const QFileInfo file(path);
#ifdef Q_OS_UNIX
    const long longest = ::pathconf(SystemPath(file.absolutePath()).c_str(), _PC_NAME_MAX);
    return longest <= 0 || QFile::encodeName(file.fileName()).size() <= longest;
#else
    constexpr qsizetype Longest = 255;  // UTF-16 units, on every Windows file system
    return file.fileName().size() <= Longest;
#endif
}

QString SaveFailureReason(int systemError)
{
    const char16_t* reason = nullptr;
    switch (systemError) {
#ifdef Q_OS_WIN
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: reason = NoSpaceLeft; break;
    case DiskQuotaExceededError: reason = QuotaExceeded; break;
    case ERROR_ACCESS_DENIED: reason = NoWritePermission; break;
    case ERROR_WRITE_PROTECT: reason = ReadOnlyDisk; break;
    case ERROR_PATH_NOT_FOUND: reason = FolderMissing; break;
    case ERROR_FILENAME_EXCED_RANGE: reason = NameTooLong; break;
    case ERROR_INVALID_NAME: reason = InvalidName; break;
    case ERROR_CANT_RESOLVE_FILENAME: reason = TooManyLinks; break;
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: reason = DiskFailed; break;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST: reason = DiskGone; break;
    case ERROR_TOO_MANY_OPEN_FILES: reason = TooManyOpenFiles; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: reason = NoMemory; break;
    case ERROR_FILE_TOO_LARGE: reason = TooLargeForDisk; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: reason = FileInUse; break;
#else
    case ENOSPC: reason = NoSpaceLeft; break;
#ifdef EDQUOT
    case EDQUOT: reason = QuotaExceeded; break;
#endif
    case EACCES:
    case EPERM: reason = NoWritePermission; break;
    case EROFS: reason = ReadOnlyDisk; break;
    case ENOENT:
    case ENOTDIR: reason = FolderMissing; break;
    case ENAMETOOLONG: reason = NameTooLong; break;
    case EINVAL: reason = InvalidName; break;  // a name the disk's file system cannot hold
    case ELOOP: reason = TooManyLinks; break;
    case EIO: reason = DiskFailed; break;
    case ENODEV:
    case ENXIO: reason = DiskGone; break;
    case EMFILE:
    case ENFILE: reason = TooManyOpenFiles; break;
    case ENOMEM: reason = NoMemory; break;
    case EFBIG: reason = TooLargeForDisk; break;
    case EBUSY:
    case ETXTBSY: reason = FileInUse; break;
    case EISDIR: reason = FolderInTheWay; break;
#endif
    default: break;
    }
    if (reason)
        return QString::fromUtf16(reason);
    if (systemError == 0)
        return QString::fromUtf16(NoReasonGiven);
    return QStringLiteral("error del sistema %1").arg(systemError);
}

void SetSaveRoomForTests(qint64 room)
{
    RoomForTests() = room;
}
