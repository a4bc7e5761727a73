// SPDX-License-Identifier: GPL-3.0-or-later
// Wildcards in track arguments, expanded as Windows matches them.
#include "terminal/TrackWildcards.h"

#include "tests/CoreTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(TrackWildcards, APatternGivesItsFilesInWindowsOrderAndKeepsWhatFindsNone)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    for (const char* name : {"c.plt", "a.PLT", "B.plt", "A_b.plt", "ruta ñ.plt", "Ñandú.plt", "[1].plt", "x.gpx"})
        WriteBytes(root.filePath(QString::fromUtf8(name)), "x");
    ASSERT_TRUE(root.mkdir(QStringLiteral("carpeta.plt")));  // a folder is no track
    const QString in = root.path() + u'/';
    const struct {
        const char* pattern;  // after the folder
        QStringList names;    // after the folder; empty: the argument kept as given
    } cases[] = {
        // In capitals, as NTFS orders names: "_" after the letters, "[" after
        // "R", and "Ñ" after every ASCII character.
        {"*.plt", {"a.PLT", "A_b.plt", "B.plt", "c.plt", "ruta ñ.plt", "[1].plt", "Ñandú.plt"}},
        {"*.PlT", {"a.PLT", "A_b.plt", "B.plt", "c.plt", "ruta ñ.plt", "[1].plt", "Ñandú.plt"}},
        {"?.plt", {"a.PLT", "B.plt", "c.plt"}},
        {"A*", {"a.PLT", "A_b.plt"}},
        {"ñ*", {"Ñandú.plt"}},
        {"*Ñ.plt", {"ruta ñ.plt"}},
        {"[*", {"[1].plt"}},  // no character classes
        {"*a*Ú*", {"Ñandú.plt"}},
        {"*a*u*", {}},  // an accent is no other case
        {"*", {"a.PLT", "A_b.plt", "B.plt", "c.plt", "ruta ñ.plt", "x.gpx", "[1].plt", "Ñandú.plt"}},
        {"*.kml", {}},
        {"?.gpx.*", {}},
        {"nada/*.plt", {}},
        {"b.plt", {}},  // no wildcard: as typed, even in other letters
    };
    for (const auto& c : cases) {
        const QString argument = in + QString::fromUtf8(c.pattern);
        QStringList expected;
        for (const QString& name : c.names)
            expected.append(in + name);
        if (expected.isEmpty())
            expected.append(argument);
        EXPECT_EQ(ExpandTrackWildcards(argument), expected) << c.pattern;
    }

    // The folder as it was typed, with Windows' separator.
    EXPECT_EQ(ExpandTrackWildcards(root.path() + QStringLiteral("\\?.gpx")),
              QStringList{root.path() + QStringLiteral("\\x.gpx")});
    // In the current folder, with no folder before the name.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    EXPECT_EQ(ExpandTrackWildcards(QStringLiteral("*.GPX")), QStringList{QStringLiteral("x.gpx")});
    QDir::setCurrent(current);
}

}  // namespace
