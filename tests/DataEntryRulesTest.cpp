// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/DataEntryRules.h"
#include "flat/TFlatMemoUnit.h"
#include "ScreenWaits.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Types the characters one by one as key presses: the editing characters
// through their keys, any other character as the text of a key event.
void Type(QWidget* w, const QString& chars)
{
    for (QChar c : chars) {
        switch (c.unicode()) {
        // These three go by key code, so the memo meets them as the editing keys they are, with
        // its handling of Backspace, Return and Tab in play.
        case '\b': QTest::keyClick(w, Qt::Key_Backspace); break;
        case '\r': QTest::keyClick(w, Qt::Key_Return); break;
        case '\t': QTest::keyClick(w, Qt::Key_Tab); break;
        default: {
            // asciiToKey covers only ASCII, so a character such as "ñ" is sent with Key_unknown.
            // The text of the event carries the character in either case.
            const Qt::Key key = c.unicode() < 0x80 ? QTest::asciiToKey(char(c.unicode()))
                                                   : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
        }
        }
    }
}

// A memo between two line edits on an active window, for focus moves.
struct FocusWindow {
    // The window owns the three editors as their parent and deletes them with itself; the pointers
    // below must not be deleted or used after it.
    QWidget window;
    QLineEdit* before;
    TFlatMemo* memo;
    QLineEdit* after;

    explicit FocusWindow(TFlatMemo::Variant variant = TFlatMemo::Variant::Hitovia)
    {
        // The order of creation sets the Tab order: before, memo, after, then round to before
        // again. The navigation tests rely on it, so a new child widget placed among these would
        // change where the focus lands.
        window.resize(300, 200);
        before = new QLineEdit(&window);
        memo = new TFlatMemo(variant, &window);
        memo->move(0, 30);
        after = new QLineEdit(&window);
        after->move(0, 130);
        // A default LocaleSettings gives the tests fixed separators, a point for decimals and a
        // comma for thousands, which the expected texts of the mask cases use.
        memo->Locale = LocaleSettings();
        window.show();
        window.activateWindow();
        // Widgets get the keyboard focus only in an active window, so without this wait the focus
        // checks could run too early.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitLimitMs));
    }

    void FocusMemo()
    {
        // An ASSERT in a helper leaves only the helper: the test that called it goes on, with the
        // failure recorded.
        memo->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(memo->hasFocus());
    }
    void LeaveMemo()
    {
        // Moving to another widget of the same window is what makes the memo run its exit rule.
        after->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(after->hasFocus());
    }
};

// A bare host, for the rule where the combo box differs from the memo.
struct FakeHost : DataEntryHost {
    // Plain fields stand behind the interface, so a test can set any mix of rule and properties
    // without a widget or a focus.
    DataEntryProperties props;
    LocaleSettings locale;
    QString text;
    LastFilterRule rule = LastFilterRule::AlwaysCarriageReturn;
    bool wantReturns = true;

    const DataEntryProperties& EntryProperties() const override { return props; }
    const LocaleSettings& EntryLocale() const override { return locale; }
    QString EntryText() const override { return text; }
    void SetEntryText(const QString& t) override { text = t; }
    LastFilterRule EntryLastRule() const override { return rule; }
    bool EntryWantReturns() const override { return wantReturns; }
    // The key goes straight to the filter, with no window handler in between that could replace
    // it.
    void RaiseKeyPress(QChar& key) override { FilterKeyPress(*this, key); }
    void DefaultKeyDown(QKeyEvent*) override {}
};

// --- the character filter ------------------------------------------------------------

struct FilterCase {
    // The typed text is sent to an empty memo one key at a time, and the result is what the memo
    // then holds. Permitted and excluded characters adjust what the data type lets through.
    TDataType type;
    const char16_t* permitted;
    const char16_t* excluded;
    const char16_t* typed;
    const char16_t* result;
};

