// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SystemFiles.h"
#include "common/SystemNames.h"
#include "CoreTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Every signal whose default ends the program removes the files not yet in
// place and then ends it by that signal: those sent from outside, wherever
// the system hands them, and abort(), which ends the program on the thread
// that calls it, without waiting for another.
TEST(NewFile, GoesWithEveryStopSignal)
{
    const struct {
        int signal;
        bool abortOnAnotherThread;
    } cases[] = {{SIGQUIT, false}, {SIGUSR1, false}, {SIGALRM, false}, {SIGXCPU, false},
                 {SIGABRT, false}, {SIGABRT, true}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("~hp00003.tmp");
        EXPECT_EXIT(
            {
                ::signal(c.signal, SIG_DFL);  // as the program starts, whatever the test was given
                NewFile file;
                if (!file.Create(path) || !file.Write("half", 4))
                    std::_Exit(1);
                if (c.abortOnAnotherThread)
                    std::thread([] { std::abort(); }).join();
                else
                    ::kill(::getpid(), c.signal);
                std::_Exit(2);
            },
            ::testing::KilledBySignal(c.signal), "")
            << c.signal;
        EXPECT_EQ(FilesIn(dir.path()), QStringList()) << c.signal;
    }
}

// A file past the size of file the program may write (a shell's ulimit -f)
// fails to save with that reason: SIGXFSZ does not end the program. In a
// process of its own, where the limit is set: 0 when it went so.
int SaveUnderAFileSizeLimit(const QString& path)
{
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const QByteArray data(4096, 'x');
    NewFile file;
    if (!file.Create(path))
        return 1;
    const bool written = file.Write(data.constData(), data.size());
    const bool saidWhy = file.Error().Problem == SaveProblem::OverFileSizeLimit &&
                         ReasonText(file.Error()).startsWith(u"el fichero supera el tamaño máximo");
    return !written && saidWhy ? 0 : 2;
}

TEST(NewFile, PastAFileSizeLimitFailsWithItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("~hp00004.tmp");
    EXPECT_EXIT(std::_Exit(SaveUnderAFileSizeLimit(path)), ::testing::ExitedWithCode(0), "");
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

#ifndef Q_OS_WIN
// The looks at the disk go by the names' own bytes: a file and a folder
// named in Latin-1 are found, listed and resolved by the names read back,
// a link relative to its folder resolves there, and a folder, or a link to
// one, is no file of the listing.
TEST(PathLooks, FindNamesThatAreNotUtf8)
{
    QTemporaryDir dir;
    const QString root = SystemFiles::CanonicalPath(dir.path());
    const QByteArray base = SystemName(root);
    ASSERT_EQ(::mkdir(base + "/carpeta \xe9", 0777), 0);
    const QByteArray track = base + "/carpeta \xe9/lat\xe9.plt";
    const int made = ::open(track.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(made, 0);
    ::close(made);
    ASSERT_EQ(::symlink("lat\xe9.plt", base + "/carpeta \xe9/enlace"), 0);
    ASSERT_EQ(::symlink(".", base + "/carpeta \xe9/aqu\xed"), 0);
    ASSERT_EQ(::mkdir(base + "/carpeta \xe9/dentro", 0777), 0);
    const QString folder = NameFromSystem(base + "/carpeta \xe9");

    QStringList names = SystemFiles::FileNames(folder);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("enlace"), NameFromSystem("lat\xe9.plt")}));

    const QString file = NameFromSystem(track);
    const SystemFiles::PathLook look = SystemFiles::LookAt(file);
    EXPECT_TRUE(look.Exists && look.IsFile && !look.IsFolder && !look.IsLink && look.HasWriteBit);
    const SystemFiles::PathLook link = SystemFiles::LookAt(folder + QStringLiteral("/enlace"));
    EXPECT_TRUE(link.Exists && link.IsFile && link.IsLink);
    EXPECT_TRUE(SystemFiles::LookAt(folder).IsFolder);
    EXPECT_FALSE(SystemFiles::LookAt(folder + QStringLiteral("/nada")).Exists);

    EXPECT_EQ(SystemFiles::LinkTarget(folder + QStringLiteral("/enlace")), file);
    EXPECT_EQ(SystemFiles::LinkTarget(file), QString());
    EXPECT_EQ(SystemFiles::CanonicalPath(NameFromSystem(base + "/carpeta \xe9/aqu\xed/enlace")), file);
    EXPECT_EQ(SystemFiles::CanonicalPath(folder + QStringLiteral("/nada")), QString());

    const QByteArray working = SystemName(SystemFiles::CurrentFolder());
    ASSERT_EQ(::chdir(base + "/carpeta \xe9"), 0);
    EXPECT_EQ(SystemFiles::CurrentFolder(), folder);
    EXPECT_EQ(SystemFiles::AbsolutePath(NameFromSystem("dentro/../lat\xe9.plt")), file);
    ASSERT_EQ(::chdir(working), 0);
}

// A dropped file's URL keeps the bytes of its name, UTF-8 or not.
TEST(PathLooks, LocalFileOfAUrlKeepsTheNamesBytes)
{
    const struct {
        const char* url;
        QByteArray name;
    } cases[] = {
        {"file:///tmp/carpeta%20%E9/lat%E9.plt", "/tmp/carpeta \xe9/lat\xe9.plt"},
        {"file:///tmp/ruta%20del%20Moncayo/lat%C3%A9.plt", "/tmp/ruta del Moncayo/lat\xc3\xa9.plt"},
        {"file:///tmp/100%25.plt", "/tmp/100%.plt"},
        {"file://servidor/tracks/ida.plt", "//servidor/tracks/ida.plt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemName(SystemFiles::LocalFileOf(QUrl::fromEncoded(c.url))), c.name) << c.url;
}
#endif

}  // namespace
