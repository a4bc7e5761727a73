// SPDX-License-Identifier: GPL-3.0-or-later
#include "waypoints/Terminal.h"

#include "waypoints/WaypointGeneration.h"

#include <QFileInfo>
#include <QRegularExpression>

// Describes the terminal command as texts and callbacks, and does no work on a track itself.
// ReadChoice checks the distance given with --cada and turns it into the form Run takes; Run hands
// one track to RunWaypointGeneration; Results tells the file name to expect for a track, and
// DoneLine words the outcome. The callbacks capture nothing, so they stay valid after this
// function returns.
TerminalProgram HitoviaTerminal()
{
    TerminalProgram program;
    program.Name = QStringLiteral("Hitovia");
    program.Title = QStringLiteral("Utilidad para insertar waypoints en un track");
    program.Summary =
        QStringLiteral("escribe un fichero de waypoints, uno cada tantos kilómetros a lo "
                       "largo de un track de OziExplorer, GPX, KML, FIT o TCX");
    BatchProgram& batch = program.Batch;
    batch.ChoiceOption = QStringLiteral("--cada");
    batch.ReplaceOption = true;
    // In order: the usage, what the command does, its options and its exit status. The limits
    // given for --cada are those ReadChoice applies, so the two must change together.
    batch.Help = {
        QStringLiteral("--cada KM [--carpeta CARPETA] [--sobrescribir] [--] TRACK..."),
        QStringLiteral("Con --cada no abre ninguna ventana: escribe el fichero de waypoints de cada\n"
                       "TRACK (.wpt para un .plt, «<nombre> - Waypoints.gpx» para un GPX, un KML,\n"
                       "un KMZ, un FIT o un TCX), uno tras otro en el orden dado, y dice en una\n"
                       "línea qué ha escrito; un track que falla no detiene a los demás. El fichero\n"
                       "de waypoints de otro TRACK de la orden (de una vez anterior) se pasa por\n"
                       "alto; ningún otro TRACK de la orden se sustituye nunca.\n"),
        QStringLiteral("  --cada KM           un waypoint cada KM kilómetros: mayor que 0 y no mayor\n"
                       "                      que 1000, con coma o punto decimal (0,5 o 12.5)\n"
                       "  --carpeta CARPETA   escribe en CARPETA, que ha de existir, en vez de junto\n"
                       "                      a cada track\n"
                       "  --sobrescribir      sustituye un fichero de waypoints que ya exista; sin\n"
                       "                      ella, se deja como está y se avisa\n"),
        QStringLiteral("Estado de salida: 0 si se han hecho todos los tracks (o se han pasado por\n"
                       "alto); 1 si alguno ha fallado o se ha dejado como estaba, o si no se ha podido\n"
                       "escribir lo que dice la orden; 2 si la orden está mal escrita; 128 + N si la\n"
                       "detiene la señal N.\n"),
    };
    // A distance as the list shows one, with "." or "," before the
    // decimals: the run reads it with ".".
    batch.ReadChoice = [](const QString& given, QString* problem) {
        // Digits are required on both sides of the separator, so a sign, an exponent, ",5" and
        // "5," are all refused before any conversion.
        static const QRegularExpression distance(QStringLiteral("^[0-9]{1,4}([.,][0-9]{1,6})?$"));
        QString text = given;
        text.replace(u',', u'.');
        // A text that does not match counts as 0, so the range test below refuses it together with
        // a real "0" or "0,0". "1000,5" matches the pattern but fails the upper limit.
        const double km = distance.match(given).hasMatch() ? text.toDouble() : 0;
        if (km > 0 && km <= 1000)
            return text;
        *problem = QStringLiteral("«%1» no es una distancia válida para --cada: ha de ser un número de "
                                  "kilómetros mayor que 0 y no mayor que 1000, como 0,5, 2 o 12,5.")
                       .arg(given);
        return QString();
    };
    batch.Run = [](const QString& track, const QString& choice, RunQuestions& questions, const QString& folder,
                   FileBatch& saves) {
        return RunWaypointGeneration(track, choice, questions, LocaleSettings::System(), folder, &saves);
    };
    batch.Results = [](const QString& track, const QString&) {
        ResultNames names;
        // Only the file name is kept, as --carpeta may put the file in a folder other than the
        // track's.
        names.Name = QFileInfo(IsAnsweredInGpx(track) ? GpxWaypointFilePath(track) : WaypointFilePath(track)).fileName();
        names.IsResult = &IsWaypointFile;
        names.Is = QStringLiteral("es el fichero de waypoints de");
        return names;
    };
    batch.DoneLine = [](const RunOutcome& outcome) {
        // The count is filled in first and the path last, so a "%1" inside a path is left as it
        // is. The singular text has only %2, which the same last arg fills, since arg replaces the
        // lowest marker present.
        return (outcome.Count == 1 ? QStringLiteral("1 waypoint en '%2'.")
                                   : QStringLiteral("%1 waypoints en '%2'.").arg(outcome.Count))
            .arg(outcome.Written.value(0));
    };
    return program;
}
