// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TrackFile.h"
#include "CoreTestSupport.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Whether permission bits can keep this process out of a file or folder: not
// for root, and not on Windows, where they only set the read-only attribute.
bool PermissionsCanLockUsOut()
{
#ifdef Q_OS_UNIX
    return geteuid() != 0;
#else
    return false;
#endif
}

QList<QByteArray> LinesOf(const LineList& list)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < list.Count(); ++i)
        lines.append(list.Line(i).toByteArray());
    return lines;
}

TEST(LineList, SplitsAtCrLfAndCrLfAndStopsAtNul)
{
    using L = QList<QByteArray>;
    const struct {
        QByteArray text;
        L expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {QByteArray("a\nb\0c\nd", 7), {"a", "b"}},
        {QByteArray("\0a\nb", 4), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesOf(LineList::FromText(c.text)), c.expected) << c.text.toStdString();
}

TEST(LineList, SavesEveryLineWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    LineList list = LineList::FromText("uno\rdos\n\ntres");
    list.Insert(0, "cero");
    list.Append("cuatro");
    ASSERT_TRUE(list.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), QByteArray("cero\r\nuno\r\ndos\r\n\r\ntres\r\ncuatro\r\n"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"out.txt"});

    // Lines are written in chunks: one longer than a chunk must come out whole.
    const QByteArray longLine(3 << 20, 'x');
    list.Insert(1, longLine);
    ASSERT_TRUE(list.SaveToFile(path));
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
    ASSERT_TRUE(LineList::FromText("new").SaveToFile(path));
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
    ASSERT_TRUE(LoadTrackLines(track).SaveToFile(output));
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
        ASSERT_TRUE(LineList::FromText(text).SaveToFile(path)) << text.constData();
        EXPECT_EQ(ReadBytes(path), text + "\r\n");
    }
    // One byte more: the temporary file is written, and its rename refused.
    QString error;
    EXPECT_FALSE(LineList::FromText("new").SaveToFile(folder + u'/' + QString(252, u'w') + QStringLiteral(".wpt"), &error));
#ifdef Q_OS_UNIX  // Wine says that the file is not found
    EXPECT_EQ(error, QStringLiteral("el nombre del fichero o su ruta son demasiado largos"));
#endif
    EXPECT_EQ(FilesIn(folder), QStringList{QFileInfo(path).fileName()});
}

TEST(LineList, MovesLinesBetweenListsWithoutLosingText)
{
    LineList source = LineList::FromText("a\nb\nc");
    LineList target;
    target.Append("h");
    EXPECT_EQ(source.MoveFrontTo(target, 2), 2);
    EXPECT_EQ(source.MoveFrontTo(target, 5), 1);
    source = LineList();  // the moved lines must outlive their source
    EXPECT_EQ(LinesOf(target), (QList<QByteArray>{"h", "a", "b", "c"}));
}

TEST(LineList, LineNumbersCountTheFilesOwnBreaks)
{
    LineList list = LineList::FromText("uno\r\n\r\n  \ndos\rtres\n\r\ncuatro");
    list.RemoveEmptyLines();
    ASSERT_EQ(LinesOf(list), (QList<QByteArray>{"uno", "dos", "tres", "cuatro"}));
    EXPECT_EQ(list.LineNumberInFile(0), 1);
    EXPECT_EQ(list.LineNumberInFile(1), 4);
    EXPECT_EQ(list.LineNumberInFile(2), 5);
    EXPECT_EQ(list.LineNumberInFile(3), 7);
}

TEST(CheckTrackLines, AcceptsSixNonEmptyLinesWithTheMarker)
{
    const struct {
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"OZIEXPLORER TRACK\n2\n3\n4\n5\n6", true},
        {"OZIEXPLORER TRACK\n2\n3\n4\n5", false},
        {"\n  \t\n\nOziExplorer\n\n2\n \n3\n4\n\t\n5\n6\n\n", true},
        {"Ozi Explorer\n2\n3\n4\n5\n6", false},
        {"2\nOziExplorer\n3\n4\n5\n6", false},
        {"", false},
        {"\n\n \n\t\n\n\n\n", false},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR oziexplorer", false},
    };
    for (const auto& c : cases) {
        LineList lines = LineList::FromText(c.text);
        EXPECT_EQ(CheckTrackLines(lines), c.accepted) << c.text.toStdString();
    }
}