// The filter judges single characters, not the number they form, so "--1--" passes whole as an
// integer. In "12\b3 " the backspace removes the 2 and the space is dropped, leaving "13". A
// character both permitted and excluded is dropped: with a space in both lists, "a b" gives "ab".
const FilterCase kFilterCases[] = {
    {dtNormal, u"", u"", u"a b,ñ€ą", u"a b,ñ€ą"},
    {dtInteger, u"", u"", u"1a-2.", u"1-2"},
    {dtInteger, u"", u"", u"--1--", u"--1--"},
    {dtInteger, u"", u"", u"12\b3 ", u"13"},
    {dtNumericText, u"", u"", u"1a2", u"12"},
    {dtDecimal, u"", u"", u"1,5.2.", u"15.2."},
    {dtCurrency, u"", u"", u"1,5..", u"15.."},
    {dtAlphanumeric, u"", u"", u"a ñÑá-.9Z€", u"añÑ-.9Z"},
    {dtCharacter, u"", u"", u"ab 1ñ-", u"abñ"},
    {dtCharacter, u" ", u"", u"a b", u"a b"},
    {dtCharacter, u" ", u" ", u"a b", u"ab"},
    {dtCharacter, u"€", u"", u"€ą", u"€"},
    {dtDate, u"", u"", u"12/05-2024a.", u"12/05-2024"},
    {dtTime, u"", u"", u"12:30-a", u"12:30"},
    {dtTime, u"", u"", u"1\b", u""},
    // Every letter of the code page has its capital; one without a capital
    // there (or with no one-letter capital) stays; outside the code page
    // nothing changes.
    {dtUpcase, u"", u"", u"añáÿšœ1", u"AÑÁŸŠŒ1"},
    {dtUpcase, u"", u"", u"ßµą", u"ßµą"},
    // Upper-cased before the exclusion test.
    {dtUpcase, u"", u"Ñ", u"ñaÑ", u"A"},
    {dtBoolean, u"x", u"", u"x", u"x"},
};

TEST(DataEntryRules, TypedCharactersAreFilteredByDataType)
{
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " typing "
                                        << QString::fromUtf16(c.typed).toStdString());
        // A new memo for each case keeps text and properties from leaking into the next.
        TFlatMemo memo(TFlatMemo::Variant::Hitovia);
        memo.DataEntry.DataType = c.type;
        memo.DataEntry.CharactersPermited = QString::fromUtf16(c.permitted);
        memo.DataEntry.CharactersExcluded = QString::fromUtf16(c.excluded);
        Type(&memo, QString::fromUtf16(c.typed));
        EXPECT_EQ(memo.toPlainText(), QString::fromUtf16(c.result));
    }
}

TEST(DataEntryRules, CharactersFromAnInputMethodAreFilteredToo)
{
    TFlatMemo memo(TFlatMemo::Variant::Hitovia);
    memo.DataEntry.DataType = dtUpcase;
    memo.DataEntry.CharactersExcluded = QStringLiteral("1");
    QInputMethodEvent composed;
    // Composed text arrives as one string and not as key presses, yet each character is filtered
    // by itself: "á" becomes "Á", the excluded "1" goes, and "ñ" becomes "Ñ".
    composed.setCommitString(QStringLiteral("á1ñ"));
    QApplication::sendEvent(&memo, &composed);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("ÁÑ"));
}

// --- the boolean rule ----------------------------------------------------------------

struct BooleanCase {
    const char16_t* before;
    int key;         // a Qt key, or 0 to type `ch`
    char16_t ch;
    const char16_t* after;
};

// The letters s and n, the digits and the signs set a fixed answer, and Backspace and Delete both
// mean "NO". A space turns exactly "SI" into "NO" and anything else into "SI", so lower-case "si"
// becomes "SI". Other keys, such as "x" or Return, leave the text as it was.
const BooleanCase kBooleanCases[] = {
    {u"x", 0, u's', u"SI"},
    {u"", 0, u'S', u"SI"},
    {u"NO", 0, u'1', u"SI"},
    {u"NO", 0, u'+', u"SI"},
    {u"SI", 0, u'n', u"NO"},
    {u"SI", 0, u'N', u"NO"},
    {u"SI", 0, u'0', u"NO"},
    {u"SI", 0, u'-', u"NO"},
    {u"SI", 0, u' ', u"NO"},
    {u"", 0, u' ', u"SI"},
    {u"si", 0, u' ', u"SI"},
    {u"NO", 0, u' ', u"SI"},
    {u"SI", Qt::Key_Backspace, 0, u"NO"},
    {u"SI", Qt::Key_Delete, 0, u"NO"},
    {u"NO", 0, u'x', u"NO"},
    {u"SI", Qt::Key_Return, 0, u"SI"},
};

