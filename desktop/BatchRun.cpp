// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/BatchRun.h"

#include "saves/SavePaths.h"
#include "desktop/Terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vector>

namespace {

// The tracks of one command, looked at before any is run: which of them
// are results of another track's earlier run (passed over), and where the
// others are, so that no result lands on one of them.
class BatchTracks {
public:
    BatchTracks(const BatchProgram& program, const QStringList& tracks, const QString& folder)
    {
        // Where each track's results go, by the identity of that folder.
        QMultiHash<QString, qsizetype> results;
        QMultiHash<QString, qsizetype> numbered;
        for (qsizetype i = 0; i < tracks.size() && program.Results; ++i) {
            ResultNames names = program.Results(tracks.at(i));
            const QString where = folder.isEmpty() ? QFileInfo(tracks.at(i)).path() : folder;
            const QString key = fDestinations.Folder(where) + u'/' + names.Name.toCaseFolded();
            (names.Numbered ? numbered : results).insert(key, i);
            fIsResult.push_back(std::move(names.IsResult));
        }
        fEarlierResultOf.assign(tracks.size(), -1);
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QFileInfo file(tracks.at(i));
            const QString folderKey = fDestinations.Folder(file.path()) + u'/';
            const QString name = file.fileName().toCaseFolded();
            // Another track's, not its own: a track may bear its result's name.
            QList<qsizetype> of = results.values(folderKey + name);
            if (const QString after = AfterPartNumber(name); !after.isEmpty())
                of += numbered.values(folderKey + after);
            for (const qsizetype track : of)
                if (track != i && (!fIsResult.at(track) || fIsResult.at(track)(tracks.at(i)))) {
                    fEarlierResultOf[i] = track;
                    break;
                }
        }
        // A track alone is kept from its own results by its run.
        for (qsizetype i = 0; i < tracks.size() && tracks.size() > 1; ++i)
            if (fEarlierResultOf.at(i) < 0)
                fGiven.insert(fDestinations.Key(tracks.at(i)), tracks.at(i));
    }

    // The track whose earlier result track `index` is, or -1.
    qsizetype EarlierResultOf(qsizetype index) const { return fEarlierResultOf.at(index); }

    // The track given to be read that saving to `path` would replace.
    QString GivenAt(const QString& path)
    {
        return fGiven.isEmpty() ? QString() : fGiven.value(fDestinations.Key(path));
    }

    QString Key(const QString& path) { return fDestinations.Key(path); }

private:
    // What follows a part number at the start of `name` ("1 - ruta.plt"
    // gives " - ruta.plt"); empty when it starts with none.
    static QString AfterPartNumber(const QString& name)
    {
        qsizetype digits = 0;
        while (digits < name.size() && digits < 18 && name.at(digits).unicode() >= u'0' &&
               name.at(digits).unicode() <= u'9')
            ++digits;
        if (digits == 0 || name.at(0) == u'0' || digits == name.size())
            return QString();
        return name.mid(digits);
    }

    SaveDestinations fDestinations;
    std::vector<std::function<bool(const QString&)>> fIsResult;
    std::vector<qsizetype> fEarlierResultOf;
    QHash<QString, QString> fGiven;  // a track's destination, and the track as given
};

// The run's questions answered from the command line: existing results are
// replaced only with --sobrescribir, nothing a track of this batch wrote is
// written over by a later one, and no track that the command was given is
// written over at all.
class BatchQuestions : public RunQuestions {
public:
    BatchQuestions(bool replace, BatchTracks& tracks) : fReplace(replace), fTracks(tracks) {}

    bool MayReplace(const QString& path, const QString&) override
    {
        fKeptPath = path;
        return fReplace;
    }
    void Notice(const QString&) override {}
    bool WrittenEarlier(const QString& path) override
    {
        return !fWritten.isEmpty() && fWritten.contains(fTracks.Key(path));
    }
    QString GivenTrack(const QString& path) override { return fTracks.GivenAt(path); }

    void Record(const QStringList& written)
    {
        for (const QString& path : written)
            fWritten.insert(fTracks.Key(path));
    }
    const QString& KeptPath() const { return fKeptPath; }

private:
    bool fReplace;
    BatchTracks& fTracks;
    QSet<QString> fWritten;
    QString fKeptPath;
};

