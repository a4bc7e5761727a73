// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line: an optional track, and the --version and
// --help options, read before any window exists so that answering them needs
// no display.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of a program.
struct CommandLine {
    enum Request { OpenWindow, ShowVersion, ShowHelp, RefuseOption };
    Request Asked = OpenWindow;
    // OpenWindow: the track to show in the window (empty when none was
    // given). RefuseOption: the argument that is not an option we know.
    QString Argument;
};

// Exit codes of a program that answers its command line without a window.
constexpr int ExitAnswered = 0;
constexpr int ExitOutputFailed = 1;
constexpr int ExitBadUsage = 2;

// Reads the arguments that follow the program's own (arguments.first()).
// The first option decides; an argument after "--" is a track even when it
// starts with "-"; a second track is ignored, as the window holds one.
CommandLine ReadCommandLine(const QStringList& arguments);

// The name the user typed to start the program, for the texts below.
QString CommandName(const QStringList& arguments, const QString& programName);

// "Hitovia 1.1.0".
QString VersionText(const QString& programName);

// The short usage in Spanish: what the program does (`summary`, the manual
// page's NAME line, "inserta un waypoint ..."), the optional track, the
// options, and where to report a fault.
QString UsageText(const QString& programName, const QString& summary, const QString& command);

// The Spanish refusal of an unknown option, with the way to the usage.
QString RefusalText(const QString& command, const QString& option);

// The Spanish report that the answer could not be written on standard
// output, with the reason.
QString OutputFailureText(const QString& command, const QString& reason);

// One of the texts above for a message box, which wraps lines itself: the
// lines of each paragraph joined; blank lines and indented ones (the
// options) kept.
QString BoxText(const QString& terminalText);
