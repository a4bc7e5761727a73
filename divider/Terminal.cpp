// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/Terminal.h"

#include "divider/TrackDivision.h"
#include "divider/TrackReduction.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

// A number of points given after `option`, as the run takes it; empty when
// it is not a whole number from `fewest` to `most`, with the reason.
QString ReadPoints(const QString& given, qint64 fewest, qint64 most, const QString& option, QString* problem)
{
    // Seven digits leave room for 1000000 and cannot overflow toLongLong. A sign, a decimal point
    // or a thousands separator does not match.
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,7}$"));
    // Text that does not match becomes 0, which the range check below then refuses; this holds as
    // long as `fewest` is above 0.
    const qint64 points = whole.match(given).hasMatch() ? given.toLongLong() : 0;
    // The number is written afresh, so "0050" comes back as "50". The choice built from it can
    // then be split at its blank and compared with "0".
    if (points >= fewest && points <= most)
        return QString::number(points);
    *problem = QStringLiteral("«%1» no es un número de puntos válido para %2: ha de ser un número "
                              "entero de %3 a %4.")
                   .arg(given, option, QString::number(fewest), QString::number(most));
    return QString();
}

}  // namespace

// Only describes the program: the functions set here run later, when the command line is read and
// its tracks are done. ReadChoices, Run and Results share one text form of the choice: "50" for
// parts of 50 points, "0 1000" for a reduction to 1000, and "50 1000" for that reduction cut into
// parts of 50. A change of that form has to be made in all three.
TerminalProgram PartiviaTerminal()
{
    TerminalProgram program;
    program.Name = QStringLiteral("Partivia");
    program.Title = QStringLiteral("Utilidad para dividir tracks de OziExplorer");
    program.Summary =
        QStringLiteral("divide un track de OziExplorer, GPX, KML, FIT o TCX en partes de tantos "
                       "puntos como admita un GPS, o lo reduce a menos puntos");
    BatchProgram& batch = program.Batch;
    batch.ChoiceOption = QStringLiteral("--puntos");
    // The limits in these texts are written by hand, so they have to follow the constants that
    // ReadPoints is given.
    batch.Help = {
        QStringLiteral("{--puntos N | --reducir N [--puntos M]} [--carpeta CARPETA] [--] TRACK..."),
        QStringLiteral("Con --puntos no abre ninguna ventana: divide cada TRACK en partes de N\n"
                       "puntos («1 - <nombre>», «2 - <nombre>»...), uno tras otro en el orden dado,\n"
                       "y dice en una línea qué partes ha escrito; un track que falla no detiene a\n"
                       "los demás. Como en la ventana, una parte sustituye al fichero del mismo\n"
                       "nombre que ya existiera. Un fichero con nombre de parte de otro TRACK de la\n"
                       "orden (de una división anterior) se pasa por alto, y esa división lo\n"
                       "sustituye; ningún otro TRACK de la orden se sustituye nunca.\n"
                       "\n"
                       "Con --reducir deja cada TRACK en N puntos como mucho, los que mejor siguen\n"
                       "su forma (cada segmento conserva su primer y su último punto), y lo escribe\n"
                       "entero como «<nombre> (N puntos)», .plt para un .plt y .gpx para los\n"
                       "demás; la línea dice cuántos puntos tenía y tiene, y a cuántos metros del\n"
                       "original queda como mucho. Un track de N puntos o menos se copia sin\n"
                       "cambios. Con --puntos M además, el track reducido no se escribe: se divide\n"
                       "en partes de M puntos, con los nombres de siempre. Las distancias medidas\n"
                       "sobre un track reducido son más cortas (se recortan las curvas): Hitovia\n"
                       "ha de usarse con el original.\n"),
        QStringLiteral("  --puntos N          N puntos en cada parte: un número entero de 2 a 1000000\n"
                       "  --reducir N         reduce cada track a N puntos: un número entero de 2 a\n"
                       "                      1000000\n"
                       "  --carpeta CARPETA   escribe en CARPETA, que ha de existir, en vez de junto\n"
                       "                      a cada track\n"),
        QStringLiteral("Estado de salida: 0 si se han hecho todos los tracks (o se han pasado por\n"
                       "alto); 1 si alguno ha fallado o no se ha podido escribir lo que dice la orden;\n"
                       "2 si la orden está mal escrita; 128 + N si la detiene la señal N.\n"),
    };
    batch.ReadChoice = [](const QString& given, QString* problem) {
        return ReadPoints(given, MinimumPointsPerPart, MaximumPointsPerPart, QStringLiteral("--puntos"), problem);
    };
    // With --reducir the choice is the points a part ("0" for none), a
    // blank, and the points of the reduced track.
    batch.SecondOption = QStringLiteral("--reducir");
    // The capture copies ReadChoice as it is now, so ReadChoice has to be set before this line.
    // Capturing `batch` by reference would leave it pointing at a local of this function.
    batch.ReadChoices = [read = batch.ReadChoice](const CommandLine& line, QString* problem) {
        const QString per = line.ChoiceGiven ? read(line.Choice, problem) : QStringLiteral("0");
        // An empty `per` is a refusal whose reason is already in `problem`; returning here keeps
        // --reducir from overwriting it.
        if (per.isEmpty() || !line.SecondGiven)
            return per;
        const QString reduced = ReadPoints(line.Second, MinimumReducedPoints, MaximumReducedPoints,
                                           QStringLiteral("--reducir"), problem);
        return reduced.isEmpty() ? QString() : per + u' ' + reduced;
    };
    // A division saves its own parts in groups, and reports once they are.
    // The folders' part names are listed once for the whole command.
    batch.Run = [listed = std::make_shared<FolderParts>()](const QString& track, const QString& choice,
                                                          RunQuestions& questions, const QString& folder,
                                                          FileBatch&) {
        // A division's choice is digits alone, so the blank is enough to tell a reduction.
        if (choice.contains(u' ')) {
            // "0" has to become an empty text for RunTrackReduction, which divides whenever the
            // text is not empty: DivideTrack would refuse 0 points a part.
            const QString per = choice.section(u' ', 0, 0);
            return RunTrackReduction(track, choice.section(u' ', 1, 1).toLongLong(),
                                     per == u"0" ? QString() : per, questions, folder);
        }
        // Copies of this function share one FolderParts through the pointer. It has no lock, so
        // runs that use it must not overlap.
        RunOutcome outcome = RunTrackDivision(track, choice, questions, folder, listed.get());
        // A track without points makes no part: at the command line that is
        // a track not done, whatever its format.
        if (outcome.Succeeded() && outcome.Count == 0)
            return NotATrackOutcome(QStringLiteral("El fichero indicado no es un track correcto: no tiene puntos."));
        return outcome;
    };
    // A reduced track alone is its one result; otherwise parts are.
    batch.Results = [](const QString& track, const QString& choice) {
        ResultNames names;
        const bool gpx = IsAnsweredInGpx(track);
        // Without a blank, section gives the whole choice, so "50" and "50 1000" both go on to the
        // part names; only a reduction that is not divided starts with "0".
        if (choice.section(u' ', 0, 0) == u"0") {
            // The name carries the points asked for, not those kept: "ruta.plt" reduced to 1000
            // gives "ruta (1000 puntos).plt", even if fewer stay.
            names.Name = QFileInfo(ReducedFilePath(track, choice.section(u' ', 1, 1).toLongLong(), gpx)).fileName();
            names.Is = QStringLiteral("es el track reducido de");
            return names;
        }
        // Part 1 has a number of one digit, so dropping one character from "1 - ruta.plt" leaves "
        // - ruta.plt", the ending that every part of this track shares.
        names.Name = QFileInfo(gpx ? GpxPartFilePath(track, 1) : PartFilePath(track, 1)).fileName().mid(1);
        names.Numbered = true;
        names.Is = QStringLiteral("es una parte de");
        return names;
    };
    batch.DoneLine = [](const RunOutcome& outcome) {
        // A reduction says what it did first; alone, it wrote one track.
        if (!outcome.Summary.isEmpty() && outcome.Count == 0)
            return QStringLiteral("%1, '%2'.").arg(outcome.Summary, outcome.Written.value(0));
        // For a track reduced and then divided, the line reads "de 5.000 a 1.000 puntos, a lo sumo
        // a 4 m del original; 20 partes, de...".
        const QString before = outcome.Summary.isEmpty() ? QString() : outcome.Summary + QStringLiteral("; ");
        if (outcome.Count == 1)
            return before + QStringLiteral("1 parte, '%1'.").arg(outcome.Written.value(0));
        // Both names go in with a single arg call, so a "%3" inside the first name is not taken
        // for a place to fill.
        return before + QStringLiteral("%1 partes, de '%2' a '%3'.")
                            .arg(outcome.Count)
                            .arg(outcome.Written.value(0), outcome.Written.value(outcome.Written.size() - 1));
    };
    return program;
}
