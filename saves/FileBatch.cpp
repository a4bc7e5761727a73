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
// thousands of parts, and the command line as many results as it is given
// tracks. So files are written and handed to the device as they come, a
// group at a time; then the group's data is waited for, the first wait
// covering most of the others; then the group is renamed, and the folders
// are synced once at the end or at the first failure (for files of their
// own, after each group, so that each file's outcome is known then).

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
    const SystemFiles::PathLook existing = SystemFiles::LookAt(path);
    const bool link = existing.IsLink;
    if (existing.IsFolder) {
        // Named as such: Windows would only report that access was denied.
        reason = ProblemText(SaveProblem::FolderInTheWay);
    } else if (existing.Exists && !existing.IsFile) {
        // Only a file is ever replaced: a device or a FIFO there (/dev/null
        // at the end of a link, as root) is the system's, not a result.
        reason = ProblemText(SaveProblem::NotAPlainFile);
    } else if (existing.Exists && !existing.HasWriteBit) {
        // A file the user marked read-only is not replaced, whoever runs us.
        reason = ProblemText(SaveProblem::ReadOnlyFile);
    } else if (existing.Exists && !SystemFiles::MayWrite(path)) {
        // Nor one the system does not let us write.
        reason = ReasonText(SystemFiles::WhyNotWritable(path));
    } else if (!link) {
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
        return SystemFiles::LookAt(target).Exists ? ReasonText(error) : ProblemText(SaveProblem::InvalidName);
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
    qsizetype index = 0;  // among the files added
    QString path;    // the name the caller gave
    QString target;  // the file that is replaced: where a chain of links leads
};

FileBatch::FileBatch(Failures failures)
    : fEachOnItsOwn(failures == Failures::EachOnItsOwn), fGroupSize(GroupSizeForOpenFileLimit())
{
}

FileBatch::~FileBatch() = default;

bool FileBatch::Add(const LineList& lines, const QString& path)
{
    const auto index = static_cast<qsizetype>(fResults.size());
    fResults.emplace_back();
    if (fFailed)
        return NotSaved(index, path, fReason);
    auto pending = std::make_unique<PendingSave>();
    pending->index = index;
    pending->path = path;
    QString reason;
    if (WriteTemporary(*pending, lines, reason)) {
        pending->temporary.StartWriteback();
        fPending.push_back(std::move(pending));
        if (fPending.size() >= fGroupSize)
            SavePending();
    } else {
        pending.reset();  // its temporary file goes before the others are saved
        NotSaved(index, path, reason);
    }
    if (fFailed) {
        // The files before this one are saved all the same, as they would be
        // had each been saved on its own; a failure among them is the one
        // reported.
        SavePending();
        SyncFolders();
    }
    return fResults[index].Ended != FileResult::State::NotSaved;
}

bool FileBatch::WriteTemporary(PendingSave& save, const LineList& lines, QString& reason)
{
    if (!ResolveTarget(save.path, save.target, reason))
        return false;
    if (!CreateTemporary(save.temporary, save.target)) {
        // Out of files with a group open (other programs' files count too):
        // saving the group frees them, and only then is it a failure.
        const bool retry = save.temporary.Error().Problem == SaveProblem::TooManyOpenFiles && !fPending.empty();
        if (!retry || (!SavePending() && !fEachOnItsOwn) || !CreateTemporary(save.temporary, save.target)) {
            reason = ReasonText(save.temporary.Error());
            return false;
        }
    }
    SaveError error;
    if (!WriteLines(lines, save.temporary, error)) {
        reason = ReasonText(error);
        return false;
    }
    return true;
}

bool FileBatch::Finish()
{
    if (fFailed)
        return false;
    const bool saved = SavePending();
    const bool synced = SyncFolders();
    if (fEachOnItsOwn)
        return std::all_of(fResults.begin(), fResults.end(),
                           [](const FileResult& result) { return result.Ended == FileResult::State::Saved; });
    return synced && saved;
}

bool FileBatch::Fail(const QString& path, const QString& reason)
{
    fFailed = true;
    fFailedPath = path;
    fReason = reason;
    return false;
}

