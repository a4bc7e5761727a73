// Hitovia's start-up. The window comes in a later version; until then the
// program says so.
#include "waypoints/WaypointGeneration.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetApplicationTitle(QStringLiteral("Utilidad para insertar waypoints en un track"));
    QTextStream(stdout) << ApplicationTitle() << ": la ventana llegará en una versión posterior." << Qt::endl;
    return 0;
}
