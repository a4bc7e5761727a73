// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatPanelUnit.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEvent>

namespace {

constexpr TColor DefaultFrameColor = 0x8396A0;
constexpr QRect DefaultBounds(0, 0, 185, 41);
// Children laid out in the panel keep clear of the frame.
constexpr int ChildInset = 1;
constexpr int FrameWidth = 1;

Qt::Alignment HorizontalPlacement(TAlignment alignment)
{
    switch (alignment) {
    case taLeftJustify: return Qt::AlignLeft;
    case taRightJustify: return Qt::AlignRight;
    case taCenter: break;
    }
    return Qt::AlignHCenter;
}

}  // namespace

TFlatPanel::TFlatPanel(QWidget* parent)
    : QWidget(parent), fColorHighLight(DefaultFrameColor), fColorShadow(DefaultFrameColor)
{
    // The panel paints every pixel of itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(ChildInset, ChildInset, ChildInset, ChildInset);
    fColor = ParentColorOf(this);
    setGeometry(DefaultBounds);
}

void TFlatPanel::SetTransparent(bool value)
{
    fTransparent = value;
    update();
}

void TFlatPanel::SetFrameColor(FrameColorIndex index, TColor value)
{
    if (index == HighLightIndex)
        fColorHighLight = value;
    else
        fColorShadow = value;
    update();
}

void TFlatPanel::SetColor(TColor value)
{
    if (value == fColor)
        return;
    fColor = value;
    fParentColor = false;
    update();
    NotifyChildrenColorChanged(this);
}

void TFlatPanel::SetParentColor(bool value)
{
    if (value == fParentColor)
        return;
    fParentColor = value;
    if (fParentColor)
        TakeParentColor();
}

void TFlatPanel::TakeParentColor()
{
    const TColor inherited = ParentColorOf(this);
    if (inherited == fColor)
        return;
    fColor = inherited;
    update();
    NotifyChildrenColorChanged(this);
}

void TFlatPanel::SetCaption(const QString& value)
{
    if (value == fCaption)
        return;
    fCaption = value;
    update();
    // The caption names the panel to screen readers.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

void TFlatPanel::SetAlignment(TAlignment value)
{
    if (value == fAlignment)
        return;
    fAlignment = value;
    update();
}

void TFlatPanel::SetTabStop(bool value)
{
    setFocusPolicy(value ? Qt::TabFocus : Qt::NoFocus);
}

bool TFlatPanel::event(QEvent* e)
{
    if (e->type() == ParentColorChangedEventType()) {
        e->accept();
        if (fParentColor)
            TakeParentColor();
        return true;
    }
    if (e->type() == QEvent::ParentChange && fParentColor)
        TakeParentColor();
    return QWidget::event(e);
}

void TFlatPanel::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
        update();
        break;
    case QEvent::PaletteChange:
        // The parent's window colour may be what this panel shows.
        if (fParentColor)
            TakeParentColor();
        update();
        break;
    default:
        break;
    }
}

void TFlatPanel::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

void TFlatPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    QWidget::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}

void TFlatPanel::paintEvent(QPaintEvent*)
{
    QPainter screen(this);
    Paint(screen);
}

void TFlatPanel::Paint(QPainter& screen)
{
    // 1. The caption goes on one line over the whole client area, frame included.
    const QRect client = rect();
    if (client.isEmpty())
        return;
    const QRect textRect = client;
    const int textFormat = Qt::TextSingleLine | Qt::AlignVCenter | HorizontalPlacement(fAlignment);

    // 2. Everything is composed off screen, on the screen's own pixels, and
    // copied in one step.
    OffscreenImage offscreen(screen, client, devicePixelRatioF());
    QImage& bitmap = offscreen.Image();
    QPainter canvas;
    offscreen.Begin(canvas);

    // 3. Face.
    if (fTransparent) {
        bitmap.fill(ToQColor(fColor, this));  // stands in where the parent has nothing to show
        PaintParentBackground(this, canvas);
    } else
        DevicePixels(canvas).Fill(bitmap.rect(), ToQColor(fColor, this));

    // 4. Frame: the outermost ring of pixels.
    DrawBevelFrame(canvas, client, ToQColor(fColorHighLight, this), ToQColor(fColorShadow, this),
                   FrameWidth);

    // 5. The caption has no background box.
    canvas.setFont(font());
    canvas.setBrush(Qt::NoBrush);

    // 6. Caption, embossed while disabled.
    if (isEnabled()) {
        canvas.setPen(palette().color(foregroundRole()));
        canvas.drawText(textRect, textFormat, fCaption);
    } else {
        canvas.setPen(ToQColor(clBtnHighlight, this));
        canvas.drawText(QRectF(textRect).translated(EmbossOffset(canvas)), textFormat, fCaption);
        canvas.setPen(ToQColor(clBtnShadow, this));
        canvas.drawText(textRect, textFormat, fCaption);
    }
    canvas.end();

    // 7.
    offscreen.CopyToScreen();
}
