// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/TFlatButtonUnit.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QShortcutEvent>
#include <QTimer>

namespace {

// Implements a flat push button that can also act as a check or radio button within a group. Input
// handlers change the pressed, down and hot flags together with fState and then ask for a repaint;
// Paint turns them into face, frame, glyph and caption on an off-screen image. Mouse, keyboard and
// accelerator activation meet in SetDown for grouped buttons and in Click for the form's modal
// result and OnClick. Buttons of a group keep each other in step through their common parent
// widget, and one timer serves the hover tracking of every button.
constexpr TColor DefaultColorFocused = 0xE1EAEB;
// Colour constants hold blue in the high byte and red in the low one: 0xC5D6D9 is red D9, green
// D6, blue C5.
constexpr TColor DefaultColorDown = 0xC5D6D9;
constexpr TColor DefaultColorBorder = 0x8396A0;
constexpr TColor DefaultColorHighLight = 0xFFFFFF;
constexpr TColor DefaultColorShadow = 0x000000;
constexpr TAdvColors DefaultAdvColorFocused = 10;
constexpr TAdvColors DefaultAdvColorDown = 10;
constexpr TAdvColors DefaultAdvColorBorder = 50;
constexpr TAdvColors MaxAdvColors = 100;
constexpr TNumGlyphs MaxNumGlyphs = 4;
constexpr QRect DefaultBounds(0, 0, 25, 25);
constexpr int HoverInterval = 100;  // ms between looks at where the cursor is
constexpr int DefaultBorderWidth = 2;
constexpr int FrameWidth = 1;

// Disabled glyphs are embossed in the button colours of the system.
constexpr TColor DisabledGlyphMask = clBlack;
constexpr TColor DisabledGlyphGround = clBtnFace;
constexpr TColor EmbossHighlight = clBtnHighlight;
constexpr TColor EmbossShadow = clBtnShadow;

// Which of the side-by-side glyph images (counted from 1) shows in each
// state, in the order fbsUp, fbsDisabled, fbsDown, fbsExclusive; one row per
// number of images.
constexpr int ImageForState[MaxNumGlyphs][4] = {
    {1, 1, 1, 1},
    {1, 2, 1, 1},
    {1, 2, 3, 3},
    {1, 2, 3, 4},
};

// TextShowMnemonic hides the "&" and underlines the letter after it, the same letter that
// AcceleratorOf finds.
constexpr int CaptionFormat = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

// The character after a single "&" of the caption, or none.
QChar AcceleratorOf(const QString& caption)
{
    // The bound i + 1 leaves out an "&" at the very end, which has no letter to mark. "Save &&
    // E&xit" gives x: the doubled "&" is stepped over and the next single one counts.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1];
        ++i;  // "&&" shows one "&"
    }
    return QChar();
}

// Accepts controls that take focus by click alone, so the arrow keys also reach buttons that are
// not tab stops.
bool CanTakeFocus(const QWidget* w)
{
    return w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

}  // namespace

// Shared by all buttons: the timer exists while ButtonCount is above zero, and HoverButton is the
// one button the timer currently watches, or null.
QTimer* TFlatButton::HoverTimer = nullptr;
TFlatButton* TFlatButton::HoverButton = nullptr;
int TFlatButton::ButtonCount = 0;

// --- creation -----------------------------------------------------------------

TFlatButton::TFlatButton(QWidget* parent)
    : QWidget(parent),
      fColorFocused(DefaultColorFocused),
      fColorDown(DefaultColorDown),
      fColorBorder(DefaultColorBorder),
      fColorHighLight(DefaultColorHighLight),
      fColorShadow(DefaultColorShadow),
      fAdvColorFocused(DefaultAdvColorFocused),
      fAdvColorDown(DefaultAdvColorDown),
      fAdvColorBorder(DefaultAdvColorBorder)
{
    // The timer has no parent, so the destructor of the last button has to delete it. The callback
    // reads HoverButton at each timeout, so one connection serves whichever button is being
    // watched.
    if (!HoverTimer) {
        HoverTimer = new QTimer;
        HoverTimer->setInterval(HoverInterval);
        QObject::connect(HoverTimer, &QTimer::timeout, [] {
            if (HoverButton)
                HoverButton->HoverTick();
        });
    }
    setGeometry(DefaultBounds);
    // Paints all of itself; moves must reach it without a button held so
    // that the hot look can follow the cursor.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a mouse button is held, and mouseMoveEvent could
    // not start the hot look.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    fColor = ParentColorOf(this);
    ++ButtonCount;
}

