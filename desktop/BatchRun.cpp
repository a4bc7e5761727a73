// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BatchRun.h"

#include "saves/SavePaths.h"
#include "desktop/DesktopStartup.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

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
    bool WrittenEarlier(const QString& path) override { return fWritten.contains(fDestinations.Key(path)); }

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

}  // namespace

int RunBatch(const BatchProgram& program, const CommandLine& line, const QString& command)
{
    QString problem;
    const QString choice = program.ReadChoice(line.Choice, &problem);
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
    const qsizetype total = line.Tracks.size();
    qsizetype done = 0;
    for (qsizetype i = 0; i < total; ++i) {
        const QString& track = line.Tracks.at(i);
        progress.Show(QStringLiteral("Track %1 de %2: %3").arg(i + 1).arg(total).arg(track));
        const RunOutcome outcome = program.Run(track, choice, questions, line.Folder);
        questions.Record(outcome.Written);
        progress.Clear();
        if (outcome.Succeeded()) {
            ++done;
            QString text = QStringLiteral("%1: %2").arg(track, program.DoneLine(outcome));
            for (const QString& note : outcome.Notes)
                text += u'\n' + note;
            WriteToTerminal(ForTerminal(text), TerminalStream::Output);
        } else if (outcome.Ended == RunOutcome::Result::Kept) {
            WriteToTerminal(ForTerminal(QStringLiteral("%1: '%2' ya existe y se ha dejado como estaba; "
                                                       "--sobrescribir lo sustituye.")
                                            .arg(track, questions.KeptPath())),
                            TerminalStream::Error);
        } else {
            WriteToTerminal(ForTerminal(QStringLiteral("%1: %2").arg(track, outcome.Message)), TerminalStream::Error);
        }
    }
    if (total > 1)
        WriteToTerminal(QStringLiteral("%1 tracks: %2 hechos, %3 sin hacer.\n").arg(total).arg(done).arg(total - done),
                        TerminalStream::Output);
    return done == total ? ExitAnswered : ExitSomeNotDone;
}
