// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/RunOutcome.h"

#include "common/Global.h"

#include <QDir>
#include <QFileInfo>

#include <new>

// Builds the outcomes of runs that do not succeed and the paths of results. CatchRunFailures wraps
// a whole run, passes its outcome through, and hands the messages of caught errors to
// FailureOutcome.
RunOutcome NotATrackOutcome(const QString& message)
{
    RunOutcome outcome;
    outcome.Ended = RunOutcome::Result::Refused;
    outcome.Severity = RunOutcome::Kind::Warning;
    outcome.Message = message.isEmpty() ? QStringLiteral("El fichero indicado no es un track correcto.") : message;
    return outcome;
}

RunOutcome FailureOutcome(const QString& message)
{
    RunOutcome outcome;
    outcome.Ended = RunOutcome::Result::Failed;
    outcome.Severity = RunOutcome::Kind::Error;
    outcome.Message = message;
    return outcome;
}

RunOutcome CatchRunFailures(const std::function<RunOutcome()>& run)
{
    try {
        return run();
    } catch (const RunError& e) {
        RunOutcome outcome = FailureOutcome(e.Message());
        // Files saved before the error are still reported.
        outcome.Written = e.Written();
        return outcome;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, whose handler would otherwise take it.
        return FailureOutcome(QStringLiteral("No hay memoria suficiente para terminar la operación."));
    } catch (const std::exception& e) {
        return FailureOutcome(
            QStringLiteral("La operación no ha podido terminar: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

QString ResultPath(const QString& path, const QString& folder)
{
    // Only the last part of the path is kept: "a/b.plt" with folder "out" gives "out/b.plt".
    return folder.isEmpty() ? path : QDir(folder).filePath(QFileInfo(path).fileName());
}
