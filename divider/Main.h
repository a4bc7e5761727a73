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

// Partivia whole: at a terminal, and its window.
TrackProgram PartiviaProgram();
