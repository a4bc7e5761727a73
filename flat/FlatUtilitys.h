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
#include <QTransform>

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

// --- device pixels --------------------------------------------------------------
// The controls are placed in logical pixels and drawn on the screen's own
// pixels: on a screen scaled by a device pixel ratio other than 1, text is
// drawn by the font engine at the size it is shown, a one-pixel line of the
// design is a solid line LineWidthAt(ratio) device pixels thick, and glyphs
// stay pixel art. At ratio 1 all of this is the plain one-pixel drawing.

// The thickness of a one-pixel line: the ratio rounded, at least 1. So 1.25
// draws lines of 1 device pixel, and 1.5, 1.75 and 2 lines of 2.
int LineWidthAt(qreal ratio);

// Drawing on whole device pixels through a painter that works in logical
// pixels. A rectangle is snapped to the device pixels it covers, each edge to
// the nearest pixel boundary, which is where Qt puts a widget's edges on a
// scaled screen; frames lie inside their snapped rectangle, so the outer
// edge of a control's frame is the control's own edge.
class DevicePixels {
public:
    explicit DevicePixels(QPainter& painter);

    // The painter's scale from logical to device pixels.
    qreal Ratio() const { return fRatio; }
    int LineWidth() const { return fLineWidth; }

    QRect Snap(const QRectF& logical) const;
    void Fill(const QRect& device, const QColor& colour) const;
    // A frame LineWidth() device pixels thick just inside the rectangle.
    void Outline(const QRect& device, const QColor& colour) const;
    // Copies the image's pixels one to one, its top-left pixel at `device`.
    void Draw(const QPoint& device, const QImage& image) const;

private:
    QPainter& fPainter;
    QTransform fToDevice;
    QTransform fDeviceWorld;  // the world transform that draws in device pixels
    qreal fRatio;
    int fLineWidth;
};

// An off-screen image to compose a control's client area in one piece and
// copy it to the screen in one step: it holds the device pixels that the
// area covers on the screen painter's device, carries the control's device
// pixel ratio, and Begin() sets a painter on it up so that logical
// coordinates land on the image as they land on the screen.
class OffscreenImage {
public:
    OffscreenImage(QPainter& screen, const QRect& area, qreal ratio);
    QImage& Image() { return fImage; }
    void Begin(QPainter& canvas);
    void CopyToScreen();

private:
    QPainter& fScreen;
    QRect fOnScreen;  // device pixels of the screen painter's device
    QImage fImage;
};

// A glyph enlarged for its place on the screen, `size` device pixels, pixel
// art kept: when size is a whole multiple of the glyph's size every pixel
// becomes a block, without smoothing; otherwise the glyph is enlarged by
// blocks to the next whole multiple and reduced smoothly to size. Alpha is
// kept, so see-through pixels stay see-through.
QImage ScaleGlyph(const QImage& glyph, const QSize& size);

// --- drawing ------------------------------------------------------------------
// Rectangles are QRect(left, top, width, height): right and bottom exclusive
// in the sense of left + width and top + height.

TColor DeriveAdvColor(TColor base, TColor own, TAdvColors percent, bool darken,
                      const QWidget* widget = nullptr);
// A 3-D frame of `width` nested rings, the outermost on the rectangle's edge;
// each ring is a one-pixel line of the design (LineWidthAt the painter's
// ratio device pixels thick).
void DrawBevelFrame(QPainter& canvas, const QRect& rect, const QColor& topLeft,
                    const QColor& bottomRight, int width);
void PaintParentBackground(const QWidget* control, QPainter& canvas);
QImage MakeDisabledGlyph(const QImage& glyph, const QColor& maskColor, const QColor& backColor,
                         const QColor& highlightColor, const QColor& shadowColor,
                         bool withHighlight);
// How far right and down the light copy of embossed (disabled) text lies
// under the dark one: one line of the design, in the painter's logical pixels.
QPointF EmbossOffset(QPainter& canvas);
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