TEST(CheckTrackLines, KeepsTheBlanksInsideLines)
{
    LineList lines = LineList::FromText("oziexplorer\r\n\r\n 2 \r\n3\r\n4\r\n5\r\n6\r\n  40.1, -3.2 ,0,1,2,, \r\n");
    ASSERT_TRUE(CheckTrackLines(lines));
    EXPECT_EQ(LinesOf(lines), (QList<QByteArray>{"oziexplorer", " 2 ", "3", "4", "5", "6", "  40.1, -3.2 ,0,1,2,, "}));
}

TEST(LoadTrackLines, LoadsAnyLineEndingsAndLongLines)
{
    QTemporaryDir dir;
    const QByteArray longLine(1 << 20, 'x');
    WriteBytes(dir.filePath("t.plt"), "OziExplorer\r\nb\nc\r" + longLine + "\nd");
    const LineList lines = LoadTrackLines(dir.filePath("t.plt"));
    EXPECT_EQ(LinesOf(lines), (QList<QByteArray>{"OziExplorer", "b", "c", longLine, "d"}));
}

// Whatever the path is, loading ends in the Spanish message naming it.
void ExpectUnreadable(const QString& path)
{
    try {
        LoadTrackLines(path);
        ADD_FAILURE() << "loaded " << path.toStdString();
    } catch (const RunError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No se puede leer el fichero '%1'.").arg(path));
    }
}

TEST(LoadTrackLines, FailsOnWhatCannotBeRead)
{
    QTemporaryDir dir;
    ExpectUnreadable(dir.filePath("missing.plt"));
    ExpectUnreadable(dir.path());
    ExpectUnreadable(QString());
    if (PermissionsCanLockUsOut()) {
        WriteBytes(dir.filePath("secret.plt"), "oziexplorer");
        QFile::setPermissions(dir.filePath("secret.plt"), QFile::WriteOwner);
        EXPECT_THROW(LoadTrackLines(dir.filePath("secret.plt")), RunError);
    }
}

#ifdef Q_OS_UNIX
TEST(LoadTrackLines, RefusesWhatIsNotAPlainFile)
{
    QTemporaryDir dir;
    ExpectUnreadable(QStringLiteral("/dev/zero"));  // a device, endless
    ASSERT_TRUE(QFile::link(dir.filePath("gone.plt"), dir.filePath("dangling.plt")));
    ExpectUnreadable(dir.filePath("dangling.plt"));
    QDir(dir.path()).mkdir("folder.plt");
    ASSERT_TRUE(QFile::link(dir.filePath("folder.plt"), dir.filePath("to-folder.plt")));
    ExpectUnreadable(dir.filePath("to-folder.plt"));
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

// A FIFO would wait for a writer for ever. Should the loader wait anyway, a
// writer turns up after a while and closes at once, so that the test ends
// (with a failure) instead of hanging.
TEST(LoadTrackLines, RefusesAFifoWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.plt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    std::atomic<bool> done = false;
    std::thread rescuer([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    ExpectUnreadable(fifo);
    done = true;
    rescuer.join();
}

// Chosen in the window, then its read permission goes, then the file.
TEST(LoadTrackLines, AFileThatLosesItsReadPermissionOrGoesAfterBeingChosen)
{
    QTemporaryDir dir;
    OpenToEveryone(dir.path());
    const QString path = dir.filePath("ida.plt");
    WriteBytes(path, TrackHeader + "0\r\n");
    ASSERT_TRUE(QFileInfo::exists(path));

    QFile::setPermissions(path, QFile::WriteOwner);
    {
        OrdinaryUserFiles user;
        if (user.Active())
            ExpectUnreadable(path);
        else
            std::cout << "[ SKIPPED  ] unreadable file: root here, and the file user cannot be changed\n";
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadBytes(path), TrackHeader + "0\r\n");

    ASSERT_TRUE(QFile::remove(path));
    ExpectUnreadable(path);
}
#endif

TEST(LoadTrackLines, PathsWithSpacesAccentsAndEnye)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Rutas de España/Ñandú y cía"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ida y vuelta á Peñalara.plt");
    WriteBytes(path, TrackHeader + "0\r\n");
    LineList lines = LoadTrackLines(path);
    EXPECT_TRUE(CheckTrackLines(lines));
}

// When the first line that is not blank does not name OziExplorer the file
// cannot be a track, and the rest of it is not read: a large file of another
// kind costs neither time nor memory.
TEST(LoadTrackLines, RejectsANonTrackOnItsFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fotos.plt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\r\n  \r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
        QByteArray block;
        for (int i = 0; block.size() < (1 << 20); ++i)
            block += "<trkpt lat=\"40." + QByteArray::number(100000 + i) + "\" lon=\"-3.5\"/> OziExplorer\r\n";
        for (int i = 0; i < 200; ++i)  // 200 MB
            ASSERT_EQ(file.write(block), block.size());
    }
    const qint64 readBefore = BytesReadSoFar();
    LineList lines = LoadTrackLines(path);
    const qint64 readAfter = BytesReadSoFar();
    EXPECT_FALSE(CheckTrackLines(lines));
    if (readBefore >= 0) {
        EXPECT_LT(readAfter - readBefore, 4 << 20);
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"fotos.plt"});
}