// The line of progress that a terminal shows while tracks are run: written
// over in place, and rubbed out before a result line. It is cut to the
// terminal's width: a line that wrapped could no longer be written over.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : fShown(shown), fColumns(shown ? TerminalColumns(TerminalStream::Error) : 0) {}

    void Show(const QString& text)
    {
        if (!fShown)
            return;
        Clear();
        const QString shown = fColumns > 1 && text.size() >= fColumns ? text.left(fColumns - 2) + u'…' : text;
        WriteToTerminal(QLatin1Char('\r') + shown, TerminalStream::Error);
        fWidth = shown.size();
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
    qsizetype fColumns;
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

// "1 hecho", "2 hechos".
QString Counted(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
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
    if (const QFileInfo folder(line.Folder); !line.Folder.isEmpty() && !folder.isDir()) {
        const QString refusal = folder.exists() ? QStringLiteral("'%1' no es una carpeta.")
                                                : QStringLiteral("la carpeta '%1' no existe.");
        WriteToTerminal(UsageRefusalText(command, refusal.arg(line.Folder)), TerminalStream::Error);
        return ExitBadUsage;
    }

    BatchTracks tracks(program, line.Tracks, line.Folder);
    BatchQuestions questions(line.Replace, tracks);
    ProgressLine progress(IsTerminal(TerminalStream::Error));
    // The tracks' results are saved together, a group at a time, so that
    // the waits for the disk overlap; a track is reported once its result
    // is saved, in the order given.
    FileBatch saves(FileBatch::Failures::EachOnItsOwn);
    struct Unreported {
        const QString* Track;
        RunOutcome Outcome;
        QString KeptPath;
        qsizetype EarlierResultOf = -1;
    };
    std::vector<Unreported> unreported;
    const qsizetype total = line.Tracks.size();
    qsizetype done = 0;
    qsizetype passedOver = 0;
    // A line that cannot be written (a full disk, a closed pipe) ends the
    // run: nobody would hear of the tracks after it.
    TerminalWrite failedLine;
    auto say = [&](const QString& text, TerminalStream stream) {
        if (failedLine.Result != TerminalWrite::Failed)
            if (const TerminalWrite written = WriteToTerminal(ForTerminal(text), stream);
                written.Result == TerminalWrite::Failed)
                failedLine = written;
    };
    auto report = [&] {
        progress.Clear();
        for (Unreported& entry : unreported) {
            if (entry.EarlierResultOf >= 0) {
                ++passedOver;
                say(QStringLiteral("%1: se pasa por alto: %2 '%3', que también se ha indicado en esta orden.")
                        .arg(*entry.Track, program.EarlierResult, line.Tracks.at(entry.EarlierResultOf)),
                    TerminalStream::Output);
                continue;
            }
            const RunOutcome outcome = entry.Outcome.Settle ? entry.Outcome.Settle() : std::move(entry.Outcome);
            if (outcome.Succeeded()) {
                ++done;
                say(DoneText(*entry.Track, program.DoneLine(outcome), outcome.Notes), TerminalStream::Output);
            } else if (outcome.Ended == RunOutcome::Result::Kept) {
                say(QStringLiteral("%1: '%2' ya existe y se ha dejado como estaba; --sobrescribir lo sustituye.")
                        .arg(*entry.Track, entry.KeptPath),
                    TerminalStream::Error);
            } else {
                say(QStringLiteral("%1: %2").arg(*entry.Track, outcome.Message), TerminalStream::Error);
            }
        }
        unreported.clear();
    };
    for (qsizetype i = 0; i < total && failedLine.Result != TerminalWrite::Failed; ++i) {
        const QString& track = line.Tracks.at(i);
        if (const qsizetype of = tracks.EarlierResultOf(i); of >= 0) {
            unreported.push_back({&track, RunOutcome(), QString(), of});
            continue;
        }
        progress.Show(QStringLiteral("Track %1 de %2: %3").arg(QString::number(i + 1), QString::number(total), track));
        RunOutcome outcome = program.Run(track, choice, questions, line.Folder, saves);
        // What a track wrote, a failed one too, is not written over by a
        // later one.
        if (i + 1 < total)
            questions.Record(outcome.Written);
        unreported.push_back({&track, std::move(outcome), questions.KeptPath()});
        if (saves.Settled())
            report();
    }
    if (failedLine.Result == TerminalWrite::Failed) {
        // The results not yet saved are dropped with their temporary files
        // as the batch goes: they would never be reported.
        progress.Clear();
        SayOutputFailed(command, failedLine);
        WriteToTerminal(QStringLiteral("No se han tratado los tracks que quedaban.\n"), TerminalStream::Error);
        return ExitSomeNotDone;
    }
    saves.Finish();
    report();
    if (total > 1) {
        QString totals = QStringLiteral("%1 tracks: %2, %3 sin hacer")
                             .arg(QString::number(total), Counted(done, "hecho", "hechos"),
                                  QString::number(total - done - passedOver));
        if (passedOver > 0)
            totals += QStringLiteral(", %1 por alto").arg(Counted(passedOver, "pasado", "pasados"));
        say(totals + u'.', TerminalStream::Output);
    }
    if (failedLine.Result == TerminalWrite::Failed)
        return SayOutputFailed(command, failedLine);
    return done + passedOver == total ? ExitAnswered : ExitSomeNotDone;
}
