// SPDX-License-Identifier: GPL-3.0-or-later
#include "waypoints/Main.h"

#include "desktop/Artwork.h"
#include "desktop/DesktopStartup.h"
#include "desktop/RunBoxes.h"
#include "waypoints/Terminal.h"
#include "waypoints/WaypointGeneration.h"

#include <QApplication>

namespace {

// Builds the waypoint window on top of TrackWindow: the design gives the base its texts and
// layout, the constructor adds the spacing list with its labels, and FormCreate fills the list. A
// run enters through RunClick, which calls btnGenerateClick; that passes the track's path and the
// list's text to RunWaypointGeneration and shows the outcome. HitoviaProgram joins this window to
// the terminal side.
TrackWindow::Design GeneratorDesign()
{
    return {
        QStringLiteral("Generación de Waypoints"),
        QStringLiteral("Para que esto funcione hay que indicar dónde está el track y cada cuantos "
                       "kilómetros queremos que inserte un waypoint. Generará un fichero de "
                       "Waypoints con el mismo nombre y en el mismo lugar en que se encuentra el "
                       "Track. ¿Está claro?"),
        61,
        12,
        QRect(100, 100, 253, 45),
        TFlatMemo::Variant::Hitovia,
        QStringLiteral("&Generar"),
        GenerateGlyph(),
    };
}

// The chosen text goes to the run as it stands, so decimals are written with ".", whatever the
// locale.
const QStringList SpacingsKm = {
    QStringLiteral("0.5"), QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
    QStringLiteral("4"),   QStringLiteral("5"),  QStringLiteral("10"), QStringLiteral("15"),
    QStringLiteral("20"),  QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("75"),
    QStringLiteral("100"),
};
// Counts from 0 in SpacingsKm, so an entry inserted before "1" would change the default.
constexpr int DefaultSpacingIndex = 1;  // 1 km

}  // namespace

TfrmGenerateWPT::TfrmGenerateWPT(QWidget* parent)
    : TrackWindow(GeneratorDesign(), parent), btnGenerate(RunButton)
{
    // Made before the labels, SetListControl and FormCreate, which all use the pointer.
    lbKm = new TFlatComboBox(TFlatComboBox::Variant::Hitovia, FlatPanel2);
    lbKm->setGeometry(144, 73, 53, 21);
    lbKm->SetStyle(csDropDownList);
    lbKm->SetItemHeight(13);
    Label4 = MakeLabel(QStringLiteral("&Insertar un Waypoint cada"), QPoint(12, 76), lbKm);
    Label1 = MakeLabel(QStringLiteral("Kilómetros"), QPoint(200, 76), lbKm);
    SetListControl(lbKm);
    FormCreate();
}

void TfrmGenerateWPT::FormCreate()
{
    for (const QString& spacing : SpacingsKm)
        lbKm->AddItem(spacing);
    // Comes after the loop because index 1 needs the items to be there.
    lbKm->SetItemIndex(DefaultSpacingIndex);
    setWindowIcon(QApplication::windowIcon());
}

void TfrmGenerateWPT::btnGenerateClick()
{
    RunGuarded([this] {
        BoxQuestions questions;
        ShowRunOutcome(RunWaypointGeneration(TrackPath(), lbKm->Text(), questions));
    });
}

TrackProgram HitoviaProgram()
{
    return {HitoviaTerminal(), HitoviaIcon, [] { return std::make_unique<TfrmGenerateWPT>(); }};
}
