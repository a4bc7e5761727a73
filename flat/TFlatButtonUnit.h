// SPDX-License-Identifier: GPL-3.0-or-later
// The flat push button: a flat face with a thin border when idle, a lit face
// with a raised frame while the mouse is over it or it has the focus, a darker
// sunken face while pressed. Optional glyph (one to four images side by side)
// and a one-line caption with an accelerator. Buttons with a GroupIndex are
// sticky toggles of which at most one per group and parent is down.
#pragma once

#include "flat/FlatUtilitys.h"

#include <QImage>
#include <QWidget>
#include <functional>

// Declares a custom-drawn Qt push button whose look and behaviour live in private fields behind
// inline getters and setters. Most colour setters are thin wrappers that pass an index and a value
// to one of two private routines, while a few behavioural setters only store their value. Input,
// focus and geometry events enter through the QWidget overrides, and the owner attaches its own
// code through public callback members. The hover timer and the hovered button are static, so
// buttons are not independent of each other: a change to hover handling affects every instance in
// the program.
class QTimer;

// The enumeration is unscoped, so its names land in the enclosing scope and must not clash with
// other constants there.
enum TFlatButtonState : quint8 { fbsUp, fbsDisabled, fbsDown, fbsExclusive };

class TFlatButton : public QWidget {
    Q_OBJECT

public:
    explicit TFlatButton(QWidget* parent = nullptr);
    ~TFlatButton() override;

