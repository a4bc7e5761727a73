// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/Terminal.h"

#include "divider/TrackDivision.h"

#include <QRegularExpression>

TerminalProgram PartiviaTerminal()
{
    TerminalProgram program;
    program.Name = QStringLiteral("Partivia");
    program.Title = QStringLiteral("Utilidad para dividir tracks de OziExplorer");
    program.Summary =
        QStringLiteral("divide un track de OziExplorer, GPX, KML, FIT o TCX en partes de 250, 500 "
                       "o 750 puntos");
    BatchProgram& batch = program.Batch;
    batch.ChoiceOption = QStringLiteral("--puntos");
    batch.Help = {
        QStringLiteral("--puntos N [--carpeta CARPETA] [--] TRACK..."),
        QStringLiteral("Con --puntos no abre ninguna ventana: divide cada TRACK en partes de N\n"
                       "puntos («1 - <nombre>», «2 - <nombre>»...), uno tras otro en el orden dado,\n"
                       "y dice en una línea qué partes ha escrito; un track que falla no detiene a\n"
                       "los demás. Como en la ventana, una parte sustituye al fichero del mismo\n"
                       "nombre que ya existiera.\n"),
        QStringLiteral("  --puntos N          N puntos en cada parte: un número entero de 2 a 1000000\n"
                       "  --carpeta CARPETA   escribe en CARPETA, que ha de existir, en vez de junto\n"
                       "                      a cada track\n"),
    };
    batch.ReadChoice = [](const QString& given, QString* problem) {
        static const QRegularExpression whole(QStringLiteral("^[0-9]{1,7}$"));
        const qint64 points = whole.match(given).hasMatch() ? given.toLongLong() : 0;
        if (points >= MinimumPointsPerPart && points <= MaximumPointsPerPart)
            return QString::number(points);
        *problem = QStringLiteral("«%1» no es un número de puntos válido para --puntos: ha de ser un número "
                                  "entero de %2 a %3.")
                       .arg(given)
                       .arg(MinimumPointsPerPart)
                       .arg(MaximumPointsPerPart);
        return QString();
    };
    // A division saves its own parts in groups, and reports once they are.
    batch.Run = [](const QString& track, const QString& choice, RunQuestions& questions, const QString& folder,
                   FileBatch&) {
        return RunTrackDivision(track, choice, questions, folder);
    };
    batch.DoneLine = [](const RunOutcome& outcome) {
        if (outcome.Count == 1)
            return QStringLiteral("1 parte, '%1'.").arg(outcome.Written.value(0));
        return QStringLiteral("%1 partes, de '%2' a '%3'.")
            .arg(outcome.Count)
            .arg(outcome.Written.value(0), outcome.Written.value(outcome.Written.size() - 1));
    };
    return program;
}