TEST(DataEntryRules, BooleanKeysSetTheWholeText)
{
    for (const BooleanCase& c : kBooleanCases) {
        const QString before = QString::fromUtf16(c.before);
        SCOPED_TRACE(testing::Message() << before.toStdString() << " key " << c.key << " char "
                                        << char(c.ch));
        TFlatMemo memo(TFlatMemo::Variant::Hitovia);
        memo.DataEntry.DataType = dtBoolean;
        // With navigation off, Return cannot queue a focus move, and the case shows the boolean
        // rule alone.
        memo.DataEntry.Navigation = 0;
        memo.setPlainText(before);
        // setPlainText leaves the caret at the start. At the end, an ordinary Backspace would
        // leave "S" and an ordinary Delete would do nothing, so "NO" proves that the rule took the
        // key.
        memo.moveCursor(QTextCursor::End);
        if (c.key)
            QTest::keyClick(&memo, Qt::Key(c.key));
        else
            Type(&memo, QString(QChar(c.ch)));
        EXPECT_EQ(memo.toPlainText(), QString::fromUtf16(c.after));
    }
}

TEST(DataEntryRules, BooleanRuleRaisesChangeOnlyWhenTheTextChanges)
{
    TFlatMemo memo(TFlatMemo::Variant::Partivia);
    memo.DataEntry.DataType = dtBoolean;
    // The first "s" turns the empty text into "SI", one change. The second asks for the text
    // already there, and writing it again would raise a needless change.
    QSignalSpy changes(&memo, &QPlainTextEdit::textChanged);
    Type(&memo, QStringLiteral("s"));
    EXPECT_EQ(changes.count(), 1);
    Type(&memo, QStringLiteral("S"));
    EXPECT_EQ(changes.count(), 1);
}

// --- the last rule -----------------------------------------------------------------

TEST(DataEntryRules, LastRuleDiffersBetweenMemoAndComboBox)
{
    struct Case {
        LastFilterRule rule;
        bool wantReturns;
        char16_t ch;
        bool passes;
    };
    // BreaksUnlessWantReturns drops CR, LF and Tab together, and only while returns are not
    // wanted. AlwaysCarriageReturn drops CR whatever that setting says and lets LF and Tab
    // through.
    const Case cases[] = {
        {LastFilterRule::BreaksUnlessWantReturns, false, u'\r', false},
        {LastFilterRule::BreaksUnlessWantReturns, false, u'\n', false},
        {LastFilterRule::BreaksUnlessWantReturns, false, u'\t', false},
        {LastFilterRule::BreaksUnlessWantReturns, false, u'a', true},
        {LastFilterRule::BreaksUnlessWantReturns, true, u'\r', true},
        {LastFilterRule::BreaksUnlessWantReturns, true, u'\n', true},
        {LastFilterRule::BreaksUnlessWantReturns, true, u'\t', true},
        {LastFilterRule::AlwaysCarriageReturn, false, u'\r', false},
        {LastFilterRule::AlwaysCarriageReturn, true, u'\r', false},
        {LastFilterRule::AlwaysCarriageReturn, false, u'\n', true},
        {LastFilterRule::AlwaysCarriageReturn, false, u'\t', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rule) << c.wantReturns << " code " << int(c.ch));
        FakeHost host;
        host.rule = c.rule;
        host.wantReturns = c.wantReturns;
        // Even a permitted character meets the last rule.
        host.props.CharactersPermited = QString(QChar(c.ch));
        // The filter reports through its reference argument: a refused character comes back as a
        // null QChar, an accepted one unchanged.
        QChar key(c.ch);
        FilterKeyPress(host, key);
        EXPECT_EQ(key, c.passes ? QChar(c.ch) : QChar());
    }
}