TEST(LoadTrackLines, FindsTheMarkerAnywhereInALongFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.plt");
    const QByteArray rest = "\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
    // The first line is read in pieces of 1 MiB: the marker across the end
    // of the first piece, just before it, and far beyond it.
    for (const qsizetype before : {qsizetype((1 << 20) - 5), qsizetype((1 << 20) - 11), qsizetype(5 << 20)}) {
        const QByteArray first = "\t " + QByteArray(before - 2, 'x') + "oZiExPlOrEr" + QByteArray(100, 'y');
        WriteBytes(path, first + rest);
        LineList lines = LoadTrackLines(path);
        EXPECT_TRUE(CheckTrackLines(lines)) << before;
        EXPECT_EQ(lines.Count(), 6);
    }
    const struct {
        QByteArray text;
        bool accepted;
    } cases[] = {
        {"OziExplorer" + rest, true},
        {"  \t\r\n\r\n OZIEXPLORER" + rest, true},
        {"Ozi\rExplorer" + rest, false},                 // the marker split over two lines
        {QByteArray("\0OziExplorer", 12) + rest, false},  // a NUL ends the text
        {"Ozi Explorer" + rest, false},
        {QByteArray(1100000, ' ') + "\n" + QByteArray(1100000, '\t') + "oziexplorer" + rest, true},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.text);
        LineList lines = LoadTrackLines(path);
        EXPECT_EQ(CheckTrackLines(lines), c.accepted) << c.text.left(40).toStdString();
    }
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
        EXPECT_FALSE(list.SaveToFile(path, &error)) << room;
        EXPECT_EQ(error, QStringLiteral("no queda espacio en el disco"));
        EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"ida.wpt"});
    }
    EXPECT_TRUE(list.SaveToFile(path));  // and with room again it saves
}