TFlatButton::~TFlatButton()
{
    // Has to come first: it clears HoverButton if it points here, so that the shared timer cannot
    // call HoverTick on a destroyed button.
    StopHover();
    if (--ButtonCount == 0) {
        delete HoverTimer;
        HoverTimer = nullptr;
    }
}

// --- colours ------------------------------------------------------------------

void TFlatButton::SetColor(TColor value)
{
    if (value == fColor)
        return;
    fColor = value;
    // An explicit colour ends the following of the parent, otherwise the next colour notice would
    // overwrite it.
    fParentColor = false;
    update();
}

void TFlatButton::SetParentColor(bool value)
{
    if (value == fParentColor)
        return;
    fParentColor = value;
    // Turning the flag off keeps the colour last inherited; only turning it on reads the parent
    // again.
    if (fParentColor) {
        fColor = ParentColorOf(this);
        update();
    }
}

// With derived colours in use, a focused, down or border colour set here lasts until the next
// CalcAdvColors, which passes it to DeriveAdvColor and stores the result in its place.
void TFlatButton::SetColors(ColorIndex index, TColor value)
{
    switch (index) {
    case FocusedIndex: fColorFocused = value; break;
    case DownIndex: fColorDown = value; break;
    case BorderIndex: fColorBorder = value; break;
    case HighLightIndex: fColorHighLight = value; break;
    case ShadowIndex: fColorShadow = value; break;
    }
    update();
}

void TFlatButton::SetAdvColors(ColorIndex index, TAdvColors value)
{
    // The type is unsigned, so only the upper end needs a test; a value above 100 is ignored, not
    // clamped.
    if (value > MaxAdvColors)
        return;
    switch (index) {
    case FocusedIndex: fAdvColorFocused = value; break;
    case DownIndex: fAdvColorDown = value; break;
    case BorderIndex: fAdvColorBorder = value; break;
    case HighLightIndex:
    // Highlight and shadow have no percentage, so there is nothing to store, recompute or repaint.
    case ShadowIndex: return;
    }
    CalcAdvColors();
    update();
}

void TFlatButton::SetUseAdvColors(bool value)
{
    if (value == fUseAdvColors)
        return;
    fUseAdvColors = value;
    // Derived colours start from fColor, so the parent's colour is taken on before CalcAdvColors
    // runs. Switching off leaves the colours derived last in place, as CalcAdvColors then returns
    // at once.
    SetParentColor(value);
    CalcAdvColors();
    update();
}

void TFlatButton::CalcAdvColors()
{
    if (!fUseAdvColors)
        return;
    fColorFocused = DeriveAdvColor(fColor, fColorFocused, fAdvColorFocused, false, this);
    fColorDown = DeriveAdvColor(fColor, fColorDown, fAdvColorDown, true, this);
    // The border and down colours are derived with darken set, the focused colour without it.
    fColorBorder = DeriveAdvColor(fColor, fColorBorder, fAdvColorBorder, true, this);
}

void TFlatButton::ParentColorChanged()
{
    if (fParentColor)
        fColor = ParentColorOf(this);
    if (fUseAdvColors) {
        // Takes up the parent's colour again even if SetColor had ended the following; it does
        // nothing when the flag is already set, because fColor was refreshed just above.
        SetParentColor(true);
        CalcAdvColors();
    }
    update();
}

// --- other properties ---------------------------------------------------------

