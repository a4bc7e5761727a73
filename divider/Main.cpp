// SPDX-License-Identifier: GPL-3.0-or-later
#include "divider/Main.h"

#include "desktop/Artwork.h"
#include "desktop/DesktopStartup.h"
#include "desktop/RunBoxes.h"
#include "divider/Terminal.h"
#include "divider/TrackDivision.h"

namespace {

// Builds the window where the user picks a track and a number of points, and runs the division
// from it. The base constructor takes the design and supplies the shared controls; the derived one
// then adds the points list and fills it. The run button reaches the division through RunClick,
// and PartiviaProgram gives start-up a factory for the window.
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
    // The list has to exist by now, because the label takes it as its focus control.
    Label1 = MakeLabel(QStringLiteral("&Nº de puntos de cada track resultante:"), QPoint(8, 76),
                       lbPuntos);
    SetListControl(lbPuntos);
    FormCreate();
}

void TfrmDivideTrack::FormCreate()
{
    for (const QString& points : PointsPerPart)
        lbPuntos->AddItem(points);
    // Three items give index 2, so 750 starts selected; numbers of equal length keep the same
    // order when sorted as text.
    lbPuntos->SetItemIndex(lbPuntos->ItemCount() - 1);
    setWindowIcon(PartiviaIcon());
}

void TfrmDivideTrack::btnDivideClick()
{
    RunGuarded([this] {
        BoxQuestions questions;
        const RunOutcome outcome = RunTrackDivision(TrackPath(), lbPuntos->Text(), questions);
        ShowRunOutcome(outcome);
        // Cleared only after success, so a refused or failed run keeps the path for another try.
        if (outcome.Succeeded())
            FileName->clear();
    });
}

TrackProgram PartiviaProgram()
{
    return {PartiviaTerminal(), PartiviaIcon, [] { return std::make_unique<TfrmDivideTrack>(); }};
}
