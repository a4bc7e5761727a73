// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatComboBoxUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>

#include <algorithm>

namespace {

// Rectangles are thought of as left, top, right, bottom with the right
// column and bottom row outside, which is how the layout below reads best.
QRect Ltrb(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The arrow: rows of 5, 3 and 1 pixels centred on column origin.x + 6,
// pointing down (widest row on top) or up (widest row at the bottom). On a
// scaled screen its pixels are blocks one line of the design wide, and the
// arrow stays centred where it is in logical pixels.
void PaintArrow(const DevicePixels& device, QPoint origin, bool pointsUp, const QColor& colour,
                int blocksRightAndDown = 0)
{
    constexpr int Width = 5, Height = 3;
    const int block = device.LineWidth();
    const QRect place = device.Snap(QRect(origin.x() + 4, origin.y(), Width, Height));
    const QPoint topLeft = place.topLeft()
                           + QPoint((place.width() - Width * block) / 2,
                                    (place.height() - Height * block) / 2)
                           + QPoint(blocksRightAndDown * block, blocksRightAndDown * block);
    for (int i = 0; i < Height; ++i) {
        const int row = pointsUp ? Height - 1 - i : i;
        device.Fill(QRect(topLeft.x() + i * block, topLeft.y() + row * block,
                          (Width - 2 * i) * block, block),
                    colour);
    }
}

// The thickness of the outline plus the two inner rings.
constexpr int FrameThickness = 3;
// Gap between the text field's left edge and the item text.
constexpr int TextIndent = 2;

// Partivia's combo box has no data-entry rules: no data type, no navigation.
const DataEntryProperties& NoDataEntry()
{
    static const DataEntryProperties none = [] {
        DataEntryProperties p;
        p.Navigation = 0;
        return p;
    }();
    return none;
}

// Focus changes that leave the window's focused control as it was: another
// window taking the focus, or a popup (the control's own list) opening.
bool KeepsActiveControl(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

// --- construction -----------------------------------------------------------------

TFlatComboBox::TFlatComboBox(Variant variant, QWidget* parent)
    : QComboBox(parent),
      fVariant(variant),
      SystemButtonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this))
{
    // Every pixel is covered by the paint cycle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMaxVisibleItems(DefaultDropDownCount);
    fListBrush = QBrush(ToQColor(fColor, this), Qt::SolidPattern);

    // The list opens and closes in a popup window of its own; watching it
    // catches every way it can close, not only hidePopup().
    fListPopup = view()->window();
    fListPopup->installEventFilter(this);

    connect(this, &QComboBox::activated, this, [this] {
        if (OnClick)
            OnClick(this);
        if (OnChange)
            OnChange(this);
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (IsListStyle())
            InvalidateSelectionBand();
    });

    SetStyle(csDropDown);

    if (fVariant == Variant::Hitovia) {
        OnEnter = MakeFormatOnEnter(*this);
        OnExit = MakeFormatOnExit(*this);
        OnKeyPress = MakeFilterKeyPress(*this);
    }
}

void TFlatComboBox::SetStyle(TComboBoxStyle style)
{
    fStyle = style;
    const bool editable = style == csDropDown || style == csSimple;
    if (editable != isEditable()) {
        setEditable(editable);
        if (QLineEdit* edit = lineEdit()) {
            connect(edit, &QLineEdit::textEdited, this, [this] {
                if (OnChange)
                    OnChange(this);
            });
            ApplyListColours();
            ResizeEditField();
        }
    }
    update();
}

// --- colours ----------------------------------------------------------------------

void TFlatComboBox::SetColorArrow(TColor color)
{
    fColorArrow = color;
    update();
}

void TFlatComboBox::SetColorArrowBackground(TColor color)
{
    fColorArrowBackground = color;
    update();
}

void TFlatComboBox::SetColorBorder(TColor color)
{
    fColorBorder = color;
    update();
}

void TFlatComboBox::SetColorFlat(TColor color)
{
    fColorFlat = color;
    update();
}

void TFlatComboBox::SetColorFocused(TColor color)
{
    fColorFocused = color;
    update();
}

void TFlatComboBox::SetAdvColorBorder(TAdvColors percent)
{
    fAdvColorBorder = percent;
    UpdateComboAdvColors();
    update();
}

void TFlatComboBox::SetAdvColorArrowBackground(TAdvColors percent)
{
    fAdvColorArrowBackground = percent;
    UpdateComboAdvColors();
    update();
}

void TFlatComboBox::SetAdvColorFocused(TAdvColors percent)
{
    fAdvColorFocused = percent;
    UpdateComboAdvColors();
    update();
}

void TFlatComboBox::SetUseAdvColors(bool value)
{
    if (value == fUseAdvColors)
        return;
    fUseAdvColors = value;
    UpdateComboAdvColors();
    update();
}

// The focused colour is a lighter shade of the flat one; the border and the
// arrow background are darker shades of whatever the parent shows around the
// control. Switching the derivation off keeps the derived values.
void TFlatComboBox::UpdateComboAdvColors()
{
    if (!fUseAdvColors)
        return;
    fColorFocused = DeriveAdvColor(fColorFlat, fColorFocused, fAdvColorFocused, false, this);
    if (const QWidget* parent = parentWidget()) {
        const TColor parentColor = ParentColorOf(this);
        fColorBorder = DeriveAdvColor(parentColor, fColorBorder, fAdvColorBorder, true, parent);
        fColorArrowBackground = DeriveAdvColor(parentColor, fColorArrowBackground,
                                               fAdvColorArrowBackground, true, parent);
    }
}

TColor TFlatComboBox::LookColor() const
{
    // Highlighted while typing into the edit field, or while the mouse is over
    // a control that does not hold the keyboard focus; a focused drop-down
    // list shows its focus with the selection band instead.
    const bool highlighted = EditFieldHasFocus() || (MouseInside && !IsActiveControl());
    return highlighted ? fColorFocused : fColorFlat;
}

void TFlatComboBox::SetColor(TColor color)
{
    if (color == fColor)
        return;
    fColor = color;
    ApplyListColours();
    update();
}

// The open list and the edit field show the control's background colour,
// with the text in the control's own text colour.
void TFlatComboBox::ApplyListColours()
{
    fListBrush.setColor(ToQColor(fColor, this));
    const QColor text = palette().color(QPalette::Text);

    QPalette listPalette = view()->palette();
    listPalette.setBrush(QPalette::Base, fListBrush);
    listPalette.setColor(QPalette::Text, text);
    view()->setPalette(listPalette);

    if (QLineEdit* edit = lineEdit()) {
        QPalette editPalette = edit->palette();
        editPalette.setBrush(QPalette::Base, fListBrush);
        editPalette.setColor(QPalette::Text, text);
        edit->setPalette(editPalette);
    }
}

// --- items ------------------------------------------------------------------------

namespace {

bool ItemTextLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

int TFlatComboBox::AddItem(const QString& text)
{
    int index = count();
    if (fSorted) {
        index = 0;
        while (index < count() && !ItemTextLess(text, itemText(index)))
            ++index;
    }
    insertItem(index, text);
    return index;
}

void TFlatComboBox::SetSorted(bool value)
{
    if (value == fSorted)
        return;
    fSorted = value;
    if (!fSorted || count() < 2)
        return;
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        texts << itemText(i);
    const QString selected = currentIndex() >= 0 ? currentText() : QString();
    const bool hadSelection = currentIndex() >= 0;
    std::stable_sort(texts.begin(), texts.end(), ItemTextLess);
    const QSignalBlocker quiet(this);
    clear();
    addItems(texts);
    setCurrentIndex(hadSelection ? findText(selected) : -1);
}

void TFlatComboBox::SetText(const QString& text)
{
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(findText(text));
}

void TFlatComboBox::SetItemHeight(int height)
{
    if (height > 0)
        fItemHeight = height;
}

// --- geometry ---------------------------------------------------------------------

QRect TFlatComboBox::ArrowButtonRect() const
{
    return Ltrb(width() - ArrowWidth - 1, 0, width() - 1, height());
}

QRect TFlatComboBox::ArrowAreaRect() const
{
    return ArrowButtonRect().adjusted(-1, 0, 1, 0);
}

QRect TFlatComboBox::BorderRect() const
{
    return Ltrb(0, 0, width() - ArrowWidth - 1, height());
}

QRect TFlatComboBox::SelectionStripRect() const
{
    return Ltrb(width() - ArrowWidth - 10, FrameThickness, width() - ArrowWidth - 5,
                height() - FrameThickness);
}

QRect TFlatComboBox::SelectionRingRect() const
{
    return Ltrb(FrameThickness, FrameThickness, width() - ArrowWidth - 5, height() - FrameThickness);
}

QRect TFlatComboBox::CloseUpStripRect() const
{
    return Ltrb(width() - ArrowWidth - 3, 0, width() - 1, height());
}

// Where a list style shows the selected item: inside the rings, up to the
// place where Qt's own drop button would begin.
QRect TFlatComboBox::TextFieldRect() const
{
    return Ltrb(FrameThickness, FrameThickness, width() - SystemButtonWidth - 3,
                height() - FrameThickness);
}

// The background fill stops short of the inner rings and the arrow area.
int TFlatComboBox::FillLimit() const
{
    return width() - ArrowWidth - 4;
}

// Nothing of the item drawing may reach where Qt's drop button would be.
int TFlatComboBox::DrawingLimit() const
{
    return width() - SystemButtonWidth - 2;
}

void TFlatComboBox::ResizeEditField()
{
    if (QLineEdit* edit = lineEdit())
        edit->setGeometry(FrameThickness, FrameThickness, width() - ArrowWidth - 8,
                          height() - 2 * FrameThickness);
}

// --- state ------------------------------------------------------------------------

bool TFlatComboBox::IsListStyle() const
{
    return fStyle == csDropDownList || fStyle == csOwnerDrawFixed || fStyle == csOwnerDrawVariable;
}

// Qt gives the keyboard focus of an editable combo box to the combo box and
// forwards the keys to its edit field: with an edit field the focus counts as
// the edit field's, without one as the control's own.
bool TFlatComboBox::OwnWindowHasFocus() const
{
    return hasFocus() && !isEditable();
}

bool TFlatComboBox::EditFieldHasFocus() const
{
    return hasFocus() && isEditable();
}

// Whether this is the control holding the keyboard focus in the active
// window. The open list belongs to the control even though Qt lets its popup
// take the focus; and while the application is inactive Qt forgets its focus
// widget, but the window still knows which control will get it back.
bool TFlatComboBox::IsActiveControl() const
{
    if (fListOpen)
        return true;
    const QWidget* active = QApplication::focusWidget();
    if (!active)
        active = window()->focusWidget();
    return active != nullptr && (active == this || active == lineEdit());
}

bool TFlatComboBox::IsFrameActive() const
{
    return fListOpen || OwnWindowHasFocus() || EditFieldHasFocus();
}

void TFlatComboBox::RefreshActiveState()
{
    const bool active = IsFrameActive();
    if (active == FrameActive)
        return;
    FrameActive = active;
    InvalidateComboFrame();
}

void TFlatComboBox::ListOpened()
{
    fListOpen = true;
    if (IsListStyle())
        InvalidateSelectionBand();
    // The arrow points up for as long as the list is open, so it is repainted
    // now rather than whenever something else touches the arrow area.
    update(ArrowAreaRect());
}

void TFlatComboBox::ListClosed()
{
    fListOpen = false;
    if (IsListStyle())
        InvalidateSelectionBand();
    // The arrow points down again.
    update(CloseUpStripRect());
}

// --- events -----------------------------------------------------------------------

void TFlatComboBox::showPopup()
{
    if (OnDropDown)
        OnDropDown(this);
    ApplyListColours();
    QComboBox::showPopup();
}

bool TFlatComboBox::event(QEvent* e)
{
    // The control keeps its own colours when the parent's change; only the
    // shades derived from the parent's colour follow it.
    if (e->type() == ParentColorChangedEventType()) {
        UpdateComboAdvColors();
        update();
        return true;
    }
    return QComboBox::event(e);
}

bool TFlatComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fListPopup) {
        if (e->type() == QEvent::Show)
            ListOpened();
        else if (e->type() == QEvent::Hide)
            ListClosed();
    }
    return QComboBox::eventFilter(watched, e);
}

