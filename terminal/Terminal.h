// SPDX-License-Identifier: GPL-3.0-or-later
// A program's life at a terminal, on QtCore alone: its answers to
// --version, --help and a refused command line, and its tracks run without
// a window. What needs a window is left to the window side of the program.
#pragma once

#include "terminal/BatchRun.h"
#include "terminal/CommandLine.h"
#include "terminal/TerminalIo.h"

#include <QString>
#include <QStringList>

#include <optional>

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
