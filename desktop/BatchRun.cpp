// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BatchRun.h"

#include "saves/SavePaths.h"
#include "desktop/Terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <vector>

namespace {

// The run's questions answered from the command line: existing results are
// replaced only with --sobrescribir, and nothing a track of this batch wrote
// is written over by a later one.
class BatchQuestions : public RunQuestions {
public:
    explicit BatchQuestions(bool replace) : fReplace(replace) {}

    bool MayReplace(const QString& path, const QString&) override
    {
        fKeptPath = path;
        return fReplace;
    }
    void Notice(const QString&) override {}
    bool WrittenEarlier(const QString& path) override
    {
        return !fWritten.isEmpty() && fWritten.contains(fDestinations.Key(path));
    }

    void Record(const QStringList& written)
    {
        for (const QString& path : written)
            fWritten.insert(fDestinations.Key(path));
    }
    const QString& KeptPath() const { return fKeptPath; }

private:
    bool fReplace;
    SaveDestinations fDestinations;
    QSet<QString> fWritten;
    QString fKeptPath;
};

// The line of progress that a terminal shows while tracks are run: written
// over in place, and rubbed out before a result line.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : fShown(shown) {}

    void Show(const QString& text)
    {
        if (!fShown)
            return;
        Clear();
        WriteToTerminal(QLatin1Char('\r') + text, TerminalStream::Error);
        fWidth = text.size();
    }

    void Clear()
    {
        if (!fShown || fWidth == 0)
            return;
        WriteToTerminal(QLatin1Char('\r') + QString(fWidth, u' ') + QLatin1Char('\r'), TerminalStream::Error);
        fWidth = 0;
    }

private:
    bool fShown;
    qsizetype fWidth = 0;
};

QString ForTerminal(const QString& text)
{
    return text.endsWith(u'\n') ? text : text + u'\n';
}

// A done track's line: what it wrote, and the notes of its outcome.
QString DoneText(const QString& track, const QString& done, const QStringList& notes)
{
    QString text = QStringLiteral("%1: %2").arg(track, done);
    for (const QString& note : notes)
        text += u'\n' + note;
    return text;
}

}  // namespace

int RunBatch(const BatchProgram& program, const CommandLine& line, const QString& command)
{
    QString problem;
    const QString choice =
        program.ReadChoices ? program.ReadChoices(line, &problem) : program.ReadChoice(line.Choice, &problem);
    if (choice.isEmpty()) {
        WriteToTerminal(UsageRefusalText(command, problem), TerminalStream::Error);
        return ExitBadUsage;
    }
    if (!line.Folder.isEmpty() && !QFileInfo(line.Folder).isDir()) {
        WriteToTerminal(UsageRefusalText(command, QStringLiteral("la carpeta '%1' no existe.").arg(line.Folder)),
                        TerminalStream::Error);
        return ExitBadUsage;
    }

    BatchQuestions questions(line.Replace);
    ProgressLine progress(IsTerminal(TerminalStream::Error));
    // The tracks' results are saved together, a group at a time, so that
    // the waits for the disk overlap; a track is reported once its result
    // is saved, in the order given.
    FileBatch saves(FileBatch::Failures::EachOnItsOwn);
    struct Unreported {
        const QString* Track;
        RunOutcome Outcome;
        QString KeptPath;
    };
    std::vector<Unreported> unreported;
    const qsizetype total = line.Tracks.size();
    qsizetype done = 0;
    auto report = [&] {
        progress.Clear();
        for (Unreported& entry : unreported) {
            const RunOutcome outcome = entry.Outcome.Settle ? entry.Outcome.Settle() : std::move(entry.Outcome);
            if (outcome.Succeeded()) {
                ++done;
                WriteToTerminal(ForTerminal(DoneText(*entry.Track, program.DoneLine(outcome), outcome.Notes)),
                                TerminalStream::Output);
            } else if (outcome.Ended == RunOutcome::Result::Kept) {
                WriteToTerminal(ForTerminal(QStringLiteral("%1: '%2' ya existe y se ha dejado como estaba; "
                                                           "--sobrescribir lo sustituye.")
                                                .arg(*entry.Track, entry.KeptPath)),
                                TerminalStream::Error);
            } else {
                WriteToTerminal(ForTerminal(QStringLiteral("%1: %2").arg(*entry.Track, outcome.Message)),
                                TerminalStream::Error);
            }
        }
        unreported.clear();
    };
    for (qsizetype i = 0; i < total; ++i) {
        const QString& track = line.Tracks.at(i);
        progress.Show(QStringLiteral("Track %1 de %2: %3").arg(i + 1).arg(total).arg(track));
        RunOutcome outcome = program.Run(track, choice, questions, line.Folder, saves);
        if (i + 1 < total)  // only the tracks after it ask
            questions.Record(outcome.Written);
        unreported.push_back({&track, std::move(outcome), questions.KeptPath()});
        if (saves.Settled())
            report();
    }
    saves.Finish();
    report();
    if (total > 1)
        WriteToTerminal(QStringLiteral("%1 tracks: %2 hechos, %3 sin hacer.\n").arg(total).arg(done).arg(total - done),
                        TerminalStream::Output);
    return done == total ? ExitAnswered : ExitSomeNotDone;
}
