// SPDX-License-Identifier: GPL-3.0-or-later
// What a program's run needs from whoever started it, and what it gives
// back. A run never talks to the user itself: a window turns its questions
// and its outcome into message boxes, a terminal into lines and an exit
// code.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The questions a run may have to ask before it writes.
class RunQuestions {
public:
    virtual ~RunQuestions() = default;

    // Whether the existing file at `path`, which the run would replace, may
    // be replaced. `question` is the question in the user's words.
    virtual bool MayReplace(const QString& path, const QString& question) = 0;

    // Something the user is told before the run writes, which does not stop
    // it (the number of parts a division makes, say).
    virtual void Notice(const QString& text) = 0;

    // Whether `path` names a file that an earlier run of the same batch
    // wrote, which this run must not write over: two tracks whose results
    // have one name (ruta.plt and RUTA.plt on a card that ignores case).
    virtual bool WrittenEarlier(const QString& /*path*/) { return false; }

    // Called once the run has read its track, before it looks at where its
    // results go and writes them: a run of many tracks at once lets one
    // track at a time past here, in the order given. It may throw RunError,
    // which ends the run with nothing written.
    virtual void BeforeWriting() {}

    // The track, as it was given, that saving to `path` would replace when
    // the same command was given it to read too (through a link, a second
    // name of its folder or letter case): no result is ever saved there.
    // Empty when there is none.
    virtual QString GivenTrack(const QString& /*path*/) { return QString(); }
};

// Where a run writes a result named after `path`: beside the track, or in
// `folder` with the same name when one is given.
QString ResultPath(const QString& path, const QString& folder);

// Answers given before the run: whether existing files may be replaced,
// and notices passed over (a run without anyone to ask).
class FixedAnswers : public RunQuestions {
public:
    explicit FixedAnswers(bool replace) : fReplace(replace) {}
    bool MayReplace(const QString&, const QString&) override { return fReplace; }
    void Notice(const QString&) override {}

private:
    bool fReplace;
};

// How a run ended.
struct RunOutcome {
    enum class Result {
        Done,       // written; `Message` says so, `Notes` may follow it
        Kept,       // the user chose not to replace an existing file
        Refused,    // the file is not a track the run takes
        Failed,     // something went wrong; `Message` says what
    };
    // How serious an ending that is not Done is: a warning for a file that
    // is not a track and for a choice of the user's, an error for a failure.
    enum class Kind { Information, Warning, Error };

    Result Ended = Result::Done;
    Kind Severity = Kind::Information;
    QString Message;         // the outcome in the user's words
    QStringList Notes;       // lines to add after a success (an unconfirmed disk, leftover parts)
    QStringList Written;     // the files written, in order (by a failed run too: what it saved)
    qint64 Count = 0;        // waypoints placed, or parts written
    // What a run did beyond its files, in a few words for the line that
    // reports it ("de 12.345 a 500 puntos, ..."); empty when the files say it.
    QString Summary;
    // A run whose file is saved together with other runs' files (the
    // command line's many tracks) is over only once they are saved: this
    // gives its final outcome then. Empty when the outcome is final.
    std::function<RunOutcome()> Settle;

    bool Succeeded() const { return Ended == Result::Done; }

    // The message followed by its notes, as one text: a blank line between
    // the message and the notes, one note a line.
    QString FullText() const
    {
        return Notes.isEmpty() ? Message : Message + QStringLiteral("\n\n") + Notes.join(u'\n');
    }
};

// The outcome of a file that the run does not take as a track, and of a
// run that ended in failure, with its message.
RunOutcome NotATrackOutcome(const QString& message = QString());
RunOutcome FailureOutcome(const QString& message);

// Runs `run` and gives its outcome; whatever it throws becomes a failure
// with the error's own message (RunError), the lack of memory, or the
// system's words for any other error.
RunOutcome CatchRunFailures(const std::function<RunOutcome()>& run);
