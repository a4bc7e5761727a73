// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/FileBatch.h"

#include "common/LineList.h"
#include "saves/SavePaths.h"
#include "saves/SaveReasons.h"
#include "saves/SaveRoomForTests.h"
#include "saves/SystemFiles.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <utility>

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

using SystemFiles::NewFile;

namespace {

// Bytes that saves may still write before the disk is "full"; -1: no limit.
qint64& RoomForTests()
{
    static qint64 room = -1;
    return room;
}

// The most files a group of saves holds open at once.
constexpr size_t GroupSize = 256;

// A group holds its files open until their data is on the device: it takes
// at most half the files this process may still open, so that a low limit
// (a shell's ulimit) makes the groups smaller instead of failing the save.
size_t GroupSizeForOpenFileLimit()
{
    constexpr long Enough = 4 * GroupSize;
    const long room = SystemFiles::OpenFileRoom(Enough);
    if (room >= Enough)
        return GroupSize;
    return static_cast<size_t>(std::clamp<long>(room / 2, 1, GroupSize));
}

QString ProblemText(SaveProblem problem)
{
    return ReasonText({problem});
}

// Checks that the file at `path` may be replaced, and gives the file a save
// must write in `target`: through a symbolic link (or a chain of them) the
// file at its end, which the links keep pointing at, whether it exists yet
// or not. On failure, `reason` says why.
bool ResolveTarget(const QString& path, QString& target, QString& reason)
{
    const QFileInfo existing(path);
    if (existing.isDir()) {
        // Named as such: Windows would only report that access was denied.
        reason = ProblemText(SaveProblem::FolderInTheWay);
    } else if (existing.exists() &&
               !(existing.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))) {
        // A file the user marked read-only is not replaced, whoever runs us.
        reason = ProblemText(SaveProblem::ReadOnlyFile);
    } else if (existing.exists() && !existing.isWritable()) {
        // Nor one the system does not let us write.
        reason = ReasonText(SystemFiles::WhyNotWritable(path));
    } else if (!existing.isSymLink()) {
        target = path;
    } else {
        // The whole chain, as the same-file check follows it: a link on the
        // way replaced by a file would cut the chain.
        const SaveDestination destination = FindSaveDestination(path);
        if (destination.TooManyLinks)
            reason = ProblemText(SaveProblem::TooManyLinks);
        else
            target = destination.Path();
    }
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
        if (temporary.Error().Problem != SaveProblem::NameTaken)
            return false;
    }
    return false;
}

// Writes all of `data`, as far as the room left for tests allows.
bool Write(NewFile& file, const char* data, qint64 size, SaveError& error)
{
    qint64& room = RoomForTests();
    const qint64 allowed = room < 0 ? size : std::min(size, room);
    if (!file.Write(data, allowed)) {
        error = file.Error();
        return false;
    }
    if (room >= 0)
        room -= allowed;
    if (allowed < size) {
        error = {SaveProblem::DiskFull};
        return false;
    }
    return true;
}

// Writes every line followed by CR LF, gathered into chunks of up to a
// megabyte.
bool WriteLines(const LineList& lines, NewFile& file, SaveError& error)
{
    constexpr qsizetype ChunkSize = 1 << 20;
    qsizetype total = 0;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        total += lines.Line(i).size() + 2;
    QByteArray chunk(std::min(total, ChunkSize), Qt::Uninitialized);
    qsizetype used = 0;
    auto flush = [&] {
        const bool written = Write(file, chunk.constData(), used, error);
        used = 0;
        return written;
    };
    for (qsizetype i = 0; i < lines.Count(); ++i) {
        const QByteArrayView line = lines.Line(i);
        if (used + line.size() + 2 > chunk.size() && used > 0 && !flush())
            return false;
        if (line.size() + 2 > chunk.size()) {  // a line longer than a chunk goes out whole
            if (!Write(file, line.data(), line.size(), error) || !Write(file, "\r\n", 2, error))
                return false;
            continue;
        }
        std::memcpy(chunk.data() + used, line.data(), line.size());
        std::memcpy(chunk.data() + used + line.size(), "\r\n", 2);
        used += line.size() + 2;
    }
    return used == 0 || flush();
}

