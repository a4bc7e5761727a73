// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia: a waypoint every chosen number of kilometres along a track.
#include "desktop/Artwork.h"
#include "waypoints/Main.h"

int main(int argc, char** argv)
{
    return RunTrackProgram(argc, argv,
                           {QStringLiteral("Hitovia"),
                            QStringLiteral("Utilidad para insertar waypoints en un track"), HitoviaIcon,
                            [] { return std::make_unique<TfrmGenerateWPT>(); },
                            QStringLiteral("inserta un waypoint cada tantos kilómetros a lo largo de "
                                           "un track de OziExplorer, GPX o KML"),
                            HitoviaBatch()});
}
