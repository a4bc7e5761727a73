// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia: a waypoint every chosen number of kilometres along a track.
#ifdef PROGRAM_WINDOWS_MODULE

#include "waypoints/Terminal.h"

// The program at a terminal, and its window from its module.
int main(int argc, char** argv)
{
    return RunTerminalProgram(argc, argv, HitoviaTerminal(), "hitovia-ventana", "RunHitoviaWindow");
}

#else

#include "waypoints/Main.h"

int main(int argc, char** argv)
{
    return RunTrackProgram(argc, argv, HitoviaProgram());
}

#endif
