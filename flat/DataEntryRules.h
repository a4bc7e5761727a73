// SPDX-License-Identifier: GPL-3.0-or-later
// The data-entry rules shared by the flat memo and the flat combo box: the
// character filter chosen by the data type, the navigation keys that move the
// focus, and the display mask applied when the focus leaves the control.
//
// A control takes part by implementing DataEntryHost and by routing its key
// presses through DataEntryKeyPress. At construction it puts the bound rules
// (MakeFilterKeyPress, MakeFormatOnEnter, MakeFormatOnExit) into its own
// public event slots, so that a window assigning its own handler to one of
// them replaces that rule for that control.
#pragma once

#include "common/Global.h"
#include "flat/FlatUtilitys.h"

#include <QChar>
#include <QString>
#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

// Event slots of the data-entry controls. A key-press handler sees one typed
// character and may change it; setting it to QChar(0) discards it.
using KeyPressSlot = std::function<void(QObject* sender, QChar& key)>;
using NotifySlot = std::function<void(QObject* sender)>;

// The eight properties every data-entry control publishes, with their
// defaults. Setting them only stores the value: a new data type or mask takes
// effect at the next typed character or focus change.
struct DataEntryProperties {
    TDataType DataType = dtNormal;
    TNavigation Navigation = AllowCursor | AllowEnter;
    QString CharactersPermited;  // skip the data-type filter
    QString CharactersExcluded;  // always discarded, even when permitted
    QString Format;              // display mask applied on focus exit
    QString Field;               // for the window's own use; never read here
    bool IndexField = false;     // for the window's own use; never read here
    QString OldValue;            // for the window's own use; never read here
};

// The last rule of the character filter, where the memo and the combo box
// differ.
enum class LastFilterRule {
    BreaksUnlessWantReturns,  // memo: without WantReturns, drop Tab, LF and CR
    AlwaysCarriageReturn,     // combo box: always drop CR
};

// What the rules need from the control they serve.
class DataEntryHost {
public:
    virtual ~DataEntryHost() = default;

    virtual const DataEntryProperties& EntryProperties() const = 0;
    // The number and date conventions used by the display masks.
    virtual const LocaleSettings& EntryLocale() const = 0;

    virtual QString EntryText() const = 0;
    // Replaces the whole text, raising the control's change notification.
    // The rules call it only when the text actually changes.
    virtual void SetEntryText(const QString& text) = 0;

    virtual LastFilterRule EntryLastRule() const = 0;
    // Consulted by the memo's last filter rule only.
    virtual bool EntryWantReturns() const { return true; }
    // Whether focus entry ends by selecting the whole text (the memo of the
    // waypoint generator with AutoSelect on).
    virtual bool EntrySelectsAllOnEnter() const { return false; }
    virtual void SelectAllEntryText() {}

    // Runs the control's key-press event slot (normally FilterKeyPress) on a
    // typed character. Does nothing when the slot is empty.
    virtual void RaiseKeyPress(QChar& key) = 0;
    // The control's own handling of a key the navigation leaves alone (the
    // base widget's keyPressEvent): caret movement, selection, insertion of
    // the event's text.
    virtual void DefaultKeyDown(QKeyEvent* event) = 0;
    // Runs right after DefaultKeyDown, with the text as it was before it
    // (the combo box repaints its selection band when the text changed).
    virtual void AfterDefaultKeyDown(const QString& textBefore) { Q_UNUSED(textBefore); }
};

// --- the rules ------------------------------------------------------------------

// The character filter: upper-casing, data-type sets, permitted and excluded
// characters, and the control's last rule. For dtBoolean the typed character
// is discarded and may set the whole text to "SI" or "NO".
void FilterKeyPress(DataEntryHost& host, QChar& key);

// The key-down part of a key press. Delete (dtBoolean), Up, Down and Enter
// (by Navigation) are consumed: the function returns true and the key gets
// no default handling; Up posts a Shift+Tab press, Down and Enter a Tab
// press, which reaches the focused widget after the current key has been
// handled. Any other key is left alone (false).
bool NavigationKeyDown(DataEntryHost& host, int qtKey);

// Text normalisation on focus entry (a text that is one plain number is
// rewritten in the general number form while a mask is set) and select-all
// where the host asks for it. Formatting errors are dropped.
void FormatOnEnter(DataEntryHost& host);
// The display mask on focus exit. Formatting errors are dropped.
void FormatOnExit(DataEntryHost& host);

// The three rules bound to one host, for its event slots. The sender
// argument is ignored: they always act on the host they were made for.
KeyPressSlot MakeFilterKeyPress(DataEntryHost& host);
NotifySlot MakeFormatOnEnter(DataEntryHost& host);
NotifySlot MakeFormatOnExit(DataEntryHost& host);

// The whole handling of a key press in a data-entry control, to be called
// from its keyPressEvent: navigation first, then the typed character (if the
// key produces one) through the key-press slot, then the default handling
// with the character as the slot left it. A discarded character gets no
// default handling at all.
void DataEntryKeyPress(DataEntryHost& host, QKeyEvent* event);

// Text committed by an input method (a dead-key accent, a composed
// character) as if it had been typed: each character goes through the
// host's key-press slot; returns the characters that were kept.
QString FilterCommittedText(DataEntryHost& host, const QString& committed);

// The character a key press types, as the filter sees it: Enter gives CR
// (LF with Ctrl), Tab gives Tab, Backspace gives code 8; Delete, Ctrl+Tab,
// Alt+letter and keys whose text is a control character (the clipboard
// shortcuts) type nothing and give QChar(0).
QChar TypedCharacter(const QKeyEvent* event);

// The Windows-1252 byte of a character, or -1 when the code page has none.
int Windows1252Byte(QChar c);

// Posts a Tab (or Shift+Tab) press that is delivered, once the current event
// has been handled, to whichever widget has the focus then; when none has,
// to the one that the window of `typedInto` (the control the key was typed
// into, if it is a widget) gives the focus back to when it is active again.
void PostFocusKey(bool backwards, QWidget* typedInto);
