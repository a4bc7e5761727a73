// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia: a track split into numbered parts of a fixed number of points.
#include "desktop/Artwork.h"
#include "divider/Main.h"

int main(int argc, char** argv)
{
    return RunTrackProgram(argc, argv,
                           {QStringLiteral("Partivia"),
                            QStringLiteral("Utilidad para dividir tracks de OziExplorer"), PartiviaIcon,
                            [] { return std::make_unique<TfrmDivideTrack>(); },
                            QStringLiteral("divide un track de OziExplorer, GPX o KML en partes de 250, 500 o 750 puntos"),
                            PartiviaBatch()});
}