void TFlatComboBox::changeEvent(QEvent* e)
{
    QComboBox::changeEvent(e);
    switch (e->type()) {
    case QEvent::EnabledChange:
        update();
        break;
    case QEvent::FontChange:
        fItemHeight = DefaultItemHeight;
        ResizeEditField();
        break;
    case QEvent::PaletteChange:
        // Qt hands the combo box's palette down to its list and edit field;
        // they keep showing the control's background colour.
        ApplyListColours();
        UpdateComboAdvColors();
        update();
        break;
    case QEvent::StyleChange:
        ResizeEditField();
        break;
    default:
        break;
    }
}

void TFlatComboBox::resizeEvent(QResizeEvent* e)
{
    QComboBox::resizeEvent(e);
    ResizeEditField();
}

void TFlatComboBox::enterEvent(QEnterEvent* e)
{
    QComboBox::enterEvent(e);
    if (QApplication::activeWindow() == nullptr)
        return;
    MouseInside = true;
    InvalidateComboBorder();
}

void TFlatComboBox::leaveEvent(QEvent* e)
{
    QComboBox::leaveEvent(e);
    MouseInside = false;
    InvalidateComboBorder();
}

void TFlatComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    RefreshActiveState();
    if (IsListStyle())
        InvalidateSelectionBand();
    // The window coming back to the front returns the focus to a control
    // that was never left.
    if (!fEntered) {
        fEntered = true;
        if (OnEnter)
            OnEnter(this);
    }
}

void TFlatComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    RefreshActiveState();
    if (IsListStyle())
        InvalidateSelectionBand();
    // Qt moves the focus into the open list's popup; the list is part of the
    // control, so that does not leave it.
    if (fEntered && !KeepsActiveControl(e->reason()) && !fListOpen) {
        fEntered = false;
        if (OnExit)
            OnExit(this);
    }
}

// Both variants go through the same key path; Partivia's has no data-entry
// properties to act on, so every key gets Qt's handling once.
void TFlatComboBox::keyPressEvent(QKeyEvent* e)
{
    DataEntryKeyPress(*this, e);
}

const DataEntryProperties& TFlatComboBox::EntryProperties() const
{
    return fVariant == Variant::Hitovia ? DataEntry : NoDataEntry();
}

void TFlatComboBox::RaiseKeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TFlatComboBox::DefaultKeyDown(QKeyEvent* event)
{
    // A drop-down list steps through its items with Left and Right as well as
    // with Up and Down; Qt's combo box would pass those keys on to the window.
    const int key = event->key();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!isEditable() && plain && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        QKeyEvent step(event->type(), key == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                       event->modifiers(), QString(), event->isAutoRepeat(), event->count());
        QComboBox::keyPressEvent(&step);
        event->setAccepted(step.isAccepted());
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TFlatComboBox::AfterDefaultKeyDown(const QString& textBefore)
{
    if (IsListStyle() && Text() != textBefore)
        InvalidateSelectionBand();
}

// --- painting ---------------------------------------------------------------------

void TFlatComboBox::paintEvent(QPaintEvent* e)
{
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing, false);

    // 1. The background of the text part, short of the rings and arrow area
    // (the paint clip keeps it to the area being updated).
    const DevicePixels device(canvas);
    device.Fill(device.Snap(Ltrb(0, 0, FillLimit(), height())), ToQColor(fColor, this));

    // 2. The arrow area, when the update reaches it.
    const QRect updateRect = e->rect();
    if (RectsOverlap(updateRect, ArrowButtonRect()))
        PaintArrowArea(canvas);

    // 3. The text part, kept clear of where Qt's drop button would be.
    canvas.save();
    canvas.setClipRect(Ltrb(0, 0, DrawingLimit(), height()), Qt::IntersectClip);
    PaintTextField(canvas);
    canvas.restore();

    // 4. The selection band.
    if (fStyle != csDropDown)
        PaintSelectionBand(canvas);

    // 5. The frame over it all.
    PaintComboFrame(canvas);
}