TEST(DataEntryRules, MemoWithoutWantReturnsTypesNoBreakOrTab)
{
    TFlatMemo memo(TFlatMemo::Variant::Hitovia);
    // Navigation is off so that Enter is only a question of text here and moves no focus.
    memo.DataEntry.Navigation = 0;
    memo.SetWantReturns(false);
    // With tabs wanted, the Tab key reaches the memo as a character instead of moving the focus.
    // It is still dropped, because the last rule looks at WantReturns and not at WantTabs.
    memo.SetWantTabs(true);
    Type(&memo, QStringLiteral("a\rb\tc"));
    // Ctrl+Return and the keypad's Enter are other ways to a line break, and they must be stopped
    // as well.
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abc"));

    // The same memo now takes breaks and tabs, so the new text follows the "abc" left from above.
    memo.SetWantReturns(true);
    Type(&memo, QStringLiteral("\rd\t"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abc\nd\t"));
}

// --- navigation ----------------------------------------------------------------------

TEST(DataEntryRules, DefaultNavigationMovesTheFocusLikeTab)
{
    FocusWindow f;
    // Without wanted returns, the Enter further down moves the focus and leaves the text alone.
    f.memo->SetWantReturns(false);
    f.memo->setPlainText(QStringLiteral("uno\ndos"));
    f.FocusMemo();

    // The key only queues a Tab for later. Nothing has moved until processEvents delivers it, so
    // each check of the new focus needs that call first.
    QTest::keyClick(f.memo, Qt::Key_Down);
    EXPECT_TRUE(f.memo->hasFocus()) << "the move waits until the key has been handled";
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.after->hasFocus());

    f.FocusMemo();
    // The caret goes to position 7, the end of "uno\ndos" (3 + 1 + 3). An Up that also reached the
    // editor would carry it to the first line.
    f.memo->moveCursor(QTextCursor::End);
    QTest::keyClick(f.memo, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.before->hasFocus());
    EXPECT_EQ(f.memo->textCursor().position(), 7) << "a consumed Up does not move the caret";

    f.FocusMemo();
    QTest::keyClick(f.memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.after->hasFocus());
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("uno\ndos"));

    // Each injected Tab reaches whoever has the focus when it arrives.
    f.FocusMemo();
    // Both Tabs are queued while the memo has the focus. The first moves it to the last editor,
    // the second is delivered there and wraps round to the first. The memo's text stays free of
    // tabs.
    QTest::keyClick(f.memo, Qt::Key_Down);
    QTest::keyClick(f.memo, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.before->hasFocus());
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("uno\ndos"));
}

// An Enter whose run showed a box: by the time the Tab arrives the box has
// closed, but its window is not active again yet and no widget has the
// focus. The Tab still moves the window's focus on, as one typed once it is
// active would.
TEST(DataEntryRules, NavigationMovesOnWhileItsWindowIsNotYetActiveAgain)
{
    FocusWindow f;
    f.memo->SetWantReturns(false);
    f.FocusMemo();
    // The order is the point of the test: the Tab is queued while the memo has the focus, then the
    // window loses its active state, and only after that is the Tab delivered.
    QTest::keyClick(f.memo, Qt::Key_Return);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QCoreApplication::processEvents();
    // On activation the window gives the focus to the child it remembers, which the Tab has moved
    // from the memo to the next editor by then.
    QApplication::setActiveWindow(&f.window);
    EXPECT_TRUE(f.after->hasFocus());
}

TEST(DataEntryRules, EnterWithWantReturnsBreaksTheLineAndMovesOn)
{
    // WantReturns is left at its default, so Enter does two things: the key still reaches the memo
    // and adds the break, and the queued Tab then moves the focus.
    FocusWindow f;
    f.FocusMemo();
    Type(f.memo, QStringLiteral("ab"));
    QTest::keyClick(f.memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("ab\n"));
    EXPECT_TRUE(f.after->hasFocus());
}

TEST(DataEntryRules, EmptyNavigationLeavesKeysToTheMemo)
{
    FocusWindow f;
    // No navigation flags means no key is turned into a Tab, so arrows and Enter do their ordinary
    // editing work.
    f.memo->DataEntry.Navigation = 0;
    f.memo->setPlainText(QStringLiteral("uno\ndos"));
    f.FocusMemo();
    f.memo->moveCursor(QTextCursor::End);

    // From the end of "dos" the caret goes up to block 0 and back down to block 1. Both lines have
    // three letters, so it returns to the very end, and the Return then adds its break after
    // "dos".
    QTest::keyClick(f.memo, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.memo->hasFocus());
    EXPECT_EQ(f.memo->textCursor().blockNumber(), 0);
    QTest::keyClick(f.memo, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.memo->textCursor().blockNumber(), 1);
    QTest::keyClick(f.memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.memo->hasFocus());
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("uno\ndos\n"));
}

