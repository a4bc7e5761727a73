// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/Artwork.h"

#include <QString>

namespace {

// The sizes in which each icon is drawn: desktop/art/make_icons.py writes
// one PNG per size, and the install puts each into the icon theme.
constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon ProgramIcon(const char* program)
{
    QIcon icon;
    for (int size : IconSizes)
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(program)).arg(size),
                     QSize(size, size));
    return icon;
}

}  // namespace

QImage GenerateGlyph() { return QImage(QStringLiteral(":/glyphs/generate.xpm")); }
QImage ExitGlyph() { return QImage(QStringLiteral(":/glyphs/exit.xpm")); }
QImage ChooseTrackGlyph() { return QImage(QStringLiteral(":/glyphs/choose-track.xpm")); }
QImage DivideGlyph() { return QImage(QStringLiteral(":/glyphs/divide.xpm")); }

QIcon HitoviaIcon() { return ProgramIcon("hitovia"); }
QIcon PartiviaIcon() { return ProgramIcon("partivia"); }
