// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/FileBatch.h"
#include "saves/SavePaths.h"
#include "CoreTestSupport.h"

#include <QCoreApplication>

#include <iostream>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

TEST(LineList, SavesEveryLineWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    LineList list = LineList::FromText("uno\rdos\n\ntres");
    list.Insert(0, "cero");
    list.Append("cuatro");
    ASSERT_TRUE(SaveLines(list, path));
    EXPECT_EQ(ReadBytes(path), QByteArray("cero\r\nuno\r\ndos\r\n\r\ntres\r\ncuatro\r\n"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"out.txt"});

    // Lines are written in chunks: one longer than a chunk must come out whole.
    const QByteArray longLine(3 << 20, 'x');
    list.Insert(1, longLine);
    ASSERT_TRUE(SaveLines(list, path));
    EXPECT_EQ(ReadBytes(path), "cero\r\n" + longLine + "\r\nuno\r\ndos\r\n\r\ntres\r\ncuatro\r\n");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"out.txt"});
}

TEST(LineList, ReplacingAFileKeepsItsPermissions)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows files have no owner, group and other bits, only a read-only attribute";
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    WriteBytes(path, "old");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(path, permissions);
    ASSERT_TRUE(SaveLines(LineList::FromText("new"), path));
    EXPECT_EQ(ReadBytes(path), QByteArray("new\r\n"));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, permissions);  // owner, group, others
}

TEST(LineList, LoadsAndReplacesFilesWhoseNamesNoCodePageHolds)
{
    // Windows spells such names only in UTF-16: its 8-bit code page has no "ω" or "雪".
    QTemporaryDir dir;
    const QString track = dir.filePath(QString::fromUtf8("Añisclo ω 雪.plt"));
    const QString output = dir.filePath(QString::fromUtf8("Añisclo ω 雪.wpt"));
    WriteBytes(track, TrackHeader + "1\r\n");
    WriteBytes(output, "old");
    ASSERT_TRUE(SaveLines(LoadTrackLines(track), output));
    EXPECT_EQ(ReadBytes(output), TrackHeader + "1\r\n");
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{QFileInfo(track).fileName(), QFileInfo(output).fileName()}));
}

// The temporary file has a short name of its own: a name at the file
// system's limit of 255 bytes saves, new and over an old file, and so does a
// path longer than the 260 characters of Windows' plain paths. A name over
// the limit is refused with its reason, and nothing is left.
TEST(LineList, SavesNamesAtTheLengthLimitAndLongPaths)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString(120, u'c') + u'/' + QString(120, u'd'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + u'/' + QString(251, u'w') + QStringLiteral(".wpt");
    for (const QByteArray text : {"new", "replaced"}) {
        ASSERT_TRUE(SaveLines(LineList::FromText(text), path)) << text.constData();
        EXPECT_EQ(ReadBytes(path), text + "\r\n");
    }
    // One byte more: the temporary file is written, and its rename refused.
    QString error;
    EXPECT_FALSE(SaveLines(LineList::FromText("new"), folder + u'/' + QString(252, u'w') + QStringLiteral(".wpt"), &error));
#ifdef Q_OS_UNIX  // Wine says that the file is not found
    EXPECT_EQ(error, QStringLiteral("el nombre del fichero o su ruta son demasiado largos"));
#endif
    EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(path).fileName()});
}

TEST(SaveToFile, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ida.wpt");
    WriteBytes(path, "old contents");
    LineList list = LineList::FromText("uno\ndos\ntres");
    list.Append(QByteArray(3 << 20, 'x'));  // a line longer than a chunk, written on its own
    for (const qint64 room : {qint64(0), qint64(5), qint64(1 << 20)}) {
        FullDisk full(room);
        QString error;
        EXPECT_FALSE(SaveLines(list, path, &error)) << room;
        EXPECT_EQ(error, QStringLiteral("no queda espacio en el disco"));
        EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"ida.wpt"});
    }
    EXPECT_TRUE(SaveLines(list, path));  // and with room again it saves
}

#ifdef Q_OS_WIN
// Starts HoldFile.exe, which holds the file at `path` open for `ms`
// milliseconds, and returns once it does; nullptr when it did not start or
// never held the file.
HANDLE HoldFileFor(const QString& path, int ms)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/HoldFile.exe");
    std::wstring command = QStringLiteral("\"%1\" \"%2\" %3")
                               .arg(QDir::toNativeSeparators(helper), QDir::toNativeSeparators(path))
                               .arg(ms)
                               .toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    ::CloseHandle(process.hThread);
    // Held once the file cannot be opened for deleting. A Wine that starts
    // programs slowly on a loaded machine gets half a minute.
    for (int wait = 0; wait < 3000; ++wait) {
        const HANDLE probe = ::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), DELETE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return process.hProcess;
        ::CloseHandle(probe);
        if (::WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0)
            break;  // it ended without holding the file
    }
    ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    return nullptr;
}

