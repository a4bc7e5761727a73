// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatMemoUnit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

TFlatMemo::TFlatMemo(Variant variant, QWidget* parent)
    : QPlainTextEdit(parent), fVariant(variant)
{
    // A plain frame of our width reserves the margin, keeping the text and
    // the scroll bars inside it; what it shows is painted by PaintMemoFrame.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(FrameWidth);
    setMidLineWidth(0);
    setTabChangesFocus(true);
    SetScrollBars(ssNone);
    resize(DefaultWidth, DefaultHeight);

    OnKeyPress = MakeFilterKeyPress(*this);
    OnEnter = MakeFormatOnEnter(*this);
    OnExit = MakeFormatOnExit(*this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });

    // Created inside a parent: take on its colour as when placed into one.
    ApplyParentColorRule();
}

// --- colour properties -----------------------------------------------------------

void TFlatMemo::SetColorFocused(TColor color)
{
    fColorFocused = color;
    RepaintFrame();
}

void TFlatMemo::SetColorBorder(TColor color)
{
    fColorBorder = color;
    RepaintFrame();
}

void TFlatMemo::SetColorFlat(TColor color)
{
    fColorFlat = color;
    fParentColor = false;
    RepaintFrame();
}

void TFlatMemo::SetParentColor(bool value)
{
    if (value == fParentColor)
        return;
    fParentColor = value;
    if (!value)
        return;
    if (parentWidget())
        fColorFlat = ParentColorOf(this);
    RepaintFrame();
}

void TFlatMemo::SetAdvColorFocused(TAdvColors percent)
{
    fAdvColorFocused = percent;
    if (!fUseAdvColors)
        return;
    UpdateMemoAdvColors();
    RepaintFrame();
}

void TFlatMemo::SetAdvColorBorder(TAdvColors percent)
{
    fAdvColorBorder = percent;
    if (!fUseAdvColors)
        return;
    UpdateMemoAdvColors();
    RepaintFrame();
}

void TFlatMemo::SetUseAdvColors(bool value)
{
    if (value == fUseAdvColors)
        return;
    fUseAdvColors = value;
    SetParentColor(value);
    UpdateMemoAdvColors();
    RepaintFrame();
}

void TFlatMemo::UpdateMemoAdvColors()
{
    if (!fUseAdvColors)
        return;
    fColorFocused = DeriveAdvColor(fColorFlat, fColorFocused, fAdvColorFocused, false);
    fColorBorder = DeriveAdvColor(fColorFlat, fColorBorder, fAdvColorBorder, true);
}

// Runs when the memo is placed into a parent, when the parent's colour
// changes and when the system colours change.
void TFlatMemo::ApplyParentColorRule()
{
    if ((fUseAdvColors || fParentColor) && parentWidget())
        fColorFlat = ParentColorOf(this);
    UpdateMemoAdvColors();  // only while the advanced colours are on
    RepaintFrame();
}

// --- appearance ----------------------------------------------------------------

bool TFlatMemo::IsHot() const
{
    if (hasFocus())
        return true;
    // While another flat memo holds the focus, pointing at this one does
    // not light it up; any other focused control does not prevent it.
    return fMouseInControl && !qobject_cast<const TFlatMemo*>(QApplication::focusWidget());
}

TColor TFlatMemo::FaceColor() const
{
    return IsHot() ? fColorFocused : fColorFlat;
}

void TFlatMemo::SetScrollBars(TScrollStyle style)
{
    fScrollBars = style;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    const bool vertical = style == ssVertical || style == ssBoth;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    RepaintFrame();
}

// The text background follows the face colour, then the frame is painted
// again with the state as it is now.
void TFlatMemo::RepaintFrame()
{
    // System colours resolve through the application's palette: the memo's
    // own palette carries the face colour and would answer with it.
    const QColor face = ToQColor(FaceColor());
    QPalette pal = palette();
    bool differs = false;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        differs = differs || pal.color(group, QPalette::Base) != face;
    if (differs) {
        pal.setColor(QPalette::Base, face);
        setPalette(pal);
    }
    update();
}

