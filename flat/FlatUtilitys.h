// SPDX-License-Identifier: GPL-3.0-or-later
// Types and drawing routines shared by the flat controls.
#pragma once

#include "common/Global.h"
#include "flat/HSLUtils.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// --- colours ------------------------------------------------------------------
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clHighlight = 0x8000000D;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clBtnShadow = 0x80000010;
constexpr TColor clBtnHighlight = 0x80000014;

// Resolves a system colour to its current RGB value through the widget's
// palette (the application's palette when there is no widget); an RGB value
// passes unchanged.
TColor ColorToRGB(TColor color, const QWidget* widget = nullptr);
QColor ToQColor(TColor color, const QWidget* widget = nullptr);
TColor FromQColor(const QColor& color);

// Flat controls that carry a colour of their own (the panel's Color, for
// instance) implement this so that their children can inherit it.
class FlatColorSource {
public:
    virtual ~FlatColorSource() = default;
    virtual TColor FlatColor() const = 0;
};

// The colour a control inherits from its parent: a flat parent's own colour,
// otherwise the parent's window colour from its palette (the windows use the
// button-face colour). clBtnFace when there is no parent.
TColor ParentColorOf(const QWidget* control);

// The notice that a widget's colour changed, sent to each of its children
// (and on to theirs) so that controls following their parent's colour can
// take it on. Controls that inherit colours handle this event type and accept
// it; a child that leaves it ignored has it passed on to its own children.
QEvent::Type ParentColorChangedEventType();
void NotifyChildrenColorChanged(QWidget* parent);

// --- shared types -------------------------------------------------------------
using TAdvColors = quint8;  // 0..100: percentage for DeriveAdvColor
using TNumGlyphs = quint8;  // 1..4: images side by side in a glyph bitmap
enum TTransparentMode : quint8 { tmAlways, tmNotFocused, tmNone };
enum TButtonLayout : quint8 { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };

// --- drawing ------------------------------------------------------------------
// Rectangles are QRect(left, top, width, height): right and bottom exclusive
// in the sense of left + width and top + height.

TColor DeriveAdvColor(TColor base, TColor own, TAdvColors percent, bool darken,
                      const QWidget* widget = nullptr);
void DrawBevelFrame(QPainter& canvas, const QRect& rect, const QColor& topLeft,
                    const QColor& bottomRight, int width);
void PaintParentBackground(const QWidget* control, QPainter& canvas);
QImage MakeDisabledGlyph(const QImage& glyph, const QColor& maskColor, const QColor& backColor,
                         const QColor& highlightColor, const QColor& shadowColor,
                         bool withHighlight);
QFontMetrics ReadFontMetrics(const QFont& font);
int FontLineHeight(const QFont& font);
// The line height for a character cell of the given height: an eighth more,
// rounded half to even.
int LineHeightForCellHeight(int cellHeight);
quint16 SmallerWord(quint32 a, quint32 b);
bool RectsOverlap(const QRect& a, const QRect& b);

// Where a button's glyph and caption go. The caption is measured as one line
// with "&" accelerators taken out; offset moves both right and down (1 while
// the button is pressed). Margin and spacing of -1 spread the free room.
struct GlyphAndCaptionPlace {
    QPoint GlyphOrigin;
    QRect CaptionRect;
};
GlyphAndCaptionPlace PlaceGlyphAndCaption(const QRect& client, int offset, const QString& caption,
                                          const QFontMetrics& metrics, const QSize& glyphSize,
                                          TNumGlyphs numGlyphs, int margin, int spacing,
                                          TButtonLayout layout);

// --- data entry (the rules themselves live in DataEntryRules.h) ---------------
enum TDataType : quint8 {
    dtNormal, dtUpcase, dtInteger, dtDecimal, dtAlphanumeric, dtCharacter,
    dtDate, dtTime, dtNumericText, dtCurrency, dtBoolean
};
enum TNavigationMember : quint8 { AllowCursor = 1, AllowEnter = 2, AllowAuto = 4 };
using TNavigation = quint8;  // a set of TNavigationMember bits

double FlatStrToNumber(QStringView text);
QString FlatFormatByMask(const TValue& value, QStringView mask,
                         const LocaleSettings& locale = LocaleSettings::System());