// Why the new file could not take the name of `target`. The new file was
// created in the same folder, so the folder is there and may be written; a
// refusal of a name holding a character that FAT, exFAT and NTFS do not
// admit is then that character's doing, whatever the file system calls it.
QString RenameFailureReason(const QString& target, const SaveError& error)
{
    constexpr QStringView Refused = u"\"*:<>?\\|";
    const QString name = QFileInfo(target).fileName();
    const auto refused = std::find_if(name.begin(), name.end(),
                                      [&](QChar c) { return c.unicode() < 32 || Refused.contains(c); });
    if (!error.NameMayBeRefused)
        return ReasonText(error);
    // A new name refused in a folder that took the temporary file: the disk
    // does not take that name (FAT over FUSE refuses every letter outside
    // ASCII so), whichever character it is.
    if (refused == name.end())
        return QFileInfo::exists(target) ? ReasonText(error) : ProblemText(SaveProblem::InvalidName);
    const QString character = refused->unicode() < 32 ? QStringLiteral("de control %1").arg(refused->unicode())
                                                       : QStringLiteral("\"%1\"").arg(*refused);
    return QStringLiteral("el nombre del fichero lleva el carácter %1, que ese disco no admite").arg(character);
}

}  // namespace

// A file written and waiting for its rename; its temporary file goes with
// it unless it was renamed into place.
class PendingSave {
public:
    NewFile temporary;
    QString path;    // the name the caller gave
    QString target;  // the file that is replaced: where a chain of links leads
};

FileBatch::FileBatch() : fGroupSize(GroupSizeForOpenFileLimit()) {}

FileBatch::~FileBatch() = default;

bool FileBatch::Add(const LineList& lines, const QString& path)
{
    if (fFailed)
        return false;
    auto pending = std::make_unique<PendingSave>();
    pending->path = path;
    QString reason;
    SaveError written;
    if (!ResolveTarget(path, pending->target, reason)) {
        Fail(path, reason);
    } else if (!CreateTemporary(pending->temporary, pending->target) &&
               !(pending->temporary.Error().Problem == SaveProblem::TooManyOpenFiles && !fPending.empty() &&
                 SavePending() && CreateTemporary(pending->temporary, pending->target))) {
        // Out of files with a group open (other programs' files count too):
        // saving the group frees them, and only then is it a failure.
        if (!fFailed)
            Fail(path, ReasonText(pending->temporary.Error()));
    } else if (!WriteLines(lines, pending->temporary, written)) {
        pending.reset();  // its temporary file goes before the others are saved
        Fail(path, ReasonText(written));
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
    // Whatever happens, the pending saves are over when this returns: the
    // temporary files that did not take their places go with them.
    auto pending = std::exchange(fPending, {});
    size_t synced = 0;
    SaveError syncError;
    for (; synced < pending.size(); ++synced) {
        NewFile& file = pending[synced]->temporary;
        if (!file.Sync(fUnconfirmed) || !file.Close()) {
            syncError = file.Error();
            break;
        }
    }
    // The files whose data is on the device take their places even when a
    // later one failed: they are saved, as they would be one by one.
    for (size_t i = 0; i < synced; ++i) {
        PendingSave& save = *pending[i];
        // Where permissions cannot be set (FAT, exFAT), the new file has the
        // disk's own, as the old one had.
        if (QFileInfo::exists(save.target))
            QFile::setPermissions(save.temporary.Path(), QFile(save.target).permissions());
        SaveError error;
        if (!SystemFiles::RenameOver(save.temporary.Path(), save.target, error)) {
            const QString reason = RenameFailureReason(save.target, error);
            const QString failed = save.path;
            pending.clear();
            return Fail(failed, reason);
        }
        save.temporary.Placed();
        const QString folder = QFileInfo(save.target).absolutePath();
        const auto known = [&](const QString& entry) { return entry == folder; };
        if (std::none_of(fUnsyncedFolders.begin(), fUnsyncedFolders.end(), known))
            fUnsyncedFolders.push_back(folder);
    }
    if (synced < pending.size()) {
        const QString failed = pending[synced]->path;
        pending.clear();
        return Fail(failed, ReasonText(syncError));
    }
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
        SaveError error;
        if (SystemFiles::SyncFolder(folder, error, fUnconfirmed) || !synced)
            continue;
        synced = false;
        if (!fFailed) {
            Fail(QString(), ReasonText(error));
            fFailedFolder = folder;
        }
    }
    return synced;
}

bool SaveLines(const LineList& lines, const QString& path, QString* error)
{
    FileBatch batch;
    if (batch.Add(lines, path) && batch.Finish())
        return true;
    if (error)
        *error = batch.Reason();
    return false;
}

void SetSaveRoomForTests(qint64 room)
{
    RoomForTests() = room;
}
