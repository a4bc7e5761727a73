// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's window, in a module of its own that the program loads only when
// it opens it: a run from a terminal never loads a window system.
#include "waypoints/Main.h"

extern "C" Q_DECL_EXPORT int RunHitoviaWindow(int argc, char** argv)
{
    return RunTrackProgram(argc, argv, HitoviaProgram());
}