TEST(DataEntryRules, CursorOnlyNavigationLeavesEnterToTheMemo)
{
    FocusWindow f;
    // The flag covers the arrow keys alone: Enter breaks the line and stays, while Down still
    // leaves the memo.
    f.memo->DataEntry.Navigation = AllowCursor;
    f.FocusMemo();
    QTest::keyClick(f.memo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.memo->hasFocus());
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("\n"));
    QTest::keyClick(f.memo, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.after->hasFocus());
}

// --- masks on focus exit and entry ---------------------------------------------------

struct MaskCase {
    // The format is set first, then the text; onExit is the text after the focus has gone in and
    // out once, and onEntry the text after it comes back.
    const char16_t* format;
    const char16_t* text;
    const char16_t* onExit;
    const char16_t* onEntry;  // when the focus comes back
};

// Entry undoes a format only when the text reads as a plain number: "12.50" goes back to "12.5",
// but "1,234.50" keeps its thousands comma and stays. Text that is no number becomes "0.00" under
// a numeric mask and stays as it is under a date mask. With an empty format "12.50" is left alone
// both ways.
const MaskCase kMaskCases[] = {
    {u"0.00", u"12.5", u"12.50", u"12.5"},
    {u"#,##0.00", u"1234.5", u"1,234.50", u"1,234.50"},
    {u"#,##0.00", u"abc", u"0.00", u"0"},
    {u"dd/mm/yyyy", u"hola", u"hola", u"hola"},
    {u">", u"ñandú", u"ÑANDÚ", u"ÑANDÚ"},
    {u"<", u"ÑANDÚ 7", u"ñandú 7", u"ñandú 7"},
    {u"0.00", u"007", u"7.00", u"7"},
    {u"0.00", u"1e3", u"1000.00", u"1000"},
    {u"", u"12.50", u"12.50", u"12.50"},
};

TEST(DataEntryRules, FormatAppliesOnFocusExitAndNormalisesOnEntry)
{
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        FocusWindow f;
        f.memo->DataEntry.Format = QString::fromUtf16(c.format);
        f.memo->setPlainText(QString::fromUtf16(c.text));
        // Setting the text from code applies no mask; formatting waits for the focus to move.
        EXPECT_EQ(f.memo->toPlainText(), QString::fromUtf16(c.text)) << "setting only stores";
        // This first entry already normalises, so "007" is "7" before the exit turns it into
        // "7.00".
        f.FocusMemo();
        f.LeaveMemo();
        EXPECT_EQ(f.memo->toPlainText(), QString::fromUtf16(c.onExit));
        f.FocusMemo();
        EXPECT_EQ(f.memo->toPlainText(), QString::fromUtf16(c.onEntry));
    }
}

TEST(DataEntryRules, EntryWritesTheLocaleDecimalSeparator)
{
    FocusWindow f;
    LocaleSettings comma;
    comma.DecimalSeparator = u',';
    comma.ThousandsSeparator = QStringLiteral(".");
    // The stored text uses a point although the locale's decimal separator is a comma. Entry reads
    // 12.5 from it and writes "12,5", so the two sides of the rule use different separators.
    f.memo->Locale = comma;
    f.memo->DataEntry.Format = QStringLiteral("0.00");
    f.memo->setPlainText(QStringLiteral("12.50"));
    f.FocusMemo();
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("12,5"));
}

