// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures both programs carry: the buttons' glyphs and the programs'
// icons, drawn by us and kept as source images in the resources.
#pragma once

#include <QIcon>
#include <QImage>

// 16 x 16 glyphs. The bottom-left pixel is the transparent colour, and the
// black pixels are what a disabled button embosses.
QImage GenerateGlyph();
QImage ExitGlyph();
QImage ChooseTrackGlyph();
// 34 x 17: the enabled image on the left, the disabled one on the right.
QImage DivideGlyph();

// Each program's icon in the sizes a desktop uses.
QIcon HitoviaIcon();
QIcon PartiviaIcon();
