// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia at a terminal: its name and summary, and its tracks run from the
// command line (--cada KM, --sobrescribir). QtCore only, so that such a run loads no
// window system.
#pragma once

#include "terminal/Terminal.h"

TerminalProgram HitoviaTerminal();
