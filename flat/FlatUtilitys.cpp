// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/FlatUtilitys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QRegion>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cmath>

// --- colours ------------------------------------------------------------------

namespace {

constexpr TColor SystemColorFlag = 0x80000000;

bool IsSystemColor(TColor color)
{
    return (color & 0xFF000000) == SystemColorFlag;
}

// The palette roles that stand for the system colours the controls use.
bool PaletteRoleOf(TColor systemColor, QPalette::ColorRole& role)
{
    switch (systemColor) {
    case clWindow: role = QPalette::Base; return true;
    case clHighlight: role = QPalette::Highlight; return true;
    case clBtnFace: role = QPalette::Button; return true;
    case clBtnShadow: role = QPalette::Dark; return true;
    case clBtnHighlight: role = QPalette::Light; return true;
    default: return false;
    }
}

}  // namespace

TColor ColorToRGB(TColor color, const QWidget* widget)
{
    if (!IsSystemColor(color))
        return color & 0xFFFFFF;
    QPalette::ColorRole role;
    if (!PaletteRoleOf(color, role))
        return clBlack;
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return FromQColor(palette.color(role));
}

QColor ToQColor(TColor color, const QWidget* widget)
{
    const TColor rgb = ColorToRGB(color, widget);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color)
{
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

TColor ParentColorOf(const QWidget* control)
{
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return clBtnFace;
    if (const auto* flat = dynamic_cast<const FlatColorSource*>(parent))
        return flat->FlatColor();
    return FromQColor(parent->palette().color(QPalette::Window));
}

QEvent::Type ParentColorChangedEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void NotifyChildrenColorChanged(QWidget* parent)
{
    if (!parent)
        return;
    const QObjectList children = parent->children();
    for (QObject* object : children) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        // Followers accept the notice and tell their own children when their
        // colour changes; past any other child it goes on to its children,
        // which read their colour through it.
        QEvent notice(ParentColorChangedEventType());
        notice.ignore();
        QCoreApplication::sendEvent(child, &notice);
        if (!notice.isAccepted())
            NotifyChildrenColorChanged(child);
    }
}

// --- advanced colours ---------------------------------------------------------

namespace {
// The lightening limit is on the 240 scale, so light bases come out darker.
constexpr int AdvLightnessLift = 10;
constexpr int AdvLightenLimit = 100;
}  // namespace

TColor DeriveAdvColor(TColor base, TColor own, TAdvColors percent, bool darken,
                      const QWidget* widget)
{
    if (percent == 0)
        return own;
    int h, s, l;
    ColorToHslScaled(ColorToRGB(base, widget), h, s, l);
    l = l + AdvLightnessLift;
    if (!darken)
        l = l + percent > AdvLightenLimit ? AdvLightenLimit : l + percent;
    else
        l = l - percent < 0 ? 0 : l - percent;
    return HslScaledToColor(h, s, l);
}

// --- device pixels --------------------------------------------------------------

int LineWidthAt(qreal ratio)
{
    return std::max(1, qRound(ratio));
}

DevicePixels::DevicePixels(QPainter& painter)
    : fPainter(painter), fToDevice(painter.deviceTransform())
{
    fRatio = fToDevice.m11();
    fLineWidth = LineWidthAt(fRatio);
    // The device transform is the world transform followed by the device's
    // own (its scale and the widget's place on it); drawing under the
    // inverse of the device's own lands on device pixels.
    fDeviceWorld = fToDevice.inverted() * painter.worldTransform();
}

namespace {

// The device pixel boundary nearest to a coordinate, halves up. An
// off-screen image starts on a whole device pixel of the window, so rounding
// the same way on both sides of zero snaps an edge to the same pixel whether
// it is drawn on the window or on the image (rounding halves away from zero
// put an edge half a pixel left of the image's start outside it). The
// tolerance absorbs the noise of the image painter's composed transforms,
// which could otherwise tip an exact half the other way.
int SnapToPixel(qreal device)
{
    constexpr qreal Tolerance = 1.0 / 4096;
    return int(std::floor(device + 0.5 + Tolerance));
}

}  // namespace

