// SPDX-License-Identifier: GPL-3.0-or-later
// The data-entry rules on any properties and any typed characters. The input
// is one byte of data type (values beyond the known types included), one
// byte of options (navigation, memo or combo box, WantReturns), then UTF-16
// text split at U+0000 into the permitted characters, the excluded
// characters, the display mask and what is typed. Every typed character goes
// through the filter and is checked against the table of allowed characters
// written out here again; then through the whole key press, the committed
// text of an input method and the focus entry and exit rules.
#include "FuzzSupport.h"
#include "flat/DataEntryRules.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstddef>
#include <cstdint>

namespace {

struct Host : DataEntryHost {
    DataEntryProperties props;
    LocaleSettings locale;
    QString text;
    LastFilterRule rule = LastFilterRule::BreaksUnlessWantReturns;
    bool wantReturns = true;
    bool selectsAll = false;

    const DataEntryProperties& EntryProperties() const override { return props; }
    const LocaleSettings& EntryLocale() const override { return locale; }
    QString EntryText() const override { return text; }
    void SetEntryText(const QString& t) override { text = t; }
    LastFilterRule EntryLastRule() const override { return rule; }
    bool EntryWantReturns() const override { return wantReturns; }
    bool EntrySelectsAllOnEnter() const override { return selectsAll; }
    void RaiseKeyPress(QChar& key) override { FilterKeyPress(*this, key); }
    void DefaultKeyDown(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Backspace)
            text.chop(1);
        else
            text += event->text();
    }
};

// The characters a data type lets through, besides the permitted ones.
bool Allowed(int type, QChar c)
{
    const QString digits = QStringLiteral("0123456789");
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\u00D1\u00F1");
    const QString backspace(QChar(8));
    switch (type) {
    case dtInteger:
    case dtNumericText:
        return (backspace + u'-' + digits).contains(c);
    case dtDecimal:
    case dtCurrency:
        return (backspace + QStringLiteral("-.") + digits).contains(c);
    case dtAlphanumeric:
        return (backspace + QStringLiteral("-.") + digits + letters).contains(c);
    case dtCharacter:
        return (backspace + letters).contains(c);
    case dtDate:
        return (backspace + QStringLiteral("-/") + digits).contains(c);
    case dtTime:
        return (backspace + u':' + digits).contains(c);
    case dtBoolean:
        return false;
    default:
        return true;
    }
}

// Private-use characters stand for the keys that type nothing.
int KeyFor(QChar c)
{
    switch (c.unicode()) {
    case 0xE000: return Qt::Key_Up;
    case 0xE001: return Qt::Key_Down;
    case 0xE002: return Qt::Key_Delete;
    case '\r': return Qt::Key_Return;
    case '\n': return Qt::Key_Enter;
    case '\t': return Qt::Key_Tab;
    case 8: return Qt::Key_Backspace;
    default: return Qt::Key_unknown;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);  // lives as long as the fuzzing run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Host host;
    const int type = data[0] % 16;
    host.props.DataType = static_cast<TDataType>(type);
    host.props.Navigation = data[1] & 7;
    host.rule = data[1] & 8 ? LastFilterRule::AlwaysCarriageReturn : LastFilterRule::BreaksUnlessWantReturns;
    host.wantReturns = data[1] & 16;
    host.selectsAll = data[1] & 32;
    const QString all = QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 2),
                                           static_cast<qsizetype>((size - 2) / 2));
    const QStringList fields = all.split(QChar(0));
    host.props.CharactersPermited = fields.value(0);
    host.props.CharactersExcluded = fields.value(1);
    host.props.Format = fields.value(2);
    const QString typed = fields.mid(3).join(QChar(0));

    for (QChar c : typed) {
        const QString before = host.text;
        QChar key = c;
        FilterKeyPress(host, key);
        if (type == dtBoolean && !host.props.CharactersPermited.contains(c))
            Require(host.text == before || host.text == u"SI" || host.text == u"NO", "a boolean text is SI or NO");
        else
            Require(host.text == before, "the filter changes the text of a boolean only");
        if (type != dtUpcase) {
            QChar expected = c;
            if (!host.props.CharactersPermited.contains(c) && !Allowed(type, c))
                expected = QChar();
            if (!expected.isNull() && host.props.CharactersExcluded.contains(expected))
                expected = QChar();
            const bool breakOrTab = expected == u'\t' || expected == u'\n' || expected == u'\r';
            if (host.rule == LastFilterRule::BreaksUnlessWantReturns ? !host.wantReturns && breakOrTab
                                                                      : expected == u'\r')
                expected = QChar();
            Require(key == expected, "the filter lets through exactly the allowed characters");
        }

        const int qtKey = KeyFor(c);
        const bool typesNothing = c.unicode() >= 0xE000 && c.unicode() <= 0xE002;
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, typesNothing ? QString() : QString(c));
        DataEntryKeyPress(host, &press);
    }
    FilterCommittedText(host, typed);
    FormatOnEnter(host);
    FormatOnExit(host);
    // The focus keys posted for Up, Down and Enter.
    QCoreApplication::processEvents();
    return 0;
}
