// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/Terminal.h"

#include "divider/TrackDivision.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

TerminalProgram PartiviaTerminal()
{
    TerminalProgram program;
    program.Name = QStringLiteral("Partivia");
    program.Title = QStringLiteral("Utilidad para dividir tracks de OziExplorer");
    program.Summary =
        QStringLiteral("divide un track de OziExplorer, GPX o KML en partes de 250, 500 o 750 "
                       "puntos");
    BatchProgram& batch = program.Batch;
    batch.ChoiceOption = QStringLiteral("--puntos");
    batch.Help = {
        QStringLiteral("--puntos N [--carpeta CARPETA] [--] TRACK..."),
        QStringLiteral("Con --puntos no abre ninguna ventana: divide cada TRACK en partes de N\n"
                       "puntos («1 - <nombre>», «2 - <nombre>»...), uno tras otro en el orden dado,\n"
                       "y dice en una línea qué partes ha escrito; un track que falla no detiene a\n"
                       "los demás. Como en la ventana, una parte sustituye al fichero del mismo\n"
                       "nombre que ya existiera. Un fichero con nombre de parte de otro TRACK de la\n"
                       "orden (de una división anterior) se pasa por alto, y esa división lo\n"
                       "sustituye; ningún otro TRACK de la orden se sustituye nunca.\n"),
        QStringLiteral("  --puntos N          N puntos en cada parte: un número entero de 2 a 1000000\n"
                       "  --carpeta CARPETA   escribe en CARPETA, que ha de existir, en vez de junto\n"
                       "                      a cada track\n"),
        QStringLiteral("Estado de salida: 0 si se han hecho todos los tracks (o se han pasado por\n"
                       "alto); 1 si alguno ha fallado o no se ha podido escribir lo que dice la orden;\n"
                       "2 si la orden está mal escrita; 128 + N si la detiene la señal N.\n"),
    };
    batch.ReadChoice = [](const QString& given, QString* problem) {
        static const QRegularExpression whole(QStringLiteral("^[0-9]{1,7}$"));
        const qint64 points = whole.match(given).hasMatch() ? given.toLongLong() : 0;
        if (points >= MinimumPointsPerPart && points <= MaximumPointsPerPart)
            return QString::number(points);
        *problem = QStringLiteral("«%1» no es un número de puntos válido para --puntos: ha de ser un número "
                                  "entero de %2 a %3.")
                       .arg(given, QString::number(MinimumPointsPerPart), QString::number(MaximumPointsPerPart));
        return QString();
    };
    // A division saves its own parts in groups, and reports once they are.
    // The folders' part names are listed once for the whole command.
    batch.Run = [listed = std::make_shared<FolderParts>()](const QString& track, const QString& choice,
                                                          RunQuestions& questions, const QString& folder,
                                                          FileBatch&) {
        RunOutcome outcome = RunTrackDivision(track, choice, questions, folder, listed.get());
        // A track without points makes no part: at the command line that is
        // a track not done, whatever its format.
        if (outcome.Succeeded() && outcome.Count == 0)
            return NotATrackOutcome(QStringLiteral("El fichero indicado no es un track correcto: no tiene puntos."));
        return outcome;
    };
    batch.Results = [](const QString& track) {
        ResultNames names;
        names.Name = QFileInfo(AnsweredInGpx(track) ? GpxPartFilePath(track, 1) : PartFilePath(track, 1))
                         .fileName()
                         .mid(1);
        names.Numbered = true;
        return names;
    };
    batch.EarlierResult = QStringLiteral("es una parte de");
    batch.DoneLine = [](const RunOutcome& outcome) {
        if (outcome.Count == 1)
            return QStringLiteral("1 parte, '%1'.").arg(outcome.Written.value(0));
        return QStringLiteral("%1 partes, de '%2' a '%3'.")
            .arg(outcome.Count)
            .arg(outcome.Written.value(0), outcome.Written.value(outcome.Written.size() - 1));
    };
    return program;
}