// Another program holds the old file open for a moment, as an antivirus or a
// cloud client does: a save waits for it for about a second, and past that
// says that the file is in use, leaving the old file and no temporary file.
TEST(SaveToFile, WaitsForAFileThatAnotherProgramHoldsForAMoment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ida.wpt");
    const struct {
        int heldMs;
        bool saves;
    } cases[] = {{300, true}, {2500, false}};
    for (const auto& c : cases) {
        WriteBytes(path, "old");
        const HANDLE holder = HoldFileFor(path, c.heldMs);
        ASSERT_NE(holder, nullptr) << "HoldFile.exe did not hold the file";
        QString error;
        EXPECT_EQ(SaveLines(LineList::FromText("new"), path, &error), c.saves) << c.heldMs;
        EXPECT_EQ(ReadBytes(path), c.saves ? QByteArray("new\r\n") : QByteArray("old")) << c.heldMs;
        if (!c.saves) {
            EXPECT_EQ(error, QStringLiteral("el fichero está en uso por otro programa"));
        }
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"ida.wpt"}) << c.heldMs;
        ::WaitForSingleObject(holder, 10000);
        ::CloseHandle(holder);
    }
}
#endif

#ifdef Q_OS_UNIX
// Through a symbolic link, or a chain of them, the file at the end is
// replaced and every link keeps pointing where it did.
TEST(SaveToFile, ThroughALinkTheTargetIsReplaced)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("otra");
    const QString target = dir.filePath("otra/destino.wpt");
    WriteBytes(target, "old");
    ASSERT_TRUE(QFile::link("otra/destino.wpt", dir.filePath("ida.wpt")));
    ASSERT_TRUE(QFile::link("ida.wpt", dir.filePath("vuelta.wpt")));
    for (const char* name : {"ida.wpt", "vuelta.wpt"}) {
        ASSERT_TRUE(SaveLines(LineList::FromText(name), dir.filePath(name)));
        EXPECT_EQ(ReadBytes(target), QByteArray(name) + "\r\n");
    }
    EXPECT_EQ(QFileInfo(dir.filePath("ida.wpt")).symLinkTarget(), target);
    EXPECT_EQ(QFileInfo(dir.filePath("vuelta.wpt")).symLinkTarget(), dir.filePath("ida.wpt"));
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"ida.wpt", "vuelta.wpt"}));
    EXPECT_EQ(FilesIn(dir.filePath("otra")), QStringList{"destino.wpt"});
}

// Every name in a folder, links that lead nowhere and folders too.
QStringList EntriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A chain of links whose last file is not there yet, each link read from its
// own folder: a save through any link of it creates that last file, every
// link stays a link, and the same-file check looks at that file too.
TEST(SaveToFile, ThroughADanglingChainOfLinksTheLastFileIsCreated)
{
    const struct {
        QString saved;  // the name saved to
    } cases[] = {{"a.wpt"}, {"otra/b.wpt"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("otra");
        ASSERT_TRUE(QFile::link("otra/b.wpt", dir.filePath("a.wpt")));
        ASSERT_TRUE(QFile::link("c.wpt", dir.filePath("otra/b.wpt")));  // otra/c.wpt
        const QString last = dir.filePath("otra/c.wpt");
        EXPECT_TRUE(IsSameFile(dir.filePath(c.saved), last)) << c.saved.toStdString();
        EXPECT_TRUE(IsSameFile(dir.filePath("a.wpt"), dir.filePath("otra/C.WPT")));
        EXPECT_FALSE(IsSameFile(dir.filePath("a.wpt"), dir.filePath("c.wpt")));
        EXPECT_EQ(SaveDestinationKey(dir.filePath(c.saved)), SaveDestinationKey(last));

        ASSERT_TRUE(SaveLines(LineList::FromText("new"), dir.filePath(c.saved))) << c.saved.toStdString();
        EXPECT_EQ(ReadBytes(last), QByteArray("new\r\n")) << c.saved.toStdString();
        EXPECT_EQ(QFileInfo(dir.filePath("a.wpt")).symLinkTarget(), dir.filePath("otra/b.wpt"));
        EXPECT_EQ(QFileInfo(dir.filePath("otra/b.wpt")).symLinkTarget(), last);
        EXPECT_EQ(EntriesIn(dir.path()), (QStringList{"a.wpt", "otra"}));
        EXPECT_EQ(EntriesIn(dir.filePath("otra")), (QStringList{"b.wpt", "c.wpt"}));
    }
}

// Links that lead round in a circle lead to no file: a save refuses them in
// the system's words and leaves every link as it was.
TEST(SaveToFile, ACircleOfLinksIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link("b.wpt", dir.filePath("a.wpt")));
    ASSERT_TRUE(QFile::link("a.wpt", dir.filePath("b.wpt")));
    QString error;
    EXPECT_FALSE(SaveLines(LineList::FromText("new"), dir.filePath("a.wpt"), &error));
    EXPECT_EQ(error, QStringLiteral("la ruta tiene demasiados enlaces simbólicos"));
    EXPECT_EQ(QFileInfo(dir.filePath("a.wpt")).symLinkTarget(), dir.filePath("b.wpt"));
    EXPECT_EQ(QFileInfo(dir.filePath("b.wpt")).symLinkTarget(), dir.filePath("a.wpt"));
    EXPECT_EQ(EntriesIn(dir.path()), (QStringList{"a.wpt", "b.wpt"}));
}