QRect DevicePixels::Snap(const QRectF& logical) const
{
    const QRectF mapped = fToDevice.mapRect(logical);
    return QRect(QPoint(SnapToPixel(mapped.left()), SnapToPixel(mapped.top())),
                 QPoint(SnapToPixel(mapped.right()) - 1, SnapToPixel(mapped.bottom()) - 1));
}

void DevicePixels::Fill(const QRect& device, const QColor& colour) const
{
    if (device.isEmpty())
        return;
    const QTransform logical = fPainter.worldTransform();
    fPainter.setWorldTransform(fDeviceWorld);
    fPainter.fillRect(device, colour);
    fPainter.setWorldTransform(logical);
}

void DevicePixels::Outline(const QRect& device, const QColor& colour) const
{
    const int line = fLineWidth;
    Fill(QRect(device.left(), device.top(), device.width(), line) & device, colour);
    Fill(QRect(device.left(), device.bottom() - line + 1, device.width(), line) & device, colour);
    Fill(QRect(device.left(), device.top(), line, device.height()) & device, colour);
    Fill(QRect(device.right() - line + 1, device.top(), line, device.height()) & device, colour);
}

void DevicePixels::Draw(const QPoint& device, const QImage& image) const
{
    const QTransform logical = fPainter.worldTransform();
    fPainter.setWorldTransform(fDeviceWorld);
    // With both rectangles given the image's own ratio plays no part.
    fPainter.drawImage(QRect(device, image.size()), image, image.rect());
    fPainter.setWorldTransform(logical);
}

OffscreenImage::OffscreenImage(QPainter& screen, const QRect& area, qreal ratio)
    : fScreen(screen), fOnScreen(DevicePixels(screen).Snap(area)),
      fImage(fOnScreen.size(), QImage::Format_RGB32)
{
    fImage.setDevicePixelRatio(ratio);
}

void OffscreenImage::Begin(QPainter& canvas)
{
    canvas.begin(&fImage);
    // Where a logical point lands on the screen, less the image's place
    // there: a control placed between device pixels is drawn as it shows.
    const QTransform wanted =
        fScreen.deviceTransform() * QTransform::fromTranslate(-fOnScreen.x(), -fOnScreen.y());
    canvas.setWorldTransform(wanted * canvas.deviceTransform().inverted());
}

void OffscreenImage::CopyToScreen()
{
    DevicePixels(fScreen).Draw(fOnScreen.topLeft(), fImage);
}

