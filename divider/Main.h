// SPDX-License-Identifier: GPL-3.0-or-later
// Partivia's window: the track, the number of points per part, and the
// button that writes the parts.
#pragma once

#include "desktop/TrackWindow.h"
#include "flat/TFlatComboBoxUnit.h"

class TfrmDivideTrack : public TrackWindow {
    Q_OBJECT

public:
    explicit TfrmDivideTrack(QWidget* parent = nullptr);

    TFlatButton* const btnDivide;
    QLabel* Label1 = nullptr;
    TFlatComboBox* lbPuntos = nullptr;

protected:
    void RunClick() override { btnDivideClick(); }

private:
    void FormCreate();
    void btnDivideClick();
};

// Points a part that the command line takes: a part of one point is no
// track, and a million is beyond any unit's.
constexpr qint64 MinimumPointsPerPart = 2;
constexpr qint64 MaximumPointsPerPart = 1000000;

// Partivia's tracks from the command line: --puntos N, any whole number of
// points a part from 2 on, not only the window's.
BatchProgram PartiviaBatch();