// The reason a user reads is Spanish whatever the system's language, and a
// code without a known meaning is named rather than guessed at.
TEST(SaveToFile, ReasonsForTheSystemsErrorCodes)
{
    const struct {
        int code;
        QString reason;
    } cases[] = {
#ifdef Q_OS_WIN
        {ERROR_DISK_FULL, QStringLiteral("no queda espacio en el disco")},
        {ERROR_HANDLE_DISK_FULL, QStringLiteral("no queda espacio en el disco")},
        {1295 /* ERROR_DISK_QUOTA_EXCEEDED */,
         QStringLiteral("se ha agotado el espacio en disco que tiene asignado")},
        {ERROR_ACCESS_DENIED, QStringLiteral("no tiene permiso de escritura")},
        {ERROR_WRITE_PROTECT, QStringLiteral("el disco es de solo lectura o está protegido contra escritura")},
        {ERROR_PATH_NOT_FOUND, QStringLiteral("la carpeta no existe")},
        {ERROR_FILENAME_EXCED_RANGE, QStringLiteral("el nombre del fichero o su ruta son demasiado largos")},
        {ERROR_INVALID_NAME, QStringLiteral("el nombre del fichero no es válido en ese disco")},
        {ERROR_WRITE_FAULT, QStringLiteral("el disco ha dado un error al escribir")},
        {ERROR_NOT_READY, QStringLiteral("el disco no está disponible")},
        {ERROR_TOO_MANY_OPEN_FILES, QStringLiteral("hay demasiados ficheros abiertos")},
        {ERROR_SHARING_VIOLATION, QStringLiteral("el fichero está en uso por otro programa")},
        {ERROR_CALL_NOT_IMPLEMENTED, QStringLiteral("error del sistema %1").arg(ERROR_CALL_NOT_IMPLEMENTED)},
#else
        {ENOSPC, QStringLiteral("no queda espacio en el disco")},
        {EDQUOT, QStringLiteral("se ha agotado el espacio en disco que tiene asignado")},
        {EACCES, QStringLiteral("no tiene permiso de escritura")},
        {EPERM, QStringLiteral("no tiene permiso de escritura")},
        {EROFS, QStringLiteral("el disco es de solo lectura o está protegido contra escritura")},
        {ENOENT, QStringLiteral("la carpeta no existe")},
        {ENOTDIR, QStringLiteral("la carpeta no existe")},
        {ENAMETOOLONG, QStringLiteral("el nombre del fichero o su ruta son demasiado largos")},
        {EIO, QStringLiteral("el disco ha dado un error al escribir")},
        {EMFILE, QStringLiteral("hay demasiados ficheros abiertos")},
        {EISDIR, QStringLiteral("ya existe una carpeta con ese nombre")},
        {ETXTBSY, QStringLiteral("el fichero está en uso por otro programa")},
        {ENOSYS, QStringLiteral("error del sistema %1").arg(ENOSYS)},
#endif
        {0, QStringLiteral("el sistema no ha indicado el motivo")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFailureReason(c.code), c.reason) << c.code;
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
        EXPECT_EQ(LineList::FromText("new").SaveToFile(path, &error), c.saves) << c.heldMs;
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
        ASSERT_TRUE(LineList::FromText(name).SaveToFile(dir.filePath(name)));
        EXPECT_EQ(ReadBytes(target), QByteArray(name) + "\r\n");
    }
    EXPECT_EQ(QFileInfo(dir.filePath("ida.wpt")).symLinkTarget(), target);
    EXPECT_EQ(QFileInfo(dir.filePath("vuelta.wpt")).symLinkTarget(), dir.filePath("ida.wpt"));
    EXPECT_EQ(FilesIn(dir.path()), (QStringList{"ida.wpt", "vuelta.wpt"}));
    EXPECT_EQ(FilesIn(dir.filePath("otra")), QStringList{"destino.wpt"});
}

// Whether a save to one name replaces the other: through symbolic links,
// also to files not there yet, and whatever the letter case, which FAT and
// exFAT ignore; a hard link is a name of its own, which a save replaces
// without touching the track.
TEST(IsSameFile, ThroughSymbolicLinksAndLetterCase)
{
    QTemporaryDir dir;
    const QString track = dir.filePath("x.plt");
    WriteBytes(track, "track");
    WriteBytes(dir.filePath("y.plt"), "track");
    ASSERT_TRUE(QFile::link("x.plt", dir.filePath("soft.plt")));
    ASSERT_TRUE(QFile::link("later.plt", dir.filePath("dangling.plt")));
    ASSERT_EQ(::link(QFile::encodeName(track).constData(), QFile::encodeName(dir.filePath("hard.plt")).constData()), 0);
    EXPECT_TRUE(IsSameFile(track, track));
    EXPECT_TRUE(IsSameFile(dir.filePath("soft.plt"), track));
    EXPECT_FALSE(IsSameFile(dir.filePath("hard.plt"), track));
    EXPECT_TRUE(IsSameFile(dir.filePath("X.PLT"), track));
    EXPECT_TRUE(IsSameFile(dir.filePath("dangling.plt"), dir.filePath("LATER.plt")));
    EXPECT_EQ(SaveDestinationKey(dir.filePath("dangling.plt")), SaveDestinationKey(dir.filePath("Later.PLT")));
    EXPECT_TRUE(IsSameFile(dir.path() + "/../" + QFileInfo(dir.path()).fileName() + "/x.plt", track));
    EXPECT_FALSE(IsSameFile(dir.filePath("y.plt"), track));
    EXPECT_FALSE(IsSameFile(dir.filePath("missing.plt"), track));
    EXPECT_FALSE(IsSameFile(QString(), track));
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
        EXPECT_FALSE(list.SaveToFile(c.path, &error)) << c.path.toStdString();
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
            EXPECT_FALSE(list.SaveToFile(locked + "/x.wpt", &error));
            EXPECT_EQ(error, QStringLiteral("no tiene permiso de escritura"));
        } else {
            std::cout << "[ SKIPPED  ] locked folder: permissions do not bind this user here\n";
        }
    }
    EXPECT_TRUE(FilesIn(locked).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