void TFlatButton::SetGroupIndex(int value)
{
    if (value == fGroupIndex)
        return;
    fGroupIndex = value;
    // Only a grouped button can stay down.
    if (fGroupIndex == 0 && fDown) {
        // Set directly because SetDown would refuse to raise a down button while fAllowAllUp is
        // false.
        fDown = false;
        fState = fbsUp;
        update();
        DownChanged();
    }
    // Runs with the new index already stored, so members of the group joined take over this
    // button's fAllowAllUp, and rise if this button is down.
    BroadcastGroup();
}

void TFlatButton::SetAllowAllUp(bool value)
{
    if (value == fAllowAllUp)
        return;
    fAllowAllUp = value;
    BroadcastGroup();
}

// Changes the lasting down state. An ungrouped button can only be set up, and a down button whose
// group does not allow all up refuses to rise; it gives way only when another member goes down,
// through GroupNotification.
void TFlatButton::SetDown(bool value)
{
    if (fGroupIndex == 0)
        value = false;
    if (value == fDown)
        return;
    if (fDown && !fAllowAllUp)
        return;  // the down button of a group stays down
    fDown = value;
    DownChanged();
    if (value) {
        // After a mouse press the state is already fbsDown and no update is asked for here;
        // mouseReleaseEvent repaints in that case.
        if (fState == fbsUp)
            update();
        fState = fbsExclusive;
    } else {
        fState = fbsUp;
        repaint();
    }
    // Sent after fDown is set, because the receivers read Down() from the sender to decide whether
    // to rise. Rising needs no notice, as it moves no other button.
    if (value)
        BroadcastGroup();
}

void TFlatButton::SetGlyph(const QImage& value)
{
    // Equal cache keys mean the same image data, so setting the same glyph again keeps an image
    // count chosen through SetNumGlyphs.
    if (value.cacheKey() == fGlyph.cacheKey())
        return;
    fGlyph = value;  // shared until either side changes it
    // Guesses the count from square images: 64 by 16 gives 4, while 80 by 16 would give 5, more
    // than allowed, and counts as 1. When the width is no multiple of the height, the previous
    // count stays.
    if (!fGlyph.isNull() && fGlyph.height() > 0 && fGlyph.width() % fGlyph.height() == 0) {
        const int images = fGlyph.width() / fGlyph.height();
        fNumGlyphs = images > MaxNumGlyphs ? 1 : TNumGlyphs(images);
    }
    update();
}

void TFlatButton::SetNumGlyphs(TNumGlyphs value)
{
    // DrawGlyph divides by this count and uses it to index ImageForState, so it must stay within 1
    // to 4.
    if (value == fNumGlyphs || value < 1 || value > MaxNumGlyphs)
        return;
    fNumGlyphs = value;
    update();
}

void TFlatButton::SetLayout(TButtonLayout value)
{
    if (value == fLayout)
        return;
    fLayout = value;
    update();
}

void TFlatButton::SetMargin(int value)
{
    if (value == fMargin || value < -1)
        return;
    fMargin = value;
    update();
}

void TFlatButton::SetSpacing(int value)
{
    if (value == fSpacing)
        return;
    fSpacing = value;
    update();
}

void TFlatButton::SetDefault(bool value)
{
    fDefault = value;
    update();
}

void TFlatButton::SetTransparentMode(TTransparentMode value)
{
    fTransparentMode = value;
    update();
}

void TFlatButton::SetCaption(const QString& value)
{
    if (value == fCaption)
        return;
    fCaption = value;
    // Needs the new caption in place, since the accelerator is read from fCaption.
    UpdateAcceleratorShortcuts();
    update();
    // The caption names the button to screen readers.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
}

