// SPDX-License-Identifier: GPL-3.0-or-later
// Where the track chooser opens: in a copy's own folder when the user keeps
// it there, in the user's folder when the copy is an installed one.
#include "desktop/DesktopStartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds real folders in a temporary directory and asks TrackChooserStart where the chooser should
// open for a program placed in each. An uninstaller beside the program, a place in or below a
// known programs folder, or a folder without write permission leads to the user's folder;
// otherwise the program's own folder is the answer.
TEST(TrackChooser, AnInstalledCopyOpensTheUsersFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    const QString programs = root.filePath(QStringLiteral("Programs"));
    using S = ChooserStart;
    const struct {
        const char* what;
        const char* folder;  // the program's, under the scratch folder
        bool uninstaller;    // the installer's uninstaller beside the program
        S start;
    } cases[] = {
        {"a copy unpacked beside the tracks", "Rutas", false, S::ProgramFolder},
        {"the installer's folder, wherever it is", "Herramientas/Hitovia y Partivia", true, S::UsersFolder},
        {"a copy inside the programs folder", "Programs/Hitovia y Partivia", false, S::UsersFolder},
        {"the programs folder itself", "Programs", false, S::UsersFolder},
        {"the programs folder in other letters", "PROGRAMS/hitovia", false, S::UsersFolder},
        {"a folder whose name only starts like it", "Programs de rutas", false, S::ProgramFolder},
    };
    for (const auto& c : cases) {
        const QString folder = root.filePath(QString::fromUtf8(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder)) << c.what;
        // An empty file is enough, as it is the uninstaller's presence that marks the folder.
        if (c.uninstaller) {
            QFile uninstaller(QDir(folder).filePath(QString::fromLatin1(InstallersUninstaller)));
            ASSERT_TRUE(uninstaller.open(QIODevice::WriteOnly)) << c.what;
        }
        // The null entry must not match every folder, or the first case would give UsersFolder.
        EXPECT_EQ(TrackChooserStart(folder, {QString(), programs}), c.start) << c.what;
        // Without a programs folder the uninstaller alone decides, so "Programs/Hitovia y
        // Partivia" now gives ProgramFolder.
        EXPECT_EQ(TrackChooserStart(folder, {}), c.uninstaller ? S::UsersFolder : S::ProgramFolder)
            << c.what << ", with no programs folder known";
    }
}

TEST(TrackChooser, AFolderTheUserCannotWriteOpensTheUsersFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = QDir(scratch.path()).filePath(QStringLiteral("sistema"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // Where permission bits do not bind the user, the premise fails and the result would say
    // nothing.
    if (QFileInfo(folder).isWritable())
        GTEST_SKIP() << "this user writes anywhere (root, or a system without permissions)";
    // No programs folder is given and no uninstaller exists, so the missing write permission is
    // the sole reason.
    EXPECT_EQ(TrackChooserStart(folder, {}), ChooserStart::UsersFolder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