#endif

TEST(SaveToFile, AFailedSaveSaysWhyAndLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString old = dir.filePath("old.wpt");
    WriteBytes(old, "old contents");
    MakeReadOnly(old);
    ASSERT_TRUE(QDir(dir.path()).mkdir("carpeta.wpt"));
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {old, QStringLiteral("el fichero es de solo lectura")},
        {dir.filePath("carpeta.wpt"), QStringLiteral("ya existe una carpeta con ese nombre")},
        {dir.filePath("no/such/folder/x.wpt"), QStringLiteral("la carpeta no existe")},
    };
    const LineList list = LineList::FromText("new");
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(SaveLines(list, c.path, &error)) << c.path.toStdString();
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_EQ(ReadBytes(old), QByteArray("old contents"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"old.wpt"});
    EXPECT_TRUE(FilesIn(dir.filePath("carpeta.wpt")).isEmpty());

    // A folder this user may not write in.
    QDir(dir.path()).mkdir("locked");
    const QString locked = dir.filePath("locked");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    OpenToEveryone(dir.path());
    {
        const OrdinaryUserFiles ordinary;
        if (ordinary.Active()) {
            QString error;
            EXPECT_FALSE(SaveLines(list, locked + "/x.wpt", &error));
            EXPECT_EQ(error, QStringLiteral("no tiene permiso de escritura"));
        } else {
            std::cout << "[ SKIPPED  ] locked folder: permissions do not bind this user here\n";
        }
    }
    EXPECT_TRUE(FilesIn(locked).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace

// Files of their own (the results of many tracks) share the waits for the
// disk but not their fates: one that cannot be saved, at any step, leaves
// the others to be saved, and each says how it ended once its group is over.
TEST(FileBatch, FilesOfTheirOwnAreSavedOrNotEachOnItsOwn)
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath("dos.wpt"), "old contents");
    const LineList list = LineList::FromText("uno\ndos");
    FileBatch batch(FileBatch::Failures::EachOnItsOwn);
    EXPECT_TRUE(batch.Add(list, dir.filePath("uno.wpt")));
    {
        FullDisk full(3);
        EXPECT_FALSE(batch.Add(list, dir.filePath("dos.wpt")));
    }
    EXPECT_FALSE(batch.Add(list, dir.filePath("nada/tres.wpt")));
    EXPECT_TRUE(batch.Add(list, dir.filePath("cuatro.wpt")));
    EXPECT_FALSE(batch.Settled());
    EXPECT_FALSE(batch.Finish());
    EXPECT_TRUE(batch.Settled());

    using State = FileBatch::FileResult::State;
    EXPECT_EQ(batch.Result(0).Ended, State::Saved);
    EXPECT_EQ(batch.Result(1).Ended, State::NotSaved);
    EXPECT_EQ(batch.Result(1).Reason, QStringLiteral("no queda espacio en el disco"));
    EXPECT_EQ(batch.Result(2).Ended, State::NotSaved);
    EXPECT_FALSE(batch.Result(2).Reason.isEmpty());
    EXPECT_EQ(batch.Result(3).Ended, State::Saved);
    EXPECT_EQ(ReadBytes(dir.filePath("uno.wpt")), QByteArray("uno\r\ndos\r\n"));
    EXPECT_EQ(ReadBytes(dir.filePath("cuatro.wpt")), QByteArray("uno\r\ndos\r\n"));
    EXPECT_EQ(ReadBytes(dir.filePath("dos.wpt")), QByteArray("old contents"));
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"cuatro.wpt", "dos.wpt", "uno.wpt"}));
}

// More files than a group holds: each group is saved, its files' outcomes
// known, before the next one is written.
TEST(FileBatch, FilesOfTheirOwnAreSettledAGroupAtATime)
{
    QTemporaryDir dir;
    const LineList list = LineList::FromText("punto");
    FileBatch batch(FileBatch::Failures::EachOnItsOwn);
    qsizetype settledAt = -1;
    for (int i = 0; i < 600 && settledAt < 0; ++i) {
        ASSERT_TRUE(batch.Add(list, dir.filePath(QStringLiteral("%1.wpt").arg(i))));
        if (batch.Settled())
            settledAt = batch.Count();
    }
    ASSERT_GT(settledAt, 0) << "no group was saved before the end";
    for (qsizetype i = 0; i < settledAt; ++i)
        EXPECT_EQ(batch.Result(i).Ended, FileBatch::FileResult::State::Saved) << i;
    EXPECT_EQ(FilesIn(dir.path()).size(), settledAt);  // saved, and no temporary file left
    EXPECT_TRUE(batch.Add(list, dir.filePath("last.wpt")));
    EXPECT_EQ(batch.Result(settledAt).Ended, FileBatch::FileResult::State::Pending);
    EXPECT_TRUE(batch.Finish());
    EXPECT_EQ(batch.Result(settledAt).Ended, FileBatch::FileResult::State::Saved);
}
