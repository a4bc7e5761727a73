// SPDX-License-Identifier: GPL-3.0-or-later
// Work shared out over the cores: the pieces of a long track, measured or
// written side by side, each on whichever thread is free.
#pragma once

#include <QtGlobal>

#include <functional>

// Does work(0) to work(count - 1), each once, on this thread and on as many
// of the program's pool threads as are free, and returns once all are done;
// throws what one of them threw. A pool thread that comes too late finds
// nothing left and touches nothing of the caller's. The pool's threads are
// set to compute in the x87's extended precision, as every thread of a run
// does, so a piece gives the same bytes wherever it runs.
void InParallel(qsizetype count, const std::function<void(qsizetype)>& work);
