// SPDX-License-Identifier: GPL-3.0-or-later
// Many tracks run from a terminal, without a window: each one through its
// program's one door, in the order given, a failed one never stopping the
// others; a line for each on the terminal and an exit code for the whole.
#pragma once

#include "common/RunOutcome.h"
#include "terminal/CommandLine.h"
#include "saves/FileBatch.h"

#include <functional>

// How the results of one track are named, so that a command given the
// results of an earlier run beside their tracks (`*.plt` run twice) passes
// them over instead of reading them as tracks.
struct ResultNames {
    QString Name;           // the result's file name; for parts, what follows the part number
    bool Numbered = false;  // parts: "<n>" + Name, n from 1
    // Whether the file at `path`, named as such a result, is one and not a
    // track of that name; empty: every file so named is.
    std::function<bool(const QString& path)> IsResult;
    // What such a result is of the track: "es una parte de", ...
    QString Is;
};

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
    // How the results of `track` are named, for the choice as ReadChoice
    // gave it.
    std::function<ResultNames(const QString& track, const QString& choice)> Results;
    BatchHelp Help;  // what --help says of it
};

// Exit code when any track failed or its result was kept, and when the
// lines of the run could not be written.
constexpr int ExitSomeNotDone = 1;

// Runs the tracks of `line` (Asked == RunTracks). `command` is the name the
// user typed, which starts the refusals. Every track is looked at first: a
// file named as the result of another track of the command, where that
// track's results go, is its earlier result and is passed over (and
// replaced as that track's result would be); no other file given as a track
// is ever written by the command. Returns the exit code: 0 when every track
// was done or passed over, ExitSomeNotDone when any was not or a line could
// not be written (the run then stops, its unsaved results not saved),
// ExitBadUsage when the choice or the folder is refused before any track is
// run.
int RunBatch(const BatchProgram& program, const CommandLine& line, const QString& command);
