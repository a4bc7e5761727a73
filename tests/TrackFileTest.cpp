#include "common/TrackFile.h"
#include "CoreTestSupport.h"

#ifdef Q_OS_UNIX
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
    WriteBytes(dir.filePath("t.plt"), "a\r\nb\nc\r" + longLine + "\nd");
    const LineList lines = LoadTrackLines(dir.filePath("t.plt"));
    EXPECT_EQ(LinesOf(lines), (QList<QByteArray>{"a", "b", "c", longLine, "d"}));
}

TEST(LoadTrackLines, FailsOnWhatCannotBeRead)
{
    QTemporaryDir dir;
    EXPECT_THROW(LoadTrackLines(dir.filePath("missing.plt")), RunError);
    EXPECT_THROW(LoadTrackLines(dir.path()), RunError);
    EXPECT_THROW(LoadTrackLines(QString()), RunError);
    if (PermissionsCanLockUsOut()) {
        WriteBytes(dir.filePath("secret.plt"), "oziexplorer");
        QFile::setPermissions(dir.filePath("secret.plt"), QFile::WriteOwner);
        EXPECT_THROW(LoadTrackLines(dir.filePath("secret.plt")), RunError);
    }
}

TEST(SaveToFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.wpt");
    WriteBytes(path, "old contents");
    MakeReadOnly(path);
    const LineList list = LineList::FromText("new");
    QString error;
    EXPECT_FALSE(list.SaveToFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"old.wpt"});

    EXPECT_FALSE(list.SaveToFile(dir.filePath("no/such/folder/x.wpt")));

    if (PermissionsCanLockUsOut()) {
        QDir(dir.path()).mkdir("locked");
        const QString locked = dir.filePath("locked");
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(list.SaveToFile(locked + "/x.wpt"));
        EXPECT_TRUE(FilesIn(locked).isEmpty());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace
