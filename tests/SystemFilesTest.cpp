// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SystemFiles.h"
#include "CoreTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using SystemFiles::NewFile;

// A new file that never took its final name goes with its owner, whatever
// it holds; a placed one stays; and a name that was taken already is left
// to the file that has it.
TEST(NewFile, GoesWithItsOwnerUnlessPlaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("~hp00000.tmp");
    const struct {
        QByteArray text;
        bool placed;
    } cases[] = {{"", false}, {"written", false}, {"written", true}};
    for (const auto& c : cases) {
        {
            NewFile file;
            ASSERT_TRUE(file.Create(path));
            ASSERT_TRUE(file.Write(c.text.constData(), c.text.size()));
            if (c.placed)
                file.Placed();
        }
        EXPECT_EQ(QFileInfo::exists(path), c.placed) << c.text.constData() << c.placed;
    }
    {
        NewFile file;
        EXPECT_FALSE(file.Create(path));
        EXPECT_EQ(file.Error().Problem, SaveProblem::NameTaken);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("written"));
}

#ifndef Q_OS_WIN
// A stop signal that the system hands to a thread other than the one that
// saves still removes the files not yet in place, and still ends the
// program by that signal.
TEST(NewFile, GoesWithAStopSignalHandledOnAnotherThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("~hp00002.tmp");
    EXPECT_EXIT(
        {
            NewFile file;
            if (!file.Create(path) || !file.Write("half", 4))
                std::_Exit(1);
            std::thread([] { ::raise(SIGTERM); }).join();  // raise: the calling thread
            std::_Exit(2);                                 // the stop did not end it
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(FilesIn(dir.path()), QStringList());
}
#endif

// A rename puts the new file in the old one's place in one step; one into a
// folder that is not there says so.
TEST(RenameOver, ReplacesTheOldFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("~hp00001.tmp");
    const QString to = dir.filePath("ida.wpt");
    WriteBytes(from, "new");
    WriteBytes(to, "old");
    SaveError error;
    ASSERT_TRUE(SystemFiles::RenameOver(from, to, error));
    EXPECT_EQ(ReadBytes(to), QByteArray("new"));
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"ida.wpt"});

    EXPECT_FALSE(SystemFiles::RenameOver(to, dir.filePath("no/such/ida.wpt"), error));
    EXPECT_EQ(error.Problem, SaveProblem::FolderMissing);
    EXPECT_EQ(ReadBytes(to), QByteArray("new"));
}

}  // namespace
