// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SavePaths.h"
#include "CoreTestSupport.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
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

// A name is measured against its folder's disk: 255 bytes on the Linux
// disks, 255 UTF-16 units on every Windows one.
TEST(NameFitsFolder, NamesUpToTheDisksLimit)
{
    QTemporaryDir dir;
    const struct {
        qsizetype length;
        bool fits;
    } cases[] = {{1, true}, {255, true}, {256, false}, {400, false}};
    for (const auto& c : cases)
        EXPECT_EQ(NameFitsFolder(dir.filePath(QString(c.length, u'n'))), c.fits) << c.length;
}

}  // namespace