QImage ScaleGlyph(const QImage& glyph, const QSize& size)
{
    if (glyph.isNull() || size.isEmpty() || size == glyph.size())
        return glyph;
    const int multiple = std::max((size.width() + glyph.width() - 1) / glyph.width(),
                                  (size.height() + glyph.height() - 1) / glyph.height());
    const QImage blocks =
        glyph.scaled(glyph.size() * multiple, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (blocks.size() == size)
        return blocks;
    // Premultiplied, so that see-through pixels lend no colour to their
    // neighbours while they are averaged.
    return blocks.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// --- frames -------------------------------------------------------------------

void DrawBevelFrame(QPainter& canvas, const QRect& rect, const QColor& topLeft,
                    const QColor& bottomRight, int width)
{
    QPen pen = canvas.pen();
    pen.setWidth(1);
    canvas.setPen(pen);

    // Each ring is one line of the design. The top and left edges stop short
    // of the top-right and bottom-left corners, which the bottom and right
    // edges take.
    const DevicePixels device(canvas);
    const int line = device.LineWidth();
    QRect ring = device.Snap(rect);
    for (int i = 0; i < width && !ring.isEmpty(); ++i) {
        device.Fill(QRect(ring.left(), ring.top(), line, ring.height() - line) & ring, topLeft);
        device.Fill(QRect(ring.left(), ring.top(), ring.width() - line, line) & ring, topLeft);
        device.Fill(QRect(ring.right() - line + 1, ring.top(), line, ring.height()) & ring,
                    bottomRight);
        device.Fill(QRect(ring.left(), ring.bottom() - line + 1, ring.width(), line) & ring,
                    bottomRight);
        ring.adjust(line, line, -line, -line);
    }
    if (width > 0) {
        pen.setColor(bottomRight);
        canvas.setPen(pen);
    }
}

// --- parent background ----------------------------------------------------------

namespace {

// Controls in the middle of copying their parent's picture. A control must
// not be painted into its own background, nor two transparent siblings into
// each other's without end.
QSet<const QWidget*>& ControlsCopyingBackground()
{
    static QSet<const QWidget*> controls;
    return controls;
}

// Siblings that the parent would draw as part of itself: labels and similar
// controls that hold no focus and no children of their own. Controls that
// take the focus or hold children are windows of their own and stay out.
bool IsPaintedByParent(const QWidget* sibling)
{
    if (qobject_cast<const QLabel*>(sibling))
        return true;
    return sibling->focusPolicy() == Qt::NoFocus
        && sibling->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()
        && !dynamic_cast<const FlatColorSource*>(sibling);
}

}  // namespace

void PaintParentBackground(const QWidget* control, QPainter& canvas)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return;
    auto& copying = ControlsCopyingBackground();
    if (copying.contains(control))
        return;
    copying.insert(control);

    canvas.save();
    canvas.translate(-control->pos());
    canvas.setClipRect(parent->rect(), Qt::IntersectClip);

    const QRect under = control->geometry() & parent->rect();
    if (!under.isEmpty()) {
        parent->render(&canvas, under.topLeft(), QRegion(under), QWidget::DrawWindowBackground);
        const QObjectList children = parent->children();
        for (QObject* object : children) {
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling == control || sibling->isWindow() || !sibling->isVisibleTo(parent)
                || copying.contains(sibling) || !IsPaintedByParent(sibling))
                continue;
            const QRect overlap = under & sibling->geometry();
            if (overlap.isEmpty())
                continue;
            sibling->render(&canvas, overlap.topLeft(), QRegion(overlap.translated(-sibling->pos())),
                            QWidget::DrawChildren);
        }
    }

    canvas.restore();
    copying.remove(control);
}

// --- glyphs -------------------------------------------------------------------

QImage MakeDisabledGlyph(const QImage& glyph, const QColor& maskColor, const QColor& backColor,
                         const QColor& highlightColor, const QColor& shadowColor,
                         bool withHighlight)
{
    const int w = glyph.width();
    const int h = glyph.height();
    QImage result(w, h, QImage::Format_RGB32);

    // Two-colour glyphs carry their ink in black, whatever mask colour is asked.
    const bool twoColour = glyph.format() == QImage::Format_Mono
                           || glyph.format() == QImage::Format_MonoLSB;
    const QRgb inkColour = twoColour && maskColor.rgb() != QColor(Qt::white).rgb()
                               ? qRgb(0, 0, 0)
                               : maskColor.rgb();
    const QImage copy = glyph.convertToFormat(QImage::Format_RGB32);
    auto isInk = [&](int x, int y) { return (copy.pixel(x, y) & 0xFFFFFF) == (inkColour & 0xFFFFFF); };

    result.fill(backColor);
    if (withHighlight) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (isInk(x, y) && x + 1 < w && y + 1 < h)
                    result.setPixelColor(x + 1, y + 1, highlightColor);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isInk(x, y))
                result.setPixelColor(x, y, shadowColor);
    return result;
}

QPointF EmbossOffset(QPainter& canvas)
{
    const DevicePixels device(canvas);
    const qreal offset = device.LineWidth() / device.Ratio();
    return QPointF(offset, offset);
}

// --- fonts and small tests ------------------------------------------------------

QFontMetrics ReadFontMetrics(const QFont& font)
{
    return QFontMetrics(font);
}

