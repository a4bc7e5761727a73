// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia: a track split into numbered parts of a fixed number of points.
#ifdef PROGRAM_WINDOWS_MODULE

#include "divider/Terminal.h"

// The program at a terminal, and its window from its module.
int main(int argc, char** argv)
{
    return RunTerminalProgram(argc, argv, PartiviaTerminal(), "partivia-ventana", "RunPartiviaWindow");
}

#else

#include "divider/Main.h"

int main(int argc, char** argv)
{
    return RunTrackProgram(argc, argv, PartiviaProgram());
}

#endif