void TFlatButton::SetTabStop(bool value)
{
    // Both policies take focus by click; StrongFocus adds the Tab key.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TFlatButton::SetParentFont(bool value)
{
    if (value == ParentFont())
        return;
    if (value) {
        // A default-constructed font sets no attributes of its own, so all of them come from the
        // parent.
        setFont(QFont());
    } else {
        QFont own = font();
        // Marks every attribute as the button's own, so the present font stays when the parent's
        // font changes.
        own.setResolveMask(QFont::AllPropertiesResolved);
        setFont(own);
    }
}

// The common end of a click by mouse, space bar or accelerator. The modal result is stored on the
// form before OnClick runs, so a handler finds it there and may replace it. Storing it does not
// close a dialog.
void TFlatButton::Click()
{
    QWidget* form = window();
    if (form && form != this) {
        form->setProperty(ModalResultProperty, fModalResult);
        if (auto* dialog = qobject_cast<QDialog*>(form))
            dialog->setResult(fModalResult);
    }
    if (OnClick)
        OnClick();
}

// --- events ---------------------------------------------------------------------

bool TFlatButton::event(QEvent* e)
{
    // The event type comes from a function call and cannot be a case label, hence the test ahead
    // of the switch. Accepting the event tells the sender that this control has dealt with it.
    if (e->type() == ParentColorChangedEventType()) {
        e->accept();
        ParentColorChanged();
        return true;
    }
    switch (e->type()) {
    case QEvent::ParentChange:
        ParentColorChanged();
        break;
    case QEvent::Shortcut: {
        const auto* shortcut = static_cast<QShortcutEvent*>(e);
        // Either id stands for the caption's own letter, so DialogChar is given that letter and
        // only its enabled and visible tests can still refuse.
        if (shortcut->shortcutId() == fShortcutIds[0] || shortcut->shortcutId() == fShortcutIds[1]) {
            DialogChar(AcceleratorOf(fCaption));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

void TFlatButton::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled()) {
            // Cleared by hand because HotLeave does nothing on a disabled button. After enabling,
            // UpdateHot sets the flag from the cursor, and Paint replaces fbsDisabled.
            fHot = false;
            fState = fbsDisabled;
            StopHover();
        }
        UpdateHot();
        update();
        break;
    case QEvent::FontChange:
        update();
        break;
    case QEvent::PaletteChange:
        // The parent's window colour may be the face colour.
        ParentColorChanged();
        break;
    case QEvent::ApplicationPaletteChange:
        // The system colours changed.
        if (fUseAdvColors) {
            SetParentColor(true);
            CalcAdvColors();
        }
        update();
        break;
    default:
        break;
    }
}

void TFlatButton::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Keyboard focus lights the button just as the cursor does; there is no separate focus mark.
    if (isEnabled())
        fHot = true;
    update();
}

void TFlatButton::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Has no effect while the mouse button is held on this button, so a press keeps its hot look
    // when focus moves away.
    HotLeave();
}

// Only reports to the handler; the hot look starts in mouseMoveEvent, which also checks that the
// button is topmost.
void TFlatButton::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TFlatButton::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave();
}

void TFlatButton::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // The face may show the parent's background, and a move puts a different part of it behind the
    // button.
    if (fTransparentMode != tmNone)
        update();
}

void TFlatButton::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (fTransparentMode != tmNone)
        update();
}

// --- painting -------------------------------------------------------------------

void TFlatButton::paintEvent(QPaintEvent*)
{
    QPainter screen(this);
    Paint(screen);
}

