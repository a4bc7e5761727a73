// Partivia: a track split into numbered parts of a fixed number of points.
#include "desktop/Artwork.h"
#include "desktop/DesktopStartup.h"
#include "divider/Main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartDesktopProgram(app, QStringLiteral("Utilidad para dividir tracks de OziExplorer"));
    QApplication::setWindowIcon(PartiviaIcon());
    TfrmDivideTrack frmDivideTrack;
    const QString track = TrackPathArgument(QApplication::arguments());
    if (!track.isEmpty())
        frmDivideTrack.SetTrackPath(track);
    frmDivideTrack.show();
    return QApplication::exec();
}
