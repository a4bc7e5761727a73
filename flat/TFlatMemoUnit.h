// SPDX-License-Identifier: GPL-3.0-or-later
// The flat-look multi-line edit: a plain-text edit inside a 3-pixel frame of
// its own (a 1-pixel border line and a 2-pixel ring in the face colour), with
// the flat controls' colour logic and the data-entry rules.
#pragma once

#include "flat/DataEntryRules.h"
#include "flat/FlatUtilitys.h"

#include <QPlainTextEdit>

class TFlatMemo : public QPlainTextEdit, public DataEntryHost {
    Q_OBJECT

public:
    // The waypoint generator's memo selects all of its text on focus entry
    // (AutoSelect); the track divider's never does.
    enum class Variant { Hitovia, Partivia };
    enum TScrollStyle : quint8 { ssNone, ssHorizontal, ssVertical, ssBoth };

    static constexpr int FrameWidth = 3;
    static constexpr int DefaultWidth = 185;
    static constexpr int DefaultHeight = 89;
    static constexpr TColor DefaultColorFocused = clWhite;
    static constexpr TColor DefaultColorBorder = 0x8396A0;
    static constexpr TColor DefaultColorFlat = 0xE1EAEB;
    static constexpr TAdvColors DefaultAdvColorFocused = 10;
    static constexpr TAdvColors DefaultAdvColorBorder = 50;

    explicit TFlatMemo(Variant variant, QWidget* parent = nullptr);

    Variant MemoVariant() const { return fVariant; }

    // --- colours ---
    TColor ColorFocused() const { return fColorFocused; }
    void SetColorFocused(TColor color);
    TColor ColorBorder() const { return fColorBorder; }
    void SetColorBorder(TColor color);
    // Setting the flat colour stops following the parent's colour.
    TColor ColorFlat() const { return fColorFlat; }
    void SetColorFlat(TColor color);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool value);
    TAdvColors AdvColorFocused() const { return fAdvColorFocused; }
    void SetAdvColorFocused(TAdvColors percent);
    TAdvColors AdvColorBorder() const { return fAdvColorBorder; }
    void SetAdvColorBorder(TAdvColors percent);
    bool UseAdvColors() const { return fUseAdvColors; }
    void SetUseAdvColors(bool value);
    bool MouseInControl() const { return fMouseInControl; }

    // The face colour the frame ring and the text background show now.
    TColor FaceColor() const;
    bool IsHot() const;

    // --- editing ---
    bool AutoSelect() const { return fAutoSelect; }
    void SetAutoSelect(bool value) { fAutoSelect = value; }
    bool WantReturns() const { return fWantReturns; }
    void SetWantReturns(bool value) { fWantReturns = value; }
    // Without WantTabs, Tab moves the focus instead of typing a tab.
    bool WantTabs() const { return !tabChangesFocus(); }
    void SetWantTabs(bool value) { setTabChangesFocus(!value); }
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool value) { setLineWrapMode(value ? WidgetWidth : NoWrap); }
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle style);

    // The data-entry properties; setting them only stores the value.
    DataEntryProperties DataEntry;
    // The conventions the display masks format with.
    LocaleSettings Locale = LocaleSettings::System();

    // Event slots. At construction OnKeyPress, OnEnter and OnExit hold the
    // data-entry rules; a window assigning its own handler replaces them.
    KeyPressSlot OnKeyPress;
    NotifySlot OnEnter;
    NotifySlot OnExit;
    NotifySlot OnChange;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;

    // DataEntryHost
    const DataEntryProperties& EntryProperties() const override { return DataEntry; }
    const LocaleSettings& EntryLocale() const override { return Locale; }
    QString EntryText() const override;
    void SetEntryText(const QString& text) override;
    LastFilterRule EntryLastRule() const override { return LastFilterRule::BreaksUnlessWantReturns; }
    bool EntryWantReturns() const override { return fWantReturns; }
    bool EntrySelectsAllOnEnter() const override;
    void SelectAllEntryText() override;
    void RaiseKeyPress(QChar& key) override;
    void DefaultKeyDown(QKeyEvent* event) override;

private:
    void RepaintFrame();
    void PaintMemoFrame();
    void UpdateMemoAdvColors();
    void ApplyParentColorRule();

    const Variant fVariant;
    bool fUseAdvColors = false;
    TAdvColors fAdvColorFocused = DefaultAdvColorFocused;
    TAdvColors fAdvColorBorder = DefaultAdvColorBorder;
    bool fParentColor = true;
    TColor fColorFocused = DefaultColorFocused;
    TColor fColorBorder = DefaultColorBorder;
    TColor fColorFlat = DefaultColorFlat;
    bool fMouseInControl = false;
    bool fAutoSelect = true;
    bool fWantReturns = true;
    TScrollStyle fScrollBars = ssNone;
    // Between focus entry and exit; keeps a window (de)activation from
    // looking like the focus leaving and coming back.
    bool fEntered = false;
};