// Draws from the current state and also corrects it: fState and fPressed are brought into line
// with isEnabled() before anything is drawn from them, so painting is not free of side effects.
void TFlatButton::Paint(QPainter& screen)
{
    const QRect client = rect();
    if (client.isEmpty())
        return;

    // 1. The whole button is composed off screen, on the screen's own pixels.
    OffscreenImage offscreen(screen, client, devicePixelRatioF());
    QImage& image = offscreen.Image();
    QPainter canvas;
    offscreen.Begin(canvas);
    canvas.setFont(font());

    // 2. Pressed contents move one pixel right and down.
    const int d = fState == fbsDown || fState == fbsExclusive ? 1 : 0;

    // 3.
    const GlyphAndCaptionPlace place =
        PlaceGlyphAndCaption(client, d, fCaption, canvas.fontMetrics(), fGlyph.size(), fNumGlyphs,
                             fMargin, fSpacing, fLayout);
    // Kept in fields because DrawGlyph and DrawCaption read them; they are valid only after this
    // step of the same paint.
    fGlyphOrigin = place.GlyphOrigin;
    fCaptionRect = place.CaptionRect;

    // 4. Normalise the state.
    if (!isEnabled()) {
        fState = fbsDisabled;
        fPressed = false;
    } else if (fState == fbsDisabled) {
        // fDown survives disabling, so a grouped button that was down comes back as fbsExclusive
        // and any other as fbsUp.
        fState = fDown && fGroupIndex != 0 ? fbsExclusive : fbsUp;
    }

    // 5. Face.
    if (ShowsParentThroughFace()) {
        image.fill(ToQColor(fColor, this));  // stands in where the parent has nothing to show
        PaintParentBackground(this, canvas);
    } else {
        // image.rect() is already in device pixels, which is what Fill expects, so it is not
        // snapped.
        DevicePixels(canvas).Fill(image.rect(), FaceColor());
    }

    // 6. Frame.
    DrawFrame(canvas);

    // 7. Glyph.
    if (!fGlyph.isNull())
        DrawGlyph(canvas);

    // 8. Caption.
    DrawCaption(canvas);
    // Painting on the image must be finished before the image is copied.
    canvas.end();

    // 9. One copy to the screen; no focus rectangle, the focus lights the button.
    offscreen.CopyToScreen();
}

bool TFlatButton::ShowsParentThroughFace() const
{
    // "Not focused" is judged by fHot, so the cursor over the button gives it a solid face as well
    // as the focus does.
    return fTransparentMode == tmAlways || (fTransparentMode == tmNotFocused && !fHot);
}

QColor TFlatButton::FaceColor() const
{
    TColor face = fColor;
    switch (fState) {
    case fbsUp: face = fHot ? fColorFocused : fColor; break;
    case fbsDisabled: face = fColor; break;
    case fbsDown: face = fColorDown; break;
    // A hot button that is down takes the focused colour; its sunken frame still tells it from a
    // raised one.
    case fbsExclusive: face = fHot ? fColorFocused : fColorDown; break;
    }
    return ToQColor(face, this);
}

void TFlatButton::DrawFrame(QPainter& canvas) const
{
    TColor first = fColorBorder, second = fColorBorder;
    int width = FrameWidth;
    switch (fState) {
    case fbsUp:
        if (fHot) {
            first = fColorHighLight;  // raised
            second = fColorShadow;
        } else if (fDefault) {
            // The thicker frame of the default button shows only at rest; hot or pressed, it has
            // the one-line frame of the others.
            width = DefaultBorderWidth;
        }
        break;
    case fbsDisabled:
        break;
    case fbsDown:
    case fbsExclusive:
        first = fColorShadow;  // sunken
        second = fColorHighLight;
        break;
    }
    DrawBevelFrame(canvas, rect(), ToQColor(first, this), ToQColor(second, this), width);
}

