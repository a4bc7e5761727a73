// SPDX-License-Identifier: GPL-3.0-or-later
// What a program started from a terminal reads and writes there, on QtCore
// alone and on each system in its own way: its arguments, and the lines it
// writes on standard output and error.
#pragma once

#include <QString>
#include <QStringList>

// The program's arguments, its own name first, read without a QApplication.
// On Windows from the wide command line: argv holds them in the ANSI code
// page, which cannot spell every file name. Elsewhere each keeps its bytes
// as common/SystemNames.h holds names, so that a track named in Latin-1 can
// be read and its results named after it.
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

// Why standard output took no answer, in words.
QString OutputFailureReason(int systemError);

// Says on standard error that standard output refused `written` (a full
// disk, a pipe whose reader has left) and why; returns the exit code of a
// run that ends so, ExitOutputFailed.
int SayOutputFailed(const QString& command, const TerminalWrite& written);