    // The window property that receives ModalResult on every click (a
    // QDialog also gets it as its result).
    static constexpr const char* ModalResultProperty = "ModalResult";

    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool value);
    TColor ColorFocused() const { return fColorFocused; }
    void SetColorFocused(TColor value) { SetColors(FocusedIndex, value); }
    TColor ColorDown() const { return fColorDown; }
    void SetColorDown(TColor value) { SetColors(DownIndex, value); }
    TColor ColorBorder() const { return fColorBorder; }
    void SetColorBorder(TColor value) { SetColors(BorderIndex, value); }
    TColor ColorHighLight() const { return fColorHighLight; }
    void SetColorHighLight(TColor value) { SetColors(HighLightIndex, value); }
    TColor ColorShadow() const { return fColorShadow; }
    void SetColorShadow(TColor value) { SetColors(ShadowIndex, value); }
    TAdvColors AdvColorFocused() const { return fAdvColorFocused; }
    void SetAdvColorFocused(TAdvColors value) { SetAdvColors(FocusedIndex, value); }
    TAdvColors AdvColorDown() const { return fAdvColorDown; }
    void SetAdvColorDown(TAdvColors value) { SetAdvColors(DownIndex, value); }
    TAdvColors AdvColorBorder() const { return fAdvColorBorder; }
    void SetAdvColorBorder(TAdvColors value) { SetAdvColors(BorderIndex, value); }
    bool UseAdvColors() const { return fUseAdvColors; }
    void SetUseAdvColors(bool value);

    int GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return fDown; }
    void SetDown(bool value);
    bool AllowAllUp() const { return fAllowAllUp; }
    void SetAllowAllUp(bool value);

    // Returns a reference to the member, so a later SetGlyph changes what the caller sees and the
    // reference dies with the button. Keep a QImage copy to hold on to the picture; Qt shares its
    // pixels until one side is modified.
    const QImage& Glyph() const { return fGlyph; }
    void SetGlyph(const QImage& value);
    TNumGlyphs NumGlyphs() const { return fNumGlyphs; }
    void SetNumGlyphs(TNumGlyphs value);
    TButtonLayout Layout() const { return fLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return fMargin; }
    void SetMargin(int value);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int value);

    int ModalResult() const { return fModalResult; }
    // Only stores the number, with no repaint or notification. The button starts with 0.
    void SetModalResult(int value) { fModalResult = value; }
    bool Default() const { return fDefault; }
    void SetDefault(bool value);
    bool Cancel() const { return fCancel; }
    void SetCancel(bool value) { fCancel = value; }
    bool AllowCursor() const { return fAllowCursor; }
    void SetAllowCursor(bool value) { fAllowCursor = value; }
    TTransparentMode TransparentMode() const { return fTransparentMode; }
    void SetTransparentMode(TTransparentMode value);

    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    // Derived from Qt's focus policy instead of a separate field. Only StrongFocus counts: after
    // setFocusPolicy(Qt::TabFocus) the Tab key still reaches the button, yet this returns false.
    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    void SetTabStop(bool value);
    // Qt sets WA_SetFont when a widget is given a font of its own, so a direct setFont call with a
    // specific font turns this false without going through SetParentFont.
    bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
    void SetParentFont(bool value);

    // Passes ModalResult to the window, then runs OnClick.
    void Click();

    // These callbacks start empty, and calling an empty std::function throws
    // std::bad_function_call, so each has to be tested before it is called.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, QPoint)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyDown;
    // The character arrives by value, so a handler can observe it but cannot replace it for the
    // button.
    std::function<void(QChar)> OnKeyPress;
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyUp;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // QEnterEvent is the Qt 6 parameter type; under Qt 5 this signature would override nothing and
    // fail to compile.
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class FlatButtonHoverProbe;  // lets tests look at the shared hover state

    enum ColorIndex { FocusedIndex, DownIndex, BorderIndex, HighLightIndex, ShadowIndex };
    void SetColors(ColorIndex index, TColor value);
    // Shares its index type with SetColors, but only the focused, down and border colours have a
    // TAdvColors field; the highlight and shadow indices have none to select.
    void SetAdvColors(ColorIndex index, TAdvColors value);
    void CalcAdvColors();
    void ParentColorChanged();

    void Paint(QPainter& screen);
    QColor FaceColor() const;
    bool ShowsParentThroughFace() const;
    // The three drawing helpers are const, so they cannot update the glyph origin or caption
    // rectangle, which must be current before they run.
    void DrawFrame(QPainter& canvas) const;
    void DrawGlyph(QPainter& canvas) const;
    void DrawCaption(QPainter& canvas) const;

    bool IsTopmostAt(const QPoint& globalPos) const;
    void HoverTick();
    void HotEnter();
    void HotLeave();
    void StopHover();
    void UpdateHot();

    bool IsInside(const QPoint& pos) const;
    void BroadcastGroup();
    void DownChanged();
    // The sender travels with the index, so a receiver can compare pointers to tell itself from
    // another button.
    void GroupNotification(int groupIndex, TFlatButton* sender);
    void MoveFocusAmongSiblings(bool forward);
    bool DialogChar(QChar ch);
    void DispatchDialogChar(QChar ch);
    void UpdateAcceleratorShortcuts();

    TColor fColor;
    bool fParentColor = true;
    TColor fColorFocused;
    TColor fColorDown;
    TColor fColorBorder;
    TColor fColorHighLight;
    TColor fColorShadow;
    TAdvColors fAdvColorFocused;
    TAdvColors fAdvColorDown;
    TAdvColors fAdvColorBorder;
    bool fUseAdvColors = false;
    int fGroupIndex = 0;
    bool fDown = false;
    bool fAllowAllUp = false;
    QImage fGlyph;
    TNumGlyphs fNumGlyphs = 1;
    TButtonLayout fLayout = blGlyphTop;
    int fMargin = -1;
    int fSpacing = 4;
    int fModalResult = 0;
    bool fDefault = false;
    bool fCancel = false;
    bool fAllowCursor = true;
    TTransparentMode fTransparentMode = tmNone;
    QString fCaption;

    TFlatButtonState fState = fbsUp;
    bool fHot = false;
    bool fPressed = false;
    QPoint fGlyphOrigin;
    QRect fCaptionRect;

    // Qt's handles for the Alt+letter accelerator (plain and with Shift).
    int fShortcutIds[2] = {0, 0};

    // Shared by every flat button of the program.
    static QTimer* HoverTimer;
    // A raw pointer does not become null when its button is destroyed, so it must not outlive that
    // button. Being a single pointer, it can name at most one button at a time.
    static TFlatButton* HoverButton;
    static int ButtonCount;
};