void TFlatButton::DrawGlyph(QPainter& canvas) const
{
    // Cuts the image for the current state out of the strip, makes its key colour see-through and
    // draws it at fGlyphOrigin.
    const int bitmapWidth = fGlyph.width();
    const int height = fGlyph.height();
    const int w = bitmapWidth / fNumGlyphs;
    if (w <= 0 || height <= 0)
        return;

    // With three images, fbsDisabled shows the second and both down states the third; with one,
    // the first serves every state.
    const int k = ImageForState[fNumGlyphs - 1][fState];

    // The last image takes whatever columns remain, squeezed into w.
    const int left = (k - 1) * w;
    // A strip 50 wide with 3 images gives w = 16; the third starts at 32 and has 18 columns, drawn
    // into 16.
    const int span = k == fNumGlyphs ? bitmapWidth - left : w;
    // The key colour is the bottom-left pixel of the whole strip, whichever image is shown.
    QRgb transparent = fGlyph.pixel(0, height - 1);
    QImage work(w, height, QImage::Format_RGB32);
    // A picture with an alpha channel has its see-through parts keyed too.
    work.fill(QColor::fromRgb(transparent));
    {
        QPainter copier(&work);
        copier.drawImage(QRect(0, 0, w, height), fGlyph, QRect(left, 0, span, height));
    }

    // With two or more images the strip has its own disabled picture, so only a single image is
    // embossed here.
    if (fNumGlyphs == 1 && fState == fbsDisabled) {
        work = MakeDisabledGlyph(work, ToQColor(DisabledGlyphMask, this),
                                 ToQColor(DisabledGlyphGround, this), ToQColor(EmbossHighlight, this),
                                 ToQColor(EmbossShadow, this), true);
        // Embossing repaints the image in other colours, so the key is read again from the same
        // corner.
        transparent = work.pixel(0, height - 1);
    }

    // Pixels of exactly the transparent colour let the face show through.
    QImage masked = work.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison; a match becomes zero, fully transparent, and other
    // pixels stay as they are.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < w; ++x)
            if ((row[x] & 0xFFFFFF) == (transparent & 0xFFFFFF))
                row[x] = 0;
    }
    // On a scaled screen the glyph's pixels become blocks of device pixels.
    const DevicePixels device(canvas);
    const QRect place = device.Snap(QRect(fGlyphOrigin, masked.size()));
    device.Draw(place.topLeft(), ScaleGlyph(masked, place.size()));
}

void TFlatButton::DrawCaption(QPainter& canvas) const
{
    canvas.setBrush(Qt::NoBrush);
    if (fState == fbsDisabled) {
        canvas.setPen(ToQColor(EmbossHighlight, this));
        // The light copy goes first so that the dark text lies over it where they overlap.
        canvas.drawText(QRectF(fCaptionRect).translated(EmbossOffset(canvas)), CaptionFormat,
                        fCaption);
        canvas.setPen(ToQColor(EmbossShadow, this));
        canvas.drawText(fCaptionRect, CaptionFormat, fCaption);
    } else {
        canvas.setPen(palette().color(foregroundRole()));
        canvas.drawText(fCaptionRect, CaptionFormat, fCaption);
    }
}

// --- hover tracking ---------------------------------------------------------------

bool TFlatButton::IsTopmostAt(const QPoint& globalPos) const
{
    // False when another window or widget covers the button at that point, even if the point lies
    // within its rectangle.
    return QApplication::widgetAt(globalPos) == this;
}

// Ends the hot look once the cursor has gone without another button taking over. While the button
// is pressed HotLeave refuses, so the timer runs on and later ticks try again.
void TFlatButton::HoverTick()
{
    if (!IsTopmostAt(QCursor::pos()))
        HotLeave();
}

void TFlatButton::HotEnter()
{
    if (isEnabled() && !fHot) {
        fHot = true;
        update();
    }
}

void TFlatButton::HotLeave()
{
    if (isEnabled() && fHot && !fPressed) {
        fHot = false;
        StopHover();
        update();
    }
}

void TFlatButton::StopHover()
{
    // Only the watched button may stop the timer, because another button may have taken it over
    // since.
    if (HoverButton == this) {
        HoverTimer->stop();
        HoverButton = nullptr;
    }
}

// Sets fHot from the cursor's real position, whatever it was before; this also drops a hot look
// that came from focus alone.
void TFlatButton::UpdateHot()
{
    if (!isEnabled())
        return;
    if (IsTopmostAt(QCursor::pos())) {
        fHot = true;
    } else {
        fHot = false;
        StopHover();
    }
    update();
}

// --- mouse ----------------------------------------------------------------------

bool TFlatButton::IsInside(const QPoint& pos) const
{
    // Right and bottom are exclusive: in a button 25 wide, x = 24 is inside and 25 is outside.
    // Such points do arrive, as Qt keeps sending moves to the pressed widget while the mouse
    // button is held.
    return pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() < height();
}

