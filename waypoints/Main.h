// SPDX-License-Identifier: GPL-3.0-or-later
// Hitovia's window: the track, the spacing between waypoints, and the button
// that writes the waypoint file.
#pragma once

#include "desktop/TrackWindow.h"
#include "flat/TFlatComboBoxUnit.h"

class TfrmGenerateWPT : public TrackWindow {
    Q_OBJECT

public:
    explicit TfrmGenerateWPT(QWidget* parent = nullptr);

    TFlatButton* const btnGenerate;
    QLabel* Label4 = nullptr;
    TFlatComboBox* lbKm = nullptr;
    QLabel* Label1 = nullptr;

protected:
    void RunClick() override { btnGenerateClick(); }

private:
    void FormCreate();
    void btnGenerateClick();
};

// Hitovia whole: at a terminal, and its window.
TrackProgram HitoviaProgram();