TEST(DataEntryRules, RulesRaiseChangeAndCanBeReplacedByTheWindow)
{
    FocusWindow f;
    f.memo->DataEntry.Format = QStringLiteral("0.00");
    f.memo->setPlainText(QStringLiteral("3"));
    int changes = 0;
    // The counter is attached after the text is set, so it sees only what the rules write. Entry
    // would write the same "3" and so raises nothing; the exit writes "3.00" and raises one
    // change.
    f.memo->OnChange = [&changes](QObject*) { ++changes; };
    f.FocusMemo();
    EXPECT_EQ(changes, 0) << "'3' is already in its plain form";
    f.LeaveMemo();
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("3.00"));
    EXPECT_EQ(changes, 1);

    // A window's own handlers take the rules' places.
    QObject* exitSender = nullptr;
    f.memo->OnExit = [&exitSender](QObject* sender) { exitSender = sender; };
    // With the window's handler in place the integer filter no longer runs: "x" would be dropped
    // by dtInteger, but arrives as "X".
    f.memo->OnKeyPress = [](QObject*, QChar& key) { key = key.toUpper(); };
    f.memo->DataEntry.DataType = dtInteger;
    // The entry rule was not replaced, so it still turns "3.00" back into "3", and typing at the
    // end gives "3X".
    f.FocusMemo();
    f.memo->moveCursor(QTextCursor::End);
    Type(f.memo, QStringLiteral("x"));
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("3X"));
    // The format is still "0.00", so a "1" that stays "1" after leaving shows that the built-in
    // exit rule did not run beside the handler.
    f.memo->setPlainText(QStringLiteral("1"));
    f.LeaveMemo();
    EXPECT_EQ(exitSender, f.memo);
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("1"));
}

TEST(DataEntryRules, SelectAllOnEntryOnlyInTheGeneratorsMemo)
{
    struct Case {
        TFlatMemo::Variant variant;
        bool autoSelect;
        bool selects;
    };
    // The setting alone is not enough: the Partivia variant selects nothing even with it on.
    const Case cases[] = {
        {TFlatMemo::Variant::Hitovia, true, true},
        {TFlatMemo::Variant::Hitovia, false, false},
        {TFlatMemo::Variant::Partivia, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.variant) << c.autoSelect);
        FocusWindow f(c.variant);
        f.memo->SetAutoSelect(c.autoSelect);
        // The text must be in place before the focus arrives, since the selection is made on
        // entry.
        f.memo->setPlainText(QStringLiteral("C:/tracks/ruta.plt"));
        f.FocusMemo();
        EXPECT_EQ(f.memo->textCursor().selectedText(),
                  c.selects ? QStringLiteral("C:/tracks/ruta.plt") : QString());
    }
}

// --- the flat twins of the common helpers --------------------------------------------

TEST(DataEntryRules, FlatFormatByMaskDiffersFromTheCommonOneInThreePoints)
{
    const LocaleSettings dot;
    struct Case {
        const char16_t* text;
        const char16_t* mask;
        const char16_t* flat;
        const char16_t* common;
    };
    // With an empty mask the flat version rewrites only a text that is wholly one plain number: "
    // 007" gives "7", but "1,234" and "12 km" stay. The common version returns an empty text for
    // all of these. Its case masks change only unaccented letters, so "ñandú" becomes "ñANDú".
    const Case cases[] = {
        // An empty mask keeps the text, and normalises one plain number.
        {u"hola", u"", u"hola", u""},
        {u"12.50", u"", u"12.5", u""},
        {u"1e3", u"", u"1000", u""},
        {u" 007", u"", u"7", u""},
        {u"1,234", u"", u"1,234", u""},
        {u"12 km", u"", u"12 km", u""},
        {u"", u"0.00", u"", u""},
        // Case kinds reach every letter; "<" wins over ">".
        {u"ñandú", u">", u"ÑANDÚ", u"ñANDú"},
        {u"ÑANDÚ", u"<>", u"ñandú", u"ÑandÚ"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString mask = QString::fromUtf16(c.mask);
        SCOPED_TRACE((text + QStringLiteral(" | ") + mask).toStdString());
        // Both functions get the same value, mask and locale, so a difference in the results comes
        // from the functions themselves.
        EXPECT_EQ(FlatFormatByMask(TValue(text), mask, dot), QString::fromUtf16(c.flat));
        EXPECT_EQ(FormatByMask(TValue(text), mask, dot), QString::fromUtf16(c.common));
    }
    // Text after the number is ignored, so "12.5 km" gives 12.5. No locale is passed, and a comma
    // is no decimal mark: "0,5" gives 5, not one half.
    EXPECT_EQ(FlatStrToNumber(u"12.5 km"), 12.5);
    EXPECT_EQ(FlatStrToNumber(u"0,5"), 5.0);
}

}  // namespace
