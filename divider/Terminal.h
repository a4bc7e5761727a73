// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia at a terminal: its name and summary, and its tracks run from the
// command line (--puntos N: any whole number of points a part from 2 on, not
// only the window's; --reducir N: each track brought down to N points, cut
// into parts after when --puntos is given too). QtCore only, so that such a run loads no
// window system.
#pragma once

#include "terminal/Terminal.h"

// Points a part that the command line takes: a part of one point is no
// track, and a million is beyond any unit's.
constexpr qint64 MinimumPointsPerPart = 2;
constexpr qint64 MaximumPointsPerPart = 1000000;

TerminalProgram PartiviaTerminal();