int LineHeightForCellHeight(int cellHeight)
{
    // cellHeight + cellHeight / 8, halves to even, in integers.
    const int eighths = 9 * cellHeight;
    int result = eighths / 8;
    const int remainder = eighths % 8;
    if (remainder > 4 || (remainder == 4 && (result & 1)))
        ++result;
    return result;
}

int FontLineHeight(const QFont& font)
{
    return LineHeightForCellHeight(ReadFontMetrics(font).height());
}

quint16 SmallerWord(quint32 a, quint32 b)
{
    const quint16 wa = quint16(a & 0xFFFF);
    const quint16 wb = quint16(b & 0xFFFF);
    return wb < wa ? wb : wa;
}

bool RectsOverlap(const QRect& a, const QRect& b)
{
    // Right and bottom are exclusive; a rectangle with no area meets nothing.
    const int left = std::max(a.x(), b.x());
    const int top = std::max(a.y(), b.y());
    const int right = std::min(a.x() + a.width(), b.x() + b.width());
    const int bottom = std::min(a.y() + a.height(), b.y() + b.height());
    return a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0
           && left < right && top < bottom;
}

// --- glyph and caption placement -------------------------------------------------

GlyphAndCaptionPlace PlaceGlyphAndCaption(const QRect& client, int offset, const QString& caption,
                                          const QFontMetrics& metrics, const QSize& glyphSize,
                                          TNumGlyphs numGlyphs, int margin, int spacing,
                                          TButtonLayout layout)
{
    const int cw = client.width();
    const int ch = client.height();

    // 1. Glyph size: one image of the bitmap.
    const bool noGlyph = glyphSize.isEmpty();
    const int gw = noGlyph ? 0 : glyphSize.width() / numGlyphs;
    const int gh = noGlyph ? 0 : glyphSize.height();

    // 2. Caption size, measured as a single line without the "&" marks.
    QRect captionRect(0, 0, 0, 0);
    int tw = 0, th = 0;
    if (!caption.isEmpty()) {
        tw = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption).width();
        th = metrics.height();
        captionRect = QRect(0, 0, tw, th);
    }

    // 3. Centre the axis across the layout.
    int glyphX = 0, glyphY = 0, captionX = 0, captionY = 0;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (horizontal) {
        glyphY = (ch - gh + 1) / 2;
        captionY = (ch - th + 1) / 2;
    } else {
        glyphX = (cw - gw + 1) / 2;
        captionX = (cw - tw + 1) / 2;
    }

    // 4. Nothing to space apart.
    if (tw == 0 || gw == 0)
        spacing = 0;

    // 5. Margin and spacing along the layout axis.
    const int c = horizontal ? cw : ch;
    const int g = horizontal ? gw : gh;
    const int t = horizontal ? tw : th;
    if (margin == -1 && spacing == -1) {
        margin = (c - g - t) / 3;
        spacing = margin;
    } else if (margin == -1) {
        margin = (c - g - spacing - t + 1) / 2;
    } else if (spacing == -1) {
        spacing = (c - margin - g - t) / 2;
    }

    // 6. Positions along the layout axis.
    switch (layout) {
    case blGlyphLeft:
        glyphX = margin;
        captionX = margin + gw + spacing;
        break;
    case blGlyphRight:
        glyphX = cw - margin - gw;
        captionX = glyphX - spacing - tw;
        break;
    case blGlyphTop:
        glyphY = margin;
        captionY = margin + gh + spacing;
        break;
    case blGlyphBottom:
        glyphY = ch - margin - gh;
        captionY = glyphY - spacing - th;
        break;
    }

    // 7. Into client coordinates, pressed offset included.
    GlyphAndCaptionPlace place;
    place.GlyphOrigin = QPoint(client.x() + glyphX + offset, client.y() + glyphY + offset);
    place.CaptionRect = captionRect.translated(client.x() + captionX + offset,
                                               client.y() + captionY + offset);
    return place;
}