// The item text of a list style, on the highlight while the control holds
// the focus with its list closed. An edit field paints itself.
void TFlatComboBox::PaintTextField(QPainter& canvas)
{
    if (isEditable())
        return;
    const QRect field = TextFieldRect();
    QPalette::ColorRole textRole = QPalette::Text;
    if (OwnWindowHasFocus() && !fListOpen) {
        const DevicePixels device(canvas);
        device.Fill(device.Snap(field), ToQColor(clHighlight, this));
        textRole = QPalette::HighlightedText;
    }
    canvas.save();
    canvas.setClipRect(field, Qt::IntersectClip);
    canvas.setFont(font());
    style()->drawItemText(&canvas, field.adjusted(TextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                          isEnabled(), currentText(), textRole);
    canvas.restore();
}

void TFlatComboBox::PaintComboFrame(QPainter& canvas)
{
    PaintComboBorder(canvas);
    if (fStyle != csSimple)
        PaintArrowArea(canvas);
}

void TFlatComboBox::PaintComboBorder(QPainter& canvas)
{
    // 1-2. The look is decided anew each time, and the control takes its
    // colour as background.
    const TColor inner = LookColor();
    SetColor(inner);

    // 3. The outline, and two rings of the inner colour over the edges of
    // the text part: the inner colour fills the frame up to the text part,
    // and the outline is one line of the design over its outer edge.
    const DevicePixels device(canvas);
    const QRect border = device.Snap(BorderRect());
    const QRect textPart = device.Snap(
        BorderRect().adjusted(FrameThickness, FrameThickness, -FrameThickness, -FrameThickness));
    const QColor innerColour = ToQColor(inner, this);
    for (const QRect& band : QRegion(border).subtracted(textPart))
        device.Fill(band, innerColour);
    device.Outline(border, ToQColor(fColorBorder, this));
}

void TFlatComboBox::PaintArrowArea(QPainter& canvas)
{
    // 1. The area, framed; its left column is the border's right column.
    const DevicePixels device(canvas);
    const QRect area = device.Snap(ArrowAreaRect());
    device.Fill(area, ToQColor(fColorArrowBackground, this));
    device.Outline(area, ToQColor(fColorBorder, this));

    // 2-4. The arrow, pointing up while the list is open; engraved when the
    // control is disabled, its light copy one pixel of the arrow right and
    // down.
    const QRect logicalArea = ArrowAreaRect();
    const QPoint origin(logicalArea.left() + logicalArea.width() / 2 - 6,
                        logicalArea.top() + logicalArea.height() / 2 - 1);
    if (isEnabled()) {
        PaintArrow(device, origin, fListOpen, ToQColor(fColorArrow, this));
    } else {
        PaintArrow(device, origin, fListOpen, ToQColor(clWhite, this), 1);
        PaintArrow(device, origin, fListOpen, ToQColor(clGray, this));
    }
}

// A focused drop-down list with its list closed carries its highlight on to
// the inner rings and rings the text part with it.
void TFlatComboBox::PaintSelectionBand(QPainter& canvas)
{
    const bool selected = OwnWindowHasFocus() && !fListOpen;
    const QColor highlight = ToQColor(clHighlight, this);
    const DevicePixels device(canvas);
    device.Fill(device.Snap(SelectionStripRect()), selected ? highlight : ToQColor(fColor, this));
    if (selected)
        device.Outline(device.Snap(SelectionRingRect()), highlight);
}

void TFlatComboBox::InvalidateComboFrame()
{
    InvalidateComboBorder();
    if (fStyle != csSimple)
        update(ArrowAreaRect());
}

void TFlatComboBox::InvalidateComboBorder()
{
    // A new look changes the background, which repaints the whole control.
    SetColor(LookColor());
    const QRect border = BorderRect();
    update(QRegion(border).subtracted(
        QRegion(border.adjusted(FrameThickness, FrameThickness, -FrameThickness, -FrameThickness))));
}

void TFlatComboBox::InvalidateSelectionBand()
{
    update(SelectionRingRect());
}