void TFlatButton::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e->button(), e->modifiers(), e->position().toPoint());
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    // A button that is already down keeps its fbsExclusive look through the press.
    if (!fDown) {
        fState = fbsDown;
        update();
    }
    fPressed = true;
    setFocus(Qt::MouseFocusReason);
}

void TFlatButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double-click is a press like any other.
    mousePressEvent(e);
    // Needs a button that was down before this press: in a group, the first click puts it down and
    // the second press reports the double-click.
    if (fDown && OnDblClick)
        OnDblClick();
}

void TFlatButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(e->modifiers(), pos);

    const QPoint globalPos = e->globalPosition().toPoint();
    if (HoverButton != this && IsTopmostAt(globalPos)) {
        if (HoverButton)
            HoverButton->HotLeave();
        // No new button lights up while the application has no active window, though the one
        // watched before has been asked to go dark.
        if (QApplication::activeWindow()) {
            HoverTimer->stop();
            HoverButton = this;
            HoverTimer->start();
            HotEnter();
        }
    }

    if (fPressed) {
        // Dragging off a pressed button lifts it and dragging back sinks it again; one that is
        // down stays sunken throughout.
        const TFlatButtonState newState = fDown ? fbsExclusive : IsInside(pos) ? fbsDown : fbsUp;
        if (newState != fState) {
            fState = newState;
            update();
        }
    }
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
    if (!fPressed)
        return;
    // Cleared before the calls below, since HotLeave does nothing while the flag is set.
    fPressed = false;
    const bool inside = IsInside(e->position().toPoint());
    if (fGroupIndex == 0) {
        fState = fbsUp;
        fHot = false;
        if (inside)
            update();
    } else if (inside) {
        // A down button in a group that does not allow all up refuses this and stays down, but
        // Click still runs below.
        SetDown(!fDown);
        if (fDown)
            repaint();
    } else {
        if (fDown)
            fState = fbsExclusive;
        repaint();
    }
    if (inside)
        Click();
    else
        HotLeave();
    // Comes last because the code above may have cleared fHot with the cursor still over the
    // button.
    UpdateHot();
}

// --- groups -----------------------------------------------------------------------

