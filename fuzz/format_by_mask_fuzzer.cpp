// SPDX-License-Identifier: GPL-3.0-or-later
// FormatByMask and FlatFormatByMask on any value and mask. The input is
// "<options byte><mask>\x01<value text>" in Latin-1; the options choose a
// number, a text or a date as the value and the locale's separators. The
// only error either may raise is the RunError of a date mask over a value
// that is not a date; their fixed answers must hold: an empty value text, an
// empty mask and a plain text mask.
#include "FuzzSupport.h"
#include "flat/FlatUtilitys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool HasMarker(const QString& mask)
{
    for (QChar c : mask)
        if (QStringView(u"0#.%,<>/:").contains(c) || QStringView(u"wdyqhnsta").contains(c.toLower()))
            return true;
    return mask.contains(u"currency", Qt::CaseInsensitive);
}

// The one error either may raise: a date mask over a value whose text is
// not a date, which the message quotes: a text as it is, a number as its
// general number text.
void RequireNotADate(const RunError& error, const TValue& value, const LocaleSettings& locale)
{
    const QString suffix = QStringLiteral("' no es una fecha válida.");
    const QString& message = error.Message();
    Require(message.startsWith(u'\'') && message.endsWith(suffix), "the only error is a value that is not a date");
    const QString quoted = message.mid(1, message.size() - 1 - suffix.size());
    if (const QString* text = std::get_if<QString>(&value))
        Require(quoted == *text, "the message quotes the text");
    if (const double* number = std::get_if<double>(&value))
        Require(quoted == GeneralNumberText(*number, locale), "the message quotes the number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype split = rest.indexOf('\x01');
    const QString mask = QString::fromLatin1(split < 0 ? rest : rest.left(split));
    const QString text = split < 0 ? QString() : QString::fromLatin1(rest.mid(split + 1));

    LocaleSettings locale;
    if (options & 1) {
        locale.DecimalSeparator = u',';
        locale.ThousandsSeparator = QStringLiteral(".");
    }
    if (options & 2)
        locale.DateOrder = QStringLiteral("YMD");

    TValue value = text;
    if ((options & 12) == 4 && text.size() >= 8) {
        double number;
        std::memcpy(&number, text.toLatin1().constData(), sizeof number);
        value = number;
    } else if ((options & 12) == 8) {
        value = QDateTime(QDate(1899, 12, 30).addDays(text.size() * 977 - 40000), QTime(0, 0).addSecs(text.size() * 61));
    }

    QString common, flat;
    try {
        common = FormatByMask(value, mask, locale);
    } catch (const RunError& error) {
        RequireNotADate(error, value, locale);
    }
    try {
        flat = FlatFormatByMask(value, mask, locale);
    } catch (const RunError& error) {
        RequireNotADate(error, value, locale);
    }
    if (std::holds_alternative<QString>(value)) {
        if (text.isEmpty())
            Require(common.isEmpty() && flat.isEmpty(), "an empty value text gives an empty result");
        if (mask.isEmpty())
            Require(common.isEmpty(), "an empty mask gives an empty result");
        if (!mask.isEmpty() && !HasMarker(mask))
            Require(common == text, "a mask without markers leaves the text as it is");
    }
    return 0;
}
