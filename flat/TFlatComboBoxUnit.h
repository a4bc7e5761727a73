// SPDX-License-Identifier: GPL-3.0-or-later
// The flat-look combo box: Qt's combo box (items, selection, drop-down list,
// keyboard selection) painted with a one-colour 1-pixel outline, a background
// that switches between a flat and a focused colour as the mouse and the
// keyboard focus come and go, and a narrow flat arrow area 13 pixels wide in
// place of the usual drop button. Hitovia's variant also carries the
// data-entry rules; Partivia's is the same control without them.
#pragma once

#include "flat/DataEntryRules.h"
#include "flat/FlatUtilitys.h"

#include <QBrush>
#include <QComboBox>

// The combo styles the painting tells apart: an editable field with a
// drop-down list, an editable field with its list always shown, and the
// list styles, which take no typing.
enum TComboBoxStyle : quint8 {
    csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable
};

class TFlatComboBox : public QComboBox, public DataEntryHost {
    Q_OBJECT

public:
    // Hitovia's combo box filters keys, formats on focus changes and moves
    // the focus with Up, Down and Enter; Partivia's does none of that.
    enum class Variant { Hitovia, Partivia };

    static constexpr int ArrowWidth = 11;
    static constexpr int DefaultItemHeight = 13;
    static constexpr int DefaultDropDownCount = 8;
    static constexpr TColor DefaultColorArrow = clBlack;
    static constexpr TColor DefaultColorArrowBackground = 0xC5D6D9;
    static constexpr TColor DefaultColorBorder = 0x8396A0;
    static constexpr TColor DefaultColorFlat = clBtnFace;
    static constexpr TColor DefaultColorFocused = clWhite;
    static constexpr TAdvColors DefaultAdvColorBorder = 50;
    static constexpr TAdvColors DefaultAdvColorArrowBackground = 10;
    static constexpr TAdvColors DefaultAdvColorFocused = 10;

    explicit TFlatComboBox(Variant variant, QWidget* parent = nullptr);

    Variant ComboVariant() const { return fVariant; }

    TComboBoxStyle Style() const { return fStyle; }
    void SetStyle(TComboBoxStyle style);

    // --- colours ---
    TColor ColorArrow() const { return fColorArrow; }
    void SetColorArrow(TColor color);
    TColor ColorArrowBackground() const { return fColorArrowBackground; }
    void SetColorArrowBackground(TColor color);
    TColor ColorBorder() const { return fColorBorder; }
    void SetColorBorder(TColor color);
    TColor ColorFlat() const { return fColorFlat; }
    void SetColorFlat(TColor color);
    TColor ColorFocused() const { return fColorFocused; }
    void SetColorFocused(TColor color);
    TAdvColors AdvColorBorder() const { return fAdvColorBorder; }
    void SetAdvColorBorder(TAdvColors percent);
    TAdvColors AdvColorArrowBackground() const { return fAdvColorArrowBackground; }
    void SetAdvColorArrowBackground(TAdvColors percent);
    TAdvColors AdvColorFocused() const { return fAdvColorFocused; }
    void SetAdvColorFocused(TAdvColors percent);
    bool UseAdvColors() const { return fUseAdvColors; }
    void SetUseAdvColors(bool value);

    // The background the control gives itself at each frame painting: the
    // flat or the focused colour. The open list takes it too.
    TColor Color() const { return fColor; }

