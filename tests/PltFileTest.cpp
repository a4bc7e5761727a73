// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/PltFile.h"
#include "CoreTestSupport.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

}  // namespace
