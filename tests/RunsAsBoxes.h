// SPDX-License-Identifier: GPL-3.0-or-later
// The runs below their one door, with their questions and outcomes shown in
// boxes as the windows show them: for the tests that check what a run
// writes, which boxes it shows, in which order, and the RunError a failure
// stops it with. A file that is not a track gives false.
#pragma once

#include "desktop/RunBoxes.h"
#include "divider/TrackDivision.h"
#include "waypoints/WaypointGeneration.h"

inline bool GenerateWaypoints(LineList& lines, const QString& spacingText, const QString& trackPath,
                              const LocaleSettings& locale = LocaleSettings::System())
{
    BoxQuestions questions;
    const RunOutcome outcome = GenerateWaypoints(lines, spacingText, trackPath, questions, locale);
    if (outcome.Ended == RunOutcome::Result::Refused)
        return false;
    ShowRunOutcome(outcome);
    return true;
}

inline void GenerateGpxWaypoints(const QString& trackPath, const QString& spacingText,
                                 const LocaleSettings& locale = LocaleSettings::System())
{
    BoxQuestions questions;
    ShowRunOutcome(GenerateGpxWaypoints(trackPath, spacingText, questions, locale));
}

// Partivia's window shows the box that ends a division itself; here the
// notes that follow its message come back in `note`.
template <typename Track>
bool DivideTrack(Track& track, const QString& perText, const QString& trackPath, QString* note = nullptr)
{
    BoxQuestions questions;
    const RunOutcome outcome = DivideTrack(track, perText, trackPath, questions);
    if (outcome.Ended == RunOutcome::Result::Refused)
        return false;
    if (note)
        *note = outcome.Notes.join(u'\n');
    return true;
}
