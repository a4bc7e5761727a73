// Hitovia: a waypoint every chosen number of kilometres along a track.
#include "desktop/Artwork.h"
#include "desktop/DesktopStartup.h"
#include "waypoints/Main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartDesktopProgram(app, QStringLiteral("Utilidad para insertar waypoints en un track"));
    QApplication::setWindowIcon(HitoviaIcon());
    TfrmGenerateWPT frmGenerateWPT;
    const QString track = TrackPathArgument(QApplication::arguments());
    if (!track.isEmpty())
        frmGenerateWPT.SetTrackPath(track);
    frmGenerateWPT.show();
    return QApplication::exec();
}
