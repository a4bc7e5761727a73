// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/Main.h"

#include "desktop/Artwork.h"
#include "desktop/DesktopStartup.h"
#include "desktop/RunBoxes.h"
#include "divider/TrackDivision.h"

#include <QRegularExpression>

namespace {

TrackWindow::Design DividerDesign()
{
    return {
        QStringLiteral("División de Tracks"),
        QStringLiteral("Para que esto funcione hay que indicar dónde está el track que vamos a "
                       "dividir y el número de puntos que queremos que tenga cada track "
                       "resultante. Luego se pica en dividir y puede ser que con suerte se "
                       "divida ¿Está claro?"),
        57,
        8,
        QRect(96, 100, 257, 45),
        TFlatMemo::Variant::Partivia,
        QStringLiteral("&Dividir"),
        DivideGlyph(),
    };
}

// Per-track point limits of common handheld GPS units.
const QStringList PointsPerPart = {QStringLiteral("250"), QStringLiteral("500"),
                                   QStringLiteral("750")};

}  // namespace

TfrmDivideTrack::TfrmDivideTrack(QWidget* parent)
    : TrackWindow(DividerDesign(), parent), btnDivide(RunButton)
{
    lbPuntos = new TFlatComboBox(TFlatComboBox::Variant::Partivia, FlatPanel2);
    lbPuntos->setGeometry(196, 73, 53, 21);
    lbPuntos->SetStyle(csDropDownList);
    lbPuntos->SetItemHeight(13);
    lbPuntos->SetSorted(true);
    Label1 = MakeLabel(QStringLiteral("&Nº de puntos de cada track resultante:"), QPoint(8, 76),
                       lbPuntos);
    SetListControl(lbPuntos);
    FormCreate();
}

void TfrmDivideTrack::FormCreate()
{
    for (const QString& points : PointsPerPart)
        lbPuntos->AddItem(points);
    lbPuntos->SetItemIndex(lbPuntos->ItemCount() - 1);
    setWindowIcon(PartiviaIcon());
}

void TfrmDivideTrack::btnDivideClick()
{
    RunGuarded([this] {
        BoxQuestions questions;
        const RunOutcome outcome = RunTrackDivision(TrackPath(), lbPuntos->Text(), questions);
        ShowRunOutcome(outcome);
        if (outcome.Succeeded())
            FileName->clear();
    });
}

BatchProgram PartiviaBatch()
{
    BatchProgram batch;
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
    return batch;
}
