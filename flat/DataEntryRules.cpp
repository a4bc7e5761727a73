// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat/DataEntryRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

// --- the flat controls' number and mask twins -----------------------------------

double FlatStrToNumber(QStringView text)
{
    return StrToNumber(text);
}

// The flat controls keep an empty mask meaningful (it normalises a plain
// number), fall back to the number kind for a text that is one number, and
// change the case of every letter of the code page.
QString FlatFormatByMask(const TValue& value, QStringView mask, const LocaleSettings& locale)
{
    MaskRules rules;
    rules.EmptyMaskGivesEmpty = false;
    rules.NumberFallback = true;
    rules.AllLettersCase = true;
    return FormatByMask(value, mask, locale, rules);
}

// --- characters ------------------------------------------------------------------

namespace {

// Unicode of the bytes 0x80..0x9F; 0 where the code page leaves a byte unused.
constexpr char16_t kHighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kUpperNTilde = 0xD1;
constexpr int kLowerNTilde = 0xF1;

bool IsDigit(int b) { return b >= '0' && b <= '9'; }
bool IsAsciiLetter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool IsSpanishLetter(int b) { return IsAsciiLetter(b) || b == kUpperNTilde || b == kLowerNTilde; }

// Whether the data type's filter lets the byte through; -1 (a character the
// code page lacks) is in no set.
bool TypeLetsThrough(TDataType type, int b)
{
    switch (type) {
    case dtNormal:
    case dtUpcase:
        return true;
    case dtInteger:
    case dtNumericText:
        return b == kBackspace || b == '-' || IsDigit(b);
    case dtDecimal:
    case dtCurrency:
        return b == kBackspace || b == '-' || b == '.' || IsDigit(b);
    case dtAlphanumeric:
        return b == kBackspace || b == '-' || b == '.' || IsDigit(b) || IsSpanishLetter(b);
    case dtCharacter:
        return b == kBackspace || IsSpanishLetter(b);
    case dtDate:
        return b == kBackspace || b == '-' || b == '/' || IsDigit(b);
    case dtTime:
        return b == kBackspace || b == ':' || IsDigit(b);
    case dtBoolean:
        return false;
    }
    return true;  // a stored value beyond the known types filters nothing
}

// Upper case within the code page: a letter whose capital the code page
// lacks (or that has no single-character capital) stays as it is.
QChar UpperCase1252(QChar c)
{
    if (Windows1252Byte(c) < 0)
        return c;
    const QChar upper = c.toUpper();
    return Windows1252Byte(upper) >= 0 ? upper : c;
}

void SetTextIfChanged(DataEntryHost& host, const QString& text)
{
    if (host.EntryText() != text)
        host.SetEntryText(text);
}

// dtBoolean: the typed character never goes in; some characters set the
// whole text instead.
void ApplyBooleanKey(DataEntryHost& host, int b)
{
    switch (b) {
    case '+': case '1': case 'S': case 's':
        SetTextIfChanged(host, QStringLiteral("SI"));
        break;
    case kBackspace: case '-': case '0': case 'N': case 'n':
        SetTextIfChanged(host, QStringLiteral("NO"));
        break;
    case ' ':
        SetTextIfChanged(host, host.EntryText() == u"SI" ? QStringLiteral("NO") : QStringLiteral("SI"));
        break;
    default:
        break;
    }
}

bool IsBreakOrTab(QChar c)
{
    return c == QChar(kTab) || c == QChar(kLineFeed) || c == QChar(kCarriageReturn);
}

void RunDefaultKeyDown(DataEntryHost& host, QKeyEvent* event)
{
    const QString before = host.EntryText();
    host.DefaultKeyDown(event);
    host.AfterDefaultKeyDown(before);
}

// The key a rewritten character is delivered with: the editing keys keep
// their meaning, any other character keeps the key that typed it unless
// that key was an editing key.
int KeyForCharacter(QChar c, int originalKey)
{
    switch (c.unicode()) {
    case kCarriageReturn:
    case kLineFeed:
        return Qt::Key_Return;
    case kTab:
        return Qt::Key_Tab;
    case kBackspace:
        return Qt::Key_Backspace;
    default:
        break;
    }
    switch (originalKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
        return Qt::Key_unknown;
    default:
        return originalKey;
    }
}

}  // namespace

int Windows1252Byte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kHighControlRange[i] != 0 && kHighControlRange[i] == u)
            return 0x80 + i;
    return -1;
}

QChar TypedCharacter(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar((mods & Qt::ControlModifier) ? kLineFeed : kCarriageReturn);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (mods & Qt::ControlModifier) ? QChar() : QChar(kTab);
    case Qt::Key_Backspace:
        return QChar(kBackspace);
    case Qt::Key_Delete:
        return QChar();
    default:
        break;
    }
    // Alt with a letter is a mnemonic, not typing (AltGr, reported as
    // Ctrl+Alt, does type).
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier))
        return QChar();
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).category() == QChar::Other_Control)
        return QChar();
    // A character beyond one UTF-16 unit is judged by its first unit, which
    // the code page lacks, like any character outside it.
    return text.at(0);
}

// --- the rules ------------------------------------------------------------------

