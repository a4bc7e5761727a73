// SPDX-License-Identifier: GPL-3.0-or-later
// Colour conversions between RGB and hue/saturation/lightness, as fractions
// and on the integer scale whose top is HslScale.
#pragma once

#include <QtGlobal>

// A colour value $00BBGGRR (red in the lowest byte), or a reference to a
// system colour: top byte $80, system colour index in the lowest byte.
using TColor = quint32;

constexpr int HslScale = 240;

void ColorToHsl(TColor rgb, double& h, double& s, double& l);
void ColorToHslScaled(TColor rgb, int& h, int& s, int& l);
TColor HslToColor(double h, double s, double l);
TColor HslScaledToColor(int h, int s, int l);
