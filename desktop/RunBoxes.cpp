// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/RunBoxes.h"

#include "common/Global.h"

// Each function passes finished text to ShowMessageBox, and only MayReplace reads the answer; its
// path goes unused, so the question itself must say what would be replaced.
bool BoxQuestions::MayReplace(const QString&, const QString& question)
{
    // Any result other than idYes counts as a refusal.
    return ShowMessageBox(question, ApplicationTitle(), mbYesNoQuestion) == idYes;
}

void BoxQuestions::Notice(const QString& text)
{
    ShowMessageBox(text, ApplicationTitle(), mbInformation);
}

void ShowRunOutcome(const RunOutcome& outcome)
{
    // Stays in force for a Severity that matches no case below.
    int flags = mbInformation;
    switch (outcome.Severity) {
    case RunOutcome::Kind::Information:
        flags = mbInformation;
        break;
    case RunOutcome::Kind::Warning:
        flags = mbWarning;
        break;
    case RunOutcome::Kind::Error:
        flags = mbError;
        break;
    }
    ShowMessageBox(outcome.FullText(), ApplicationTitle(), flags);
}