void FilterKeyPress(DataEntryHost& host, QChar& key)
{
    const DataEntryProperties& p = host.EntryProperties();

    if (p.DataType == dtUpcase)
        key = UpperCase1252(key);

    if (!p.CharactersPermited.contains(key)) {
        const int b = Windows1252Byte(key);
        if (p.DataType == dtBoolean) {
            ApplyBooleanKey(host, b);
            key = QChar();
        } else if (!TypeLetsThrough(p.DataType, b)) {
            key = QChar();
        }
    }

    if (!key.isNull() && p.CharactersExcluded.contains(key))
        key = QChar();

    switch (host.EntryLastRule()) {
    case LastFilterRule::BreaksUnlessWantReturns:
        if (!host.EntryWantReturns() && IsBreakOrTab(key))
            key = QChar();
        break;
    case LastFilterRule::AlwaysCarriageReturn:
        if (key == QChar(kCarriageReturn))
            key = QChar();
        break;
    }
}

bool NavigationKeyDown(DataEntryHost& host, int qtKey)
{
    const DataEntryProperties& p = host.EntryProperties();
    const bool cursor = (p.Navigation & AllowCursor) != 0;
    const bool enter = (p.Navigation & AllowEnter) != 0;

    if (qtKey == Qt::Key_Delete && p.DataType == dtBoolean) {
        SetTextIfChanged(host, QStringLiteral("NO"));
        return true;
    }
    QWidget* control = dynamic_cast<QWidget*>(&host);
    if (qtKey == Qt::Key_Up && cursor) {
        PostFocusKey(true, control);
        return true;
    }
    if ((qtKey == Qt::Key_Down && cursor)
        || ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && enter)) {
        PostFocusKey(false, control);
        return true;
    }
    return false;
}

void FormatOnEnter(DataEntryHost& host)
{
    try {
        const DataEntryProperties& p = host.EntryProperties();
        if (!p.Format.isEmpty())
            SetTextIfChanged(host, FlatFormatByMask(TValue(host.EntryText()), QStringView(),
                                                    host.EntryLocale()));
        if (host.EntrySelectsAllOnEnter())
            host.SelectAllEntryText();
    } catch (...) {
        // A text the formatter cannot take stays as typed.
    }
}

void FormatOnExit(DataEntryHost& host)
{
    try {
        const DataEntryProperties& p = host.EntryProperties();
        if (!p.Format.isEmpty())
            SetTextIfChanged(host, FlatFormatByMask(TValue(host.EntryText()), p.Format,
                                                    host.EntryLocale()));
    } catch (...) {
        // A date mask over a text that is no date leaves the text as typed.
    }
}

KeyPressSlot MakeFilterKeyPress(DataEntryHost& host)
{
    return [&host](QObject*, QChar& key) { FilterKeyPress(host, key); };
}

NotifySlot MakeFormatOnEnter(DataEntryHost& host)
{
    return [&host](QObject*) { FormatOnEnter(host); };
}

NotifySlot MakeFormatOnExit(DataEntryHost& host)
{
    return [&host](QObject*) { FormatOnExit(host); };
}

void DataEntryKeyPress(DataEntryHost& host, QKeyEvent* event)
{
    event->accept();
    // A consumed key gets no default handling, but the character it types
    // (Enter's carriage return) still goes through the filter like any other.
    const bool consumed = NavigationKeyDown(host, event->key());
    const QChar typed = TypedCharacter(event);
    if (typed.isNull()) {
        if (!consumed)
            RunDefaultKeyDown(host, event);
        return;
    }

    QChar key = typed;
    host.RaiseKeyPress(key);
    if (key.isNull())
        return;
    if (key == typed) {
        RunDefaultKeyDown(host, event);
        return;
    }
    QKeyEvent rewritten(event->type(), KeyForCharacter(key, event->key()), event->modifiers(),
                        QString(key), event->isAutoRepeat(), event->count());
    RunDefaultKeyDown(host, &rewritten);
    event->setAccepted(rewritten.isAccepted());
}

QString FilterCommittedText(DataEntryHost& host, const QString& committed)
{
    QString kept;
    for (QChar c : committed) {
        host.RaiseKeyPress(c);
        if (!c.isNull())
            kept.append(c);
    }
    return kept;
}

void PostFocusKey(bool backwards, QWidget* typedInto)
{
    // Queued behind the current event, and sent to whoever holds the focus
    // when it is delivered: exactly what a Tab typed next would do. A key
    // that started a run which showed a box arrives here once the box has
    // closed, and its window may not be active again yet when the Tab is
    // delivered, with no widget holding the focus: the Tab then goes to the
    // control that the window gives the focus back to, which is where a Tab
    // typed once it is active would go.
    const QPointer<QWidget> source = typedInto;
    QMetaObject::invokeMethod(
        qApp,
        [backwards, source] {
            QWidget* target = QApplication::focusWidget();
            if (!target && source)
                target = source->window()->focusWidget();
            if (!target)
                return;
            QKeyEvent press(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier, QStringLiteral("\t"));
            QApplication::sendEvent(target, &press);
        },
        Qt::QueuedConnection);
}
