// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/BatchRun.h"

#include "formats/FilterThread.h"
#include "saves/SavePaths.h"
#include "saves/SystemFiles.h"
#include "terminal/TerminalIo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The tracks of one command, looked at before any is run: which of them
// are results of another track's earlier run (passed over), and where the
// others are, so that no result lands on one of them.
class BatchTracks {
public:
    BatchTracks(const BatchProgram& program, const QStringList& tracks, const QString& choice, const QString& folder)
    {
        // Where each track's results go, by the identity of that folder.
        QMultiHash<QString, qsizetype> results;
        QMultiHash<QString, qsizetype> numbered;
        for (qsizetype i = 0; i < tracks.size() && program.Results; ++i) {
            ResultNames names = program.Results(tracks.at(i), choice);
            const QString where = folder.isEmpty() ? QFileInfo(tracks.at(i)).path() : folder;
            const QString key = fDestinations.Folder(where) + u'/' + names.Name.toCaseFolded();
            (names.Numbered ? numbered : results).insert(key, i);
            fIsResult.push_back(std::move(names.IsResult));
            fResultIs.push_back(names.Is);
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
    // What the earlier result of track `index` is of it: "es una parte de".
    const QString& ResultIs(qsizetype index) const { return fResultIs.at(index); }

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
    std::vector<QString> fResultIs;
    std::vector<qsizetype> fEarlierResultOf;
    QHash<QString, QString> fGiven;  // a track's destination, and the track as given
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

// The turns of the tracks of a run: each track is read on its own, but one
// at a time, in the order given, checks where its results go, saves them and
// is reported, so that many tracks at once give the files and lines that
// one after the other give.
class TrackTurns {
public:
    void Take(qsizetype index)
    {
        std::unique_lock lock(fMutex);
        fTurn.wait(lock, [&] { return fNext == index; });
    }
    void Pass(qsizetype index)
    {
        {
            const std::lock_guard lock(fMutex);
            fNext = index + 1;
        }
        fTurn.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fTurn;
    qsizetype fNext = 0;
};

// How many tracks are read at once: one a core, or as
// HITOVIA_PARTIVIA_THREADS says (the tests run with 1 and with many).
int TracksAtOnce(qsizetype tracks)
{
    bool given = false;
    int threads = qEnvironmentVariableIntValue("HITOVIA_PARTIVIA_THREADS", &given);
    if (!given || threads < 1)
        threads = std::max(1, QThread::idealThreadCount());  // the cores this process may use
    return static_cast<int>(std::min<qsizetype>(threads, tracks));
}

// One command's run of its tracks.
class Batch {
public:
    Batch(const BatchProgram& program, const CommandLine& line, const QString& choice)
        : fProgram(program), fLine(line), fChoice(choice), fTracks(program, line.Tracks, choice, line.Folder),
          fProgress(IsTerminal(TerminalStream::Error))
    {
    }

    // Runs every track and gives the exit code.
    int Run(const QString& command);

private:
    // A track's questions: existing results are replaced only with
    // --sobrescribir, nothing an earlier track of the batch wrote is written
    // over by a later one, and no track that the command was given is
    // written over at all. Whatever depends on the tracks before it waits
    // for the track's turn.
    class Questions : public RunQuestions {
    public:
        Questions(Batch& batch, qsizetype index) : fBatch(batch), fIndex(index) {}

        bool MayReplace(const QString& path, const QString&) override
        {
            fKeptPath = path;
            return fBatch.fLine.Replace;
        }
        void Notice(const QString&) override {}
        void BeforeWriting() override
        {
            TakeTurn();
            if (fBatch.fStopped.load())
                throw RunError(QStringLiteral("No se ha tratado el track."));
        }
        bool WrittenEarlier(const QString& path) override
        {
            TakeTurn();
            return !fBatch.fWritten.isEmpty() && fBatch.fWritten.contains(fBatch.fTracks.Key(path));
        }
        QString GivenTrack(const QString& path) override
        {
            TakeTurn();
            return fBatch.fTracks.GivenAt(path);
        }

        void TakeTurn()
        {
            if (fTurn)
                return;
            fBatch.fTurns.Take(fIndex);
            fTurn = true;
            SystemFiles::SaveOnThisThread();
            if (!fBatch.fStopped.load())
                fBatch.fProgress.Show(QStringLiteral("Track %1 de %2: %3")
                                          .arg(QString::number(fIndex + 1),
                                               QString::number(fBatch.fLine.Tracks.size()),
                                               fBatch.fLine.Tracks.at(fIndex)));
        }
        const QString& KeptPath() const { return fKeptPath; }

    private:
        Batch& fBatch;
        qsizetype fIndex;
        bool fTurn = false;
        QString fKeptPath;
    };

    struct Unreported {
        qsizetype Track;
        RunOutcome Outcome;
        QString KeptPath;
        qsizetype EarlierResultOf = -1;
    };

    void RunTrack(qsizetype index);
    void Say(const QString& text, TerminalStream stream);
    void Report();

    const BatchProgram& fProgram;
    const CommandLine& fLine;
    const QString& fChoice;
    BatchTracks fTracks;
    ProgressLine fProgress;
    TrackTurns fTurns;
    // The tracks' results are saved together, a group at a time, so that
    // the waits for the disk overlap; a track is reported once its result
    // is saved, in the order given.
    FileBatch fSaves{FileBatch::Failures::EachOnItsOwn};
    QSet<QString> fWritten;  // what the tracks so far wrote
    std::vector<Unreported> fUnreported;
    qsizetype fDone = 0;
    qsizetype fPassedOver = 0;
    // A line that cannot be written (a full disk, a closed pipe) ends the
    // run: nobody would hear of the tracks after it.
    TerminalWrite fFailedLine;
    std::atomic<bool> fStopped{false};
};

void Batch::RunTrack(qsizetype index)
{
    const QString& track = fLine.Tracks.at(index);
    const qsizetype earlierResultOf = fTracks.EarlierResultOf(index);
    Questions questions(*this, index);
    RunOutcome outcome;
    if (earlierResultOf < 0 && !fStopped.load())
        outcome = fProgram.Run(track, fChoice, questions, fLine.Folder, fSaves);
    questions.TakeTurn();
    if (!fStopped.load()) {
        // What a track wrote, a failed one too, is not written over by a
        // later one.
        if (index + 1 < fLine.Tracks.size())
            for (const QString& path : outcome.Written)
                fWritten.insert(fTracks.Key(path));
        fUnreported.push_back({index, std::move(outcome), questions.KeptPath(), earlierResultOf});
        if (fSaves.Settled())
            Report();
    }
    fTurns.Pass(index);
}

void Batch::Say(const QString& text, TerminalStream stream)
{
    if (fFailedLine.Result == TerminalWrite::Failed)
        return;
    if (const TerminalWrite written = WriteToTerminal(ForTerminal(text), stream);
        written.Result == TerminalWrite::Failed) {
        fFailedLine = written;
        fStopped.store(true);
    }
}

void Batch::Report()
{
    fProgress.Clear();
    for (Unreported& entry : fUnreported) {
        const QString& track = fLine.Tracks.at(entry.Track);
        if (entry.EarlierResultOf >= 0) {
            ++fPassedOver;
            Say(QStringLiteral("%1: se pasa por alto: %2 '%3', que también se ha indicado en esta orden.")
                    .arg(track, fTracks.ResultIs(entry.EarlierResultOf), fLine.Tracks.at(entry.EarlierResultOf)),
                TerminalStream::Output);
            continue;
        }
        const RunOutcome outcome = entry.Outcome.Settle ? entry.Outcome.Settle() : std::move(entry.Outcome);
        if (outcome.Succeeded()) {
            ++fDone;
            Say(DoneText(track, fProgram.DoneLine(outcome), outcome.Notes), TerminalStream::Output);
        } else if (outcome.Ended == RunOutcome::Result::Kept) {
            Say(QStringLiteral("%1: '%2' ya existe y se ha dejado como estaba; --sobrescribir lo sustituye.")
                    .arg(track, entry.KeptPath),
                TerminalStream::Error);
        } else {
            Say(QStringLiteral("%1: %2").arg(track, outcome.Message), TerminalStream::Error);
        }
    }
    fUnreported.clear();
}

int Batch::Run(const QString& command)
{
    const qsizetype total = fLine.Tracks.size();
    const int threads = TracksAtOnce(total);
    if (threads <= 1) {
        for (qsizetype i = 0; i < total && !fStopped.load(); ++i)
            RunTrack(i);
    } else {
        // Each worker takes the next track; at most one track a worker is
        // read and waits for its turn, so memory does not grow with the
        // number of tracks.
        std::atomic<qsizetype> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                gpx::UseExtendedPrecision();
                for (qsizetype i; (i = next.fetch_add(1)) < total;)
                    RunTrack(i);
            });
        for (std::thread& worker : workers)
            worker.join();
        SystemFiles::SaveOnThisThread();
    }
    if (fFailedLine.Result == TerminalWrite::Failed) {
        // The results not yet saved are dropped with their temporary files
        // as the batch goes: they would never be reported.
        fProgress.Clear();
        SayOutputFailed(command, fFailedLine);
        WriteToTerminal(QStringLiteral("No se han tratado los tracks que quedaban.\n"), TerminalStream::Error);
        return ExitSomeNotDone;
    }
    fSaves.Finish();
    Report();
    if (total > 1) {
        QString totals = QStringLiteral("%1 tracks: %2, %3 sin hacer")
                             .arg(QString::number(total), Counted(fDone, "hecho", "hechos"),
                                  QString::number(total - fDone - fPassedOver));
        if (fPassedOver > 0)
            totals += QStringLiteral(", %1 por alto").arg(Counted(fPassedOver, "pasado", "pasados"));
        Say(totals + u'.', TerminalStream::Output);
    }
    if (fFailedLine.Result == TerminalWrite::Failed)
        return SayOutputFailed(command, fFailedLine);
    return fDone + fPassedOver == total ? ExitAnswered : ExitSomeNotDone;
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
    if (const SystemFiles::PathLook folder = SystemFiles::LookAt(line.Folder);
        !line.Folder.isEmpty() && !folder.IsFolder) {
        const QString refusal = folder.Exists ? QStringLiteral("'%1' no es una carpeta.")
                                                : QStringLiteral("la carpeta '%1' no existe.");
        WriteToTerminal(UsageRefusalText(command, refusal.arg(line.Folder)), TerminalStream::Error);
        return ExitBadUsage;
    }
    return Batch(program, line, choice).Run(command);
}
