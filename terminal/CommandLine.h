// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line: an optional track, and the --version and
// --help options, read before any window exists so that answering them needs
// no display.
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks of a program.
struct CommandLine {
    enum Request { OpenWindow, ShowVersion, ShowHelp, RefuseOption, RunTracks, RefuseUsage };
    Request Asked = OpenWindow;
    // OpenWindow: the track to show in the window (empty when none was
    // given). RefuseOption: the argument that is not an option we know.
    // RefuseUsage: what is wrong with the command line, in Spanish.
    QString Argument;
    // RunTracks: the tracks in the order given, the program's choice as
    // given after its option (a spacing, a number of points), the folder to
    // write into (empty: beside each track), and whether existing results
    // may be replaced.
    QStringList Tracks;
    QString Choice;
    QString Folder;
    bool Replace = false;
    // Whether the choice option was given, and the value of the program's
    // second option, when it has one and it was given (Partivia's
    // --reducir, which runs tracks alone or with the choice).
    bool ChoiceGiven = false;
    bool SecondGiven = false;
    QString Second;
};

// Exit codes of a program that answers its command line without a window.
constexpr int ExitAnswered = 0;
constexpr int ExitOutputFailed = 1;
constexpr int ExitBadUsage = 2;

// What a track argument stands for: the tracks it names (a pattern's
// files, where the program expands wildcards itself).
using TrackExpansion = QStringList (*)(const QString& argument);

// Reads the arguments that follow the program's own (arguments.first()).
// `choiceOption` is the program's option that runs tracks without a window
// ("--cada" or "--puntos"). The first of --help, --version and an unknown
// option decides; an argument after "--" is a track even when it starts
// with "-". Without the choice option one track opens the window, and more
// than one are refused; with it, every track is run. The choice itself is
// checked by the program. `replaceOption`: the program takes --sobrescribir
// (Hitovia, whose window asks before it replaces a file). `expandTrack`,
// when given, turns each track argument, after "--" too, into the tracks
// it names before those rules apply. `secondOption`, when given, is another
// option with a value that runs tracks, alone or with the choice option.
CommandLine ReadCommandLine(const QStringList& arguments, const QString& choiceOption = QString(),
                            bool replaceOption = false, TrackExpansion expandTrack = nullptr,
                            const QString& secondOption = QString());

// The name the user typed to start the program, for the texts below.
QString CommandName(const QStringList& arguments, const QString& programName);

// "Hitovia 1.1.0".
QString VersionText(const QString& programName);

// The short usage in Spanish: what the program does (`summary`, the manual
// page's NAME line, "escribe un fichero de waypoints ..."), the optional track, the
// options, and where to report a fault.
// How a program runs tracks without a window, for its usage: the
// arguments after the command ("--cada KM [...] TRACK..."), a paragraph
// that says what that does, and the lines of its options.
struct BatchHelp {
    QString Synopsis;
    QString Description;
    QString Options;
    QString ExitStatus;  // what each exit code means
};

QString UsageText(const QString& programName, const QString& summary, const QString& command,
                  const BatchHelp& batch = BatchHelp());

// The Spanish refusal of an unknown option, with the way to the usage.
QString RefusalText(const QString& command, const QString& option);

// The Spanish refusal of a command line whose options do not go together,
// `problem` saying why, with the way to the usage.
QString UsageRefusalText(const QString& command, const QString& problem);

// The Spanish report that the answer could not be written on standard
// output, with the reason.
QString OutputFailureText(const QString& command, const QString& reason);

// The Spanish report that the window cannot be opened where there is no
// screen to show it on, with the way to run tracks without one
// (`choiceOption`, "--cada").
QString NoWindowText(const QString& command, const QString& choiceOption);

// One of the texts above for a message box, which wraps lines itself: the
// lines of each paragraph joined; blank lines and indented ones (the
// options) kept.
QString BoxText(const QString& terminalText);
