// SPDX-License-Identifier: GPL-3.0-or-later
// A run's questions and outcome as the windows show them: message boxes
// with the application title for a caption.
#pragma once

#include "common/RunOutcome.h"

// Asks with a Yes/No question box, whose default is Yes, and tells with an
// information box.
class BoxQuestions : public RunQuestions {
public:
    bool MayReplace(const QString& path, const QString& question) override;
    void Notice(const QString& text) override;
};

// The box that ends a run: its message and notes, an information box for a
// success, a warning for a file that is not a track or a file kept, an
// error box for a failure.
void ShowRunOutcome(const RunOutcome& outcome);
