// SPDX-License-Identifier: GPL-3.0-or-later
// Tracks named with wildcards where no shell expands them: Windows' command
// prompt and PowerShell hand `*.plt` to the program as it was typed.
#pragma once

#include "terminal/CommandLine.h"

#include <QString>
#include <QStringList>

// The files that `argument` names with `*` (any characters, or none) and `?`
// (any one character) in its name, after the last `\`, `/` or drive's `:`,
// as Windows matches them: letters in either case, and no other character
// special (`[1]` is just that). The files are given with the folder as it
// was typed, sorted by name as Windows lists them (letters in either case
// alike); folders and hidden files are left out. An argument without
// wildcards, or one that names no file, is kept as it stands, so that the
// run reports it as missing.
QStringList ExpandTrackWildcards(const QString& argument);

// How this system's programs read their track arguments: expanded as above
// on Windows; as given elsewhere, where the shell has expanded them and a
// `*` left in a name is part of it.
TrackExpansion ProgramTrackExpansion();