// Paints the outer 3 pixels: a 1-pixel border line and two 1-pixel rings in
// the face colour, and with both scroll bars the square between them. On a
// scaled screen the border stays one line of the design and the face fills
// the rest of the frame, up to where the text area begins.
void TFlatMemo::PaintMemoFrame()
{
    QPainter canvas(this);
    const DevicePixels device(canvas);
    const QRect outer = device.Snap(rect());
    const QRect inner =
        device.Snap(rect().adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth));
    const QColor face = ToQColor(FaceColor());

    for (const QRect& band : QRegion(outer).subtracted(inner))
        device.Fill(band, face);
    device.Outline(outer, ToQColor(fColorBorder));

    if (fScrollBars == ssBoth) {
        // The scroll bars lie inside the frame along the text area's right
        // and bottom edges; the square they leave free takes the face.
        const QRect text = viewport()->geometry();
        device.Fill(device.Snap(QRect(QPoint(text.right() + 1, text.bottom() + 1),
                                      QPoint(width() - FrameWidth - 1, height() - FrameWidth - 1))),
                    face);
    }
}

// --- events ------------------------------------------------------------------------

bool TFlatMemo::event(QEvent* e)
{
    if (e->type() == ParentColorChangedEventType()) {
        ApplyParentColorRule();
        return true;
    }
    const bool result = QPlainTextEdit::event(e);
    switch (e->type()) {
    case QEvent::Paint:
        PaintMemoFrame();
        break;
    case QEvent::ParentChange:
    case QEvent::ApplicationPaletteChange:
        ApplyParentColorRule();
        break;
    default:
        break;
    }
    return result;
}

void TFlatMemo::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        RepaintFrame();
}

void TFlatMemo::enterEvent(QEnterEvent* e)
{
    QPlainTextEdit::enterEvent(e);
    if (!QApplication::activeWindow())
        return;
    fMouseInControl = true;
    RepaintFrame();
}

void TFlatMemo::leaveEvent(QEvent* e)
{
    QPlainTextEdit::leaveEvent(e);
    fMouseInControl = false;
    RepaintFrame();
}

void TFlatMemo::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    // The window coming back to the front returns the focus without the
    // memo ever having been left.
    if (!fEntered) {
        fEntered = true;
        if (OnEnter)
            OnEnter(this);
    }
    RepaintFrame();
}

void TFlatMemo::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    // Another window or a popup menu taking the focus does not leave the
    // memo: it is still the window's focused control.
    const bool leaves = e->reason() != Qt::ActiveWindowFocusReason
                        && e->reason() != Qt::PopupFocusReason;
    if (leaves && fEntered) {
        fEntered = false;
        if (OnExit)
            OnExit(this);
    }
    RepaintFrame();
}

void TFlatMemo::keyPressEvent(QKeyEvent* e)
{
    DataEntryKeyPress(*this, e);
}

// Characters composed by an input method are typed characters too.
void TFlatMemo::inputMethodEvent(QInputMethodEvent* e)
{
    if (e->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(e);
        return;
    }
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(FilterCommittedText(*this, e->commitString()),
                             e->replacementStart(), e->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    e->setAccepted(filtered.isAccepted());
}

// --- data-entry host ---------------------------------------------------------------

QString TFlatMemo::EntryText() const
{
    return toPlainText();
}

void TFlatMemo::SetEntryText(const QString& text)
{
    setPlainText(text);
}

bool TFlatMemo::EntrySelectsAllOnEnter() const
{
    return fVariant == Variant::Hitovia && fAutoSelect;
}

void TFlatMemo::SelectAllEntryText()
{
    selectAll();
}

void TFlatMemo::RaiseKeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TFlatMemo::DefaultKeyDown(QKeyEvent* event)
{
    QPlainTextEdit::keyPressEvent(event);
}
