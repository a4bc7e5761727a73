// SPDX-License-Identifier: GPL-3.0-or-later
// Many tracks run from a terminal, without a window: each one through its
// program's one door, in the order given, a failed one never stopping the
// others; a line for each on the terminal and an exit code for the whole.
#pragma once

#include "common/RunOutcome.h"
#include "desktop/CommandLine.h"
#include "saves/FileBatch.h"

#include <functional>

// What a program runs from its command line.
struct BatchProgram {
    QString ChoiceOption;  // "--cada", "--puntos"
    bool ReplaceOption = false;  // takes --sobrescribir
    // The choice as the run takes it, from the text given after the option;
    // empty when the text is refused, with the reason in *problem.
    std::function<QString(const QString& given, QString* problem)> ReadChoice;
    // A second option with a value that runs tracks too, alone or with the
    // choice (Partivia's "--reducir"), and then, in place of ReadChoice, the
    // one choice the run takes from what the command line gave for both.
    QString SecondOption;
    std::function<QString(const CommandLine& line, QString* problem)> ReadChoices;
    // Runs one track. `saves` may take the run's file, saved with those of
    // the other tracks (the outcome then carries Settle).
    std::function<RunOutcome(const QString& track, const QString& choice, RunQuestions& questions,
                             const QString& folder, FileBatch& saves)>
        Run;
    // What a successful run wrote, said after the track's name.
    std::function<QString(const RunOutcome&)> DoneLine;
    BatchHelp Help;  // what --help says of it
};

// Exit code when any track failed or its result was kept.
constexpr int ExitSomeNotDone = 1;

// Runs the tracks of `line` (Asked == RunTracks). `command` is the name the
// user typed, which starts the refusals. Returns the exit code: 0 when every
// track was done, ExitSomeNotDone when any was not, ExitBadUsage when the
// choice or the folder is refused before any track is run.
int RunBatch(const BatchProgram& program, const CommandLine& line, const QString& command);