// A grouped button is a check or radio button to screen readers: down is
// checked.
void TFlatButton::DownChanged()
{
    QAccessible::State changed;
    // In this event the bit names the state that changed, not its new value, so it is set for
    // going up as well as down.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// Reaches only direct children of the same parent, so equal group numbers under different parents
// do not affect each other.
void TFlatButton::BroadcastGroup()
{
    QWidget* parent = parentWidget();
    if (fGroupIndex == 0 || !parent)
        return;
    const QObjectList children = parent->children();
    for (QObject* child : children)
        if (auto* button = qobject_cast<TFlatButton*>(child))
            button->GroupNotification(fGroupIndex, this);
}

void TFlatButton::GroupNotification(int groupIndex, TFlatButton* sender)
{
    if (groupIndex != fGroupIndex || sender == this)
        return;
    if (sender->Down() && fDown) {
        // Set directly, as SetDown would refuse to raise a down button when fAllowAllUp is false.
        // If A is down and B is then put down, A rises here.
        fDown = false;
        fState = fbsUp;
        update();
        DownChanged();
    }
    // Copied even when nothing rises, so that one setting holds for the whole group.
    fAllowAllUp = sender->AllowAllUp();
}

// --- keyboard ---------------------------------------------------------------------

void TFlatButton::keyPressEvent(QKeyEvent* e)
{
    // Arrow keys belong to the window's navigation, not to the button.
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        MoveFocusAmongSiblings(false);
        e->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        MoveFocusAmongSiblings(true);
        e->accept();
        return;
    default:
        break;
    }

    bool handled = false;
    switch (e->key()) {
    case Qt::Key_Space:
        // An ungrouped button only looks pressed until the key is released; a grouped one goes
        // down at once. Click waits for keyReleaseEvent in both cases.
        if (fGroupIndex == 0)
            fState = fbsDown;
        else
            SetDown(true);
        update();
        handled = true;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // When the button is not the default, or has no handler, the key goes on to QWidget, which
        // leaves it for the parent.
        if (fDefault && OnClick) {
            OnClick();
            handled = true;
        }
        break;
    case Qt::Key_Escape:
        if (fCancel && OnClick) {
            OnClick();
            handled = true;
        }
        break;
    default:
        break;
    }

    if (OnKeyDown)
        OnKeyDown(e->key(), e->modifiers());
    const QString text = e->text();
    // Space is left out because it presses the button, and characters typed with Alt or Ctrl are
    // not treated as plain letters.
    const bool typed = text.size() == 1 && text[0].isPrint() && text[0] != u' '
                       && !(e->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
    if (typed) {
        if (OnKeyPress)
            OnKeyPress(text[0]);
        // A button takes no characters: a letter typed on it goes to the
        // window's accelerators.
        DispatchDialogChar(text[0]);
        handled = true;
    }

    if (handled)
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

void TFlatButton::keyReleaseEvent(QKeyEvent* e)
{
    if (OnKeyUp)
        OnKeyUp(e->key(), e->modifiers());
    // A held key produces repeated releases; skipping them makes Click run once, at the real
    // release.
    if (e->key() != Qt::Key_Space || e->isAutoRepeat()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    if (fGroupIndex == 0)
        fState = fbsUp;
    else
        SetDown(false);
    Click();
    update();
    e->accept();
}

void TFlatButton::MoveFocusAmongSiblings(bool forward)
{
    // Every control of the same parent that can hold the focus, in tab order
    // and wrapping round, whether or not it is a tab stop.
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The focus chain is a ring through the whole window, hence the test for the same parent. If
    // no sibling qualifies, the walk comes back to this button and the focus stays put.
    QWidget* candidate = this;
    do {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate != this && candidate->parentWidget() == parent && CanTakeFocus(candidate)) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (candidate && candidate != this);
}

// --- accelerator ------------------------------------------------------------------

bool TFlatButton::DialogChar(QChar ch)
{
    const QChar accelerator = AcceleratorOf(fCaption);
    // Case does not matter: "&Save" answers to both s and S. A false result lets
    // DispatchDialogChar try the next button.
    if (accelerator.isNull() || ch.toUpper() != accelerator.toUpper() || !isEnabled()
        || !isVisible())
        return false;
    // Sets the button down rather than toggling it, so repeating the accelerator does not raise
    // it.
    if (fGroupIndex != 0)
        SetDown(true);
    Click();
    return true;
}

void TFlatButton::DispatchDialogChar(QChar ch)
{
    QWidget* form = window();
    // findChildren does not include the widget it is called on, so a button that is its own window
    // has to be asked directly.
    if (form == this) {
        DialogChar(ch);
        return;
    }
    // Searches all levels below the window, this button included; the first one that accepts the
    // letter ends the search.
    const QList<TFlatButton*> buttons = form->findChildren<TFlatButton*>();
    for (TFlatButton* button : buttons)
        if (button->DialogChar(ch))
            return;
}

void TFlatButton::UpdateAcceleratorShortcuts()
{
    // Old grabs are released first, otherwise the previous caption's letter would go on triggering
    // the button. An id of 0 means no grab.
    for (int& id : fShortcutIds) {
        if (id)
            releaseShortcut(id);
        id = 0;
    }
    const QChar accelerator = AcceleratorOf(fCaption);
    if (accelerator.isNull())
        return;
    // Alt with the letter in either case.
    const QKeySequence plain = QKeySequence::mnemonic(fCaption);
    if (plain.isEmpty())
        return;
    // For "&Save" these are Alt+S and Alt+Shift+S; event() accepts either id.
    fShortcutIds[0] = grabShortcut(plain);
    fShortcutIds[1] = grabShortcut(QKeySequence(plain[0].toCombined() | Qt::ShiftModifier));
}