    // --- items ---
    // Adds an item; a sorted list puts it in its place by text (ignoring case).
    int AddItem(const QString& text);
    int ItemCount() const { return count(); }
    int ItemIndex() const { return currentIndex(); }
    // Selecting from code raises neither OnClick nor OnChange.
    void SetItemIndex(int index) { setCurrentIndex(index); }
    QString Text() const { return currentText(); }
    // A list style selects the item with that text (none when there is none).
    void SetText(const QString& text);
    bool Sorted() const { return fSorted; }
    void SetSorted(bool value);
    // Kept as set (13 after construction and after every font change); Qt
    // sizes the list rows from the font, so it has no visible effect.
    int ItemHeight() const { return fItemHeight; }
    void SetItemHeight(int height);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int rows) { setMaxVisibleItems(rows); }

    // The data-entry properties (Hitovia's variant; Partivia's ignores them).
    // Setting them only stores the value.
    DataEntryProperties DataEntry;
    // The conventions the display masks format with.
    LocaleSettings Locale = LocaleSettings::System();

    // Event slots. In Hitovia's variant OnKeyPress, OnEnter and OnExit hold
    // the data-entry rules after construction; a window assigning its own
    // handler replaces them. In Partivia's variant all start empty.
    NotifySlot OnChange;
    NotifySlot OnClick;
    NotifySlot OnDropDown;
    NotifySlot OnEnter;
    NotifySlot OnExit;
    KeyPressSlot OnKeyPress;

    void showPopup() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    // DataEntryHost
    const DataEntryProperties& EntryProperties() const override;
    const LocaleSettings& EntryLocale() const override { return Locale; }
    QString EntryText() const override { return Text(); }
    void SetEntryText(const QString& text) override { SetText(text); }
    LastFilterRule EntryLastRule() const override { return LastFilterRule::AlwaysCarriageReturn; }
    void RaiseKeyPress(QChar& key) override;
    void DefaultKeyDown(QKeyEvent* event) override;
    void AfterDefaultKeyDown(const QString& textBefore) override;

private:
    // --- geometry, in the control's own pixels ---
    QRect ArrowButtonRect() const;
    QRect ArrowAreaRect() const;
    QRect BorderRect() const;
    QRect SelectionStripRect() const;
    QRect SelectionRingRect() const;
    QRect CloseUpStripRect() const;
    QRect TextFieldRect() const;
    int FillLimit() const;
    int DrawingLimit() const;

    // --- state ---
    bool IsListStyle() const;
    bool ListOpen() const { return fListOpen; }
    bool OwnWindowHasFocus() const;
    bool EditFieldHasFocus() const;
    bool IsActiveControl() const;
    bool IsFrameActive() const;
    void RefreshActiveState();
    TColor LookColor() const;
    void SetColor(TColor color);
    void ApplyListColours();
    void UpdateComboAdvColors();
    void ResizeEditField();
    void ListOpened();
    void ListClosed();

    // --- painting: within a paint event ---
    void PaintTextField(QPainter& canvas);
    void PaintComboFrame(QPainter& canvas);
    void PaintComboBorder(QPainter& canvas);
    void PaintArrowArea(QPainter& canvas);
    void PaintSelectionBand(QPainter& canvas);
    // ... and from other events, by invalidating what those would paint.
    void InvalidateComboFrame();
    void InvalidateComboBorder();
    void InvalidateSelectionBand();

    const Variant fVariant;
    // The width of the drop button Qt's own combo box would draw: the
    // style's scroll-bar width, read once.
    const int SystemButtonWidth;
    TComboBoxStyle fStyle = csDropDown;
    TColor fColorArrow = DefaultColorArrow;
    TColor fColorArrowBackground = DefaultColorArrowBackground;
    TColor fColorBorder = DefaultColorBorder;
    TColor fColorFlat = DefaultColorFlat;
    TColor fColorFocused = DefaultColorFocused;
    TAdvColors fAdvColorBorder = DefaultAdvColorBorder;
    TAdvColors fAdvColorArrowBackground = DefaultAdvColorArrowBackground;
    TAdvColors fAdvColorFocused = DefaultAdvColorFocused;
    bool fUseAdvColors = false;
    bool fSorted = false;
    int fItemHeight = DefaultItemHeight;
    // Qt's default window background until the first frame painting.
    TColor fColor = clWindow;
    // One brush for the open list's background, kept with the control.
    QBrush fListBrush;
    bool MouseInside = false;
    bool FrameActive = false;
    bool fListOpen = false;
    // Between focus entry and exit, which window activation and the list's
    // popup do not interrupt.
    bool fEntered = false;
    QWidget* fListPopup = nullptr;
};