bool FileBatch::NotSaved(qsizetype index, const QString& path, const QString& reason)
{
    fResults[index].Ended = FileResult::State::NotSaved;
    fResults[index].Reason = reason;
    // By default the first failure is the batch's, and ends it.
    if (!fEachOnItsOwn && !fFailed)
        Fail(path, reason);
    return false;
}

bool FileBatch::SavePending()
{
    // Whatever happens, the pending saves are over when this returns: the
    // temporary files that did not take their places go with them.
    auto pending = std::exchange(fPending, {});
    // The data of the whole group first: the first wait covers most of the
    // others. By default a file that fails stops the group there.
    std::vector<QString> syncFailures(pending.size());
    size_t end = pending.size();
    for (size_t i = 0; i < end; ++i) {
        NewFile& file = pending[i]->temporary;
        bool unconfirmed = false;
        const bool synced = file.Sync(unconfirmed) && file.Close();
        fResults[pending[i]->index].Unconfirmed = unconfirmed;
        fUnconfirmed = fUnconfirmed || unconfirmed;
        if (synced)
            continue;
        syncFailures[i] = ReasonText(file.Error());
        if (!fEachOnItsOwn)
            end = i;
    }
    // The files whose data is on the device take their places even when a
    // later one failed: they are saved, as they would be one by one.
    bool saved = true;
    for (size_t i = 0; i < end; ++i) {
        PendingSave& save = *pending[i];
        if (!syncFailures[i].isEmpty()) {
            saved = NotSaved(save.index, save.path, syncFailures[i]);
            continue;
        }
        // Where permissions cannot be set (FAT, exFAT), the new file has the
        // disk's own, as the old one had.
        SystemFiles::CopyPermissions(save.target, save.temporary.Path());
        SaveError error;
        if (!SystemFiles::RenameOver(save.temporary.Path(), save.target, error)) {
            saved = NotSaved(save.index, save.path, RenameFailureReason(save.target, error));
            if (!fEachOnItsOwn) {
                end = i + 1;
                break;
            }
            continue;
        }
        save.temporary.Placed();
        const QString folder = QFileInfo(SystemFiles::AbsolutePath(save.target)).path();
        auto known = std::find(fUnsyncedFolders.begin(), fUnsyncedFolders.end(), folder);
        if (known == fUnsyncedFolders.end())
            known = fUnsyncedFolders.insert(known, folder);
        fPlaced.emplace_back(save.index, known - fUnsyncedFolders.begin());
    }
    // A file that failed by default takes the ones after it along.
    for (size_t i = end; i < pending.size(); ++i)
        saved = NotSaved(pending[i]->index, pending[i]->path,
                         syncFailures[i].isEmpty() ? fReason : syncFailures[i]);
    // Files of their own are over when their folders are synced.
    if (fEachOnItsOwn)
        saved = SyncFolders() && saved;
    return saved;
}

// Syncs every folder that a file was renamed into, after a failure too: the
// files saved before it must be on the device. A failure here is reported
// unless an earlier one is.
bool FileBatch::SyncFolders()
{
    const auto folders = std::exchange(fUnsyncedFolders, {});
    const auto placed = std::exchange(fPlaced, {});
    std::vector<QString> failures(folders.size());
    std::vector<char> unconfirmed(folders.size(), false);
    bool synced = true;
    for (size_t i = 0; i < folders.size(); ++i) {
        SaveError error;
        bool folderUnconfirmed = false;
        const bool folderSynced = SystemFiles::SyncFolder(folders[i], error, folderUnconfirmed);
        unconfirmed[i] = folderUnconfirmed;
        fUnconfirmed = fUnconfirmed || folderUnconfirmed;
        if (folderSynced)
            continue;
        failures[i] = ReasonText(error);
        if (synced && !fFailed && !fEachOnItsOwn) {
            Fail(QString(), failures[i]);
            fFailedFolder = folders[i];
        }
        synced = false;
    }
    for (const auto& [index, folder] : placed) {
        FileResult& result = fResults[index];
        result.Unconfirmed = result.Unconfirmed || unconfirmed[folder];
        result.Ended = failures[folder].isEmpty() ? FileResult::State::Saved : FileResult::State::FolderUnsynced;
        result.Reason = failures[folder];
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
