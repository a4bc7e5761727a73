// SPDX-License-Identifier: GPL-3.0-or-later
// A program's life at a terminal, on QtCore alone: its arguments, its
// answers to --version, --help and a refused command line, its tracks run
// without a window, and the terminal it writes to. What needs a window is
// left to the window side of the program.
#pragma once

#include "desktop/BatchRun.h"
#include "desktop/CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

// The program's arguments, its own name first, read without a QApplication.
// On Windows from the wide command line: argv holds them in the ANSI code
// page, which cannot spell every file name.
QStringList ProgramArguments(int argc, char** argv);

enum class TerminalStream { Output, Error };

// What became of a text written for the terminal.
struct TerminalWrite {
    enum Outcome { Written, NoTerminal, Failed };
    Outcome Result = Written;
    // Failed: why, as the system's code (errno, or GetLastError() on Windows).
    int SystemError = 0;
};

// Whether the stream reaches a terminal (a console on Windows), where a line
// can be written over; false when it is piped or redirected.
bool IsTerminal(TerminalStream stream);

// How many characters a line of the terminal that the stream reaches holds;
// 0 when that is not known.
int TerminalColumns(TerminalStream stream);

// Writes a text for the user who started the program from a terminal: on
// standard output or error. A windowed Windows program has no console of its
// own; it writes where its output was redirected, else to the console of the
// command prompt that started it. NoTerminal when there is neither, and the
// text is to be shown some other way; Failed when the system refused it (a
// full disk, a closed pipe), which the caller reports like any failure.
TerminalWrite WriteToTerminal(const QString& text, TerminalStream stream);

// Before anything is written: a write into a pipe whose reader has left, or
// past a file-size limit (ulimit -f), fails with its reason (EPIPE, EFBIG)
// instead of ending the program by SIGPIPE or SIGXFSZ with nothing said and
// a save half done. Only where the signal has its default disposition.
// Nothing to do on Windows, whose writes fail so already.
void KeepFailedWritesFromStopping();

// Before a run without a window answers on the terminal. A windowed Windows
// program handed a console's handles as its standard ones (as its console
// companion hands them) can use them only while attached to that console:
// it attaches to the console of the program that started it, and so hears
// Ctrl+C there as a console program does. Nothing to do elsewhere.
void UseGivenConsole();

// What a program is at a terminal.
struct TerminalProgram {
    QString Name;     // "Hitovia", for --version and --help
    QString Title;    // the caption of every box
    // What the program does, as the manual page's NAME line says it: the
    // first line of --help.
    QString Summary;
    BatchProgram Batch;  // its tracks run from the command line
};

// What the command line asked and whether it is done.
struct TerminalAnswer {
    CommandLine Line;
    std::optional<int> ExitCode;  // none: it needs the window side
};

// Does what the command line asks when that needs no window system: runs its
// tracks, or answers --version, --help or a refusal on the terminal. Leaves
// the window, and an answer where there is no terminal to give it (a Windows
// program started without a console), to the window side.
TerminalAnswer RunWithoutWindow(int argc, char** argv, const TerminalProgram& program);

// Whether the command line is refused, and the answer to a command line
// that asks for one (--version, --help, a refusal); `command` is the name
// the user typed.
bool IsRefusal(const CommandLine& line);
QString AnswerText(const TerminalProgram& program, const CommandLine& line, const QString& command);

// Why standard output took no answer, in words.
QString OutputFailureReason(int systemError);

// Says on standard error that standard output refused `written` (a full
// disk, a pipe whose reader has left) and why; returns the exit code of a
// run that ends so, ExitOutputFailed.
int SayOutputFailed(const QString& command, const TerminalWrite& written);

#ifdef PROGRAM_WINDOWS_MODULE
// The whole life of a program whose window is a module of its own, so that
// a run from a terminal loads no window system: what needs no window is done
// here; for the rest the module `module` is loaded (from
// PROGRAM_WINDOWS_MODULE, relative to the program's own folder, or else
// beside the program, as in a build) and the program handed over to its
// `entry`, which reads the command line again.
int RunTerminalProgram(int argc, char** argv, const TerminalProgram& program, const char* module,
                       const char* entry);
#endif
