// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Global.h"

#include "common/PlainDecimal.h"

#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

// --- locale -------------------------------------------------------------------

namespace {

// The first character of a date or time format that is not a format letter.
QChar FirstSeparator(const QString& format, QChar fallback)
{
    // Letters, quotes and blanks are skipped, so "dd/MM/yyyy" gives "/" and quoted words never
    // count. A format with nothing else in it gives the fallback.
    for (QChar c : format)
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    return fallback;
}

// The order comes from where the first d, M and y stand. "M/d/yy" has M at 0, d at 2 and y at 4,
// which gives MDY. The search is case-sensitive because QLocale writes months as M and minutes as
// m. A missing letter has position -1, so each test rules that out before comparing.
QString DateOrderOf(const QString& format)
{
    const qsizetype d = format.indexOf(u'd'), m = format.indexOf(u'M'), y = format.indexOf(u'y');
    if (y >= 0 && (y < d || d < 0) && (y < m || m < 0))
        return QStringLiteral("YMD");
    if (m >= 0 && d >= 0 && m < d)
        return QStringLiteral("MDY");
    return QStringLiteral("DMY");
}

}  // namespace

// The settings are read once, at the first call, and kept until the program ends. The returned
// reference therefore stays valid, but a later change of the system's locale is not seen.
const LocaleSettings& LocaleSettings::System()
{
    static const LocaleSettings settings = [] {
        const QLocale locale = QLocale::system();
        LocaleSettings s;
        const QString decimal = locale.decimalPoint();
        // An empty decimal point would make at(0) invalid, hence the test. Only the first UTF-16
        // unit is kept, as the field holds one character.
        s.DecimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.at(0);
        s.ThousandsSeparator = locale.groupSeparator();
        s.CurrencySymbol = locale.currencySymbol();
        const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
        s.DateSeparator = FirstSeparator(dateFormat, u'/');
        s.TimeSeparator = FirstSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
        s.DateOrder = DateOrderOf(dateFormat);
        return s;
    }();
    return settings;
}

// Works on a copy, so the user's settings stay as they are. Decimals get a point whatever the
// locale, and a thousands separator outside printable ASCII, such as a no-break space, becomes a
// plain space. An empty separator passes the test and stays empty.
LocaleSettings LocaleSettings::ForFiles(const LocaleSettings& user)
{
    LocaleSettings s = user;
    s.DecimalSeparator = u'.';
    bool ascii = true;
    for (QChar c : s.ThousandsSeparator)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (!ascii)
        s.ThousandsSeparator = QStringLiteral(" ");
    return s;
}

// --- parsing ------------------------------------------------------------------

namespace {

// Gives a character's code as an unsigned value for both text types. A plain char may be signed,
// and without the step through unsigned char the byte 0xE9 would be widened to 0xFFFFFFE9.
template <typename Char>
char32_t Code(Char c)
{
    if constexpr (std::is_same_v<Char, char>)
        return static_cast<unsigned char>(c);
    else
        return static_cast<char32_t>(c);
}

// The decimal grammar over any character type: leading blanks, optional sign,
// digits with an optional "." and more digits (at least one digit in all), an
// optional exponent whose digits must follow.
//
// Track files hold millions of numbers, so the common case (up to 15
// significant digits, small exponent) is computed directly: a mantissa below
// 2^53 times or divided by an exact power of ten is one correctly rounded
// operation, the same double that a full conversion gives.
template <typename Char>
qsizetype ParseDecimal(const Char* text, qsizetype n, double& value, bool* failed)
{
    value = 0;
    if (failed)
        *failed = false;
    const Char* const begin = text;
    const Char* const end = text + n;
    const Char* p = begin;
    // The subtraction is unsigned, so a code below "0" wraps to a huge value and one comparison
    // checks both ends of the range. The bounds test must come first, since q may equal end.
    auto digitAt = [&](const Char* q) { return q < end && Code(*q) - U'0' < 10; };

    while (p < end && Code(*p) == U' ')
        ++p;
    // The slow path below copies from here, after the blanks, because from_chars does not skip
    // leading blanks.
    const Char* const numberStart = p;
    const bool negative = p < end && Code(*p) == U'-';
    if (p < end && (Code(*p) == U'+' || Code(*p) == U'-'))
        ++p;
    // Leading zeros do not count towards the digits a mantissa can hold.
    // Counts are 64-bit: a line of the file can hold billions of digits.
    quint64 mantissa = 0;
    // The value read is mantissa x 10^scale. For "0.0012" the two zeros after the point take scale
    // to -2 and the digits 12 take it to -4, leaving mantissa 12 with 2 significant digits.
    qint64 significant = 0, scale = 0;
    qsizetype digits = 0;
    auto accumulate = [&](bool fraction) {
        const Char* first = p;
        // Zeros are skipped only while nothing else has been read. In the fraction each one still
        // lowers scale by one; in the integer part the flag subtracts 0. They do count in digits,
        // so "0" is a number.
        if (mantissa == 0)
            for (; p < end && Code(*p) == U'0'; ++p)
                scale -= fraction;
        const Char* firstSignificant = p;
        // Past 19 digits this may wrap round, which is defined for an unsigned type. The fast path
        // then refuses the mantissa by the count in significant, not by its value.
        for (; digitAt(p); ++p)
            mantissa = mantissa * 10 + (Code(*p) - U'0');
        significant += p - firstSignificant;
        if (fraction)
            scale -= p - firstSignificant;
        digits += p - first;
    };
    accumulate(false);
    if (p < end && Code(*p) == U'.') {
        ++p;
        // The point is consumed even when no digit follows, so "5." takes two characters. ".5" is
        // accepted as well, while "." alone has no digit and is not a number.
        accumulate(true);
    }
    const bool anyDigit = digits > 0;
    // No number at all is told by a count of 0 with failed still false. An out-of-range number
    // instead returns its length and sets failed.
    if (!anyDigit)
        return 0;
    int exponent = 0;
    if (p < end && (Code(*p) == U'e' || Code(*p) == U'E')) {
        // The exponent is read ahead with q, and p moves only once a digit is found. In "12em" the
        // number is thus "12", and the letters are left to the caller.
        const Char* q = p + 1;
        const bool negativeExponent = q < end && Code(*q) == U'-';
        if (q < end && (Code(*q) == U'+' || Code(*q) == U'-'))
            ++q;
        if (digitAt(q)) {
            // The cap keeps exponent * 10 within an int however many digits the text holds.
            for (; digitAt(q); ++q)
                exponent = std::min(exponent * 10 + static_cast<int>(Code(*q) - U'0'), 100000);
            p = q;
            if (negativeExponent)
                exponent = -exponent;
        }
    }
    const qsizetype consumed = p - begin;

    constexpr quint64 ExactMantissa = quint64(1) << 53;
    const qint64 power = scale + exponent;
    // "12.345" has mantissa 12345 and power -3, so the result is 12345 / 1000. 10^22 is the
    // largest power of ten that a double holds exactly, hence the limits. The digit count is
    // tested besides the mantissa because a wrapped mantissa could look small.
    if (significant <= 19 && mantissa <= ExactMantissa && power >= -22 && power <= 22) {
        const double m = static_cast<double>(mantissa);
        value = power < 0 ? m / ExactPowersOfTen[-power] : m * ExactPowersOfTen[power];
        if (negative)
            value = -value;
        return consumed;
    }

    // from_chars ignores the locale but rejects a leading plus sign, so pluses are left out:
    // "+1.5e+30" is converted as "1.5e30". The grammar above let only ASCII characters through, so
    // narrowing them to char loses nothing.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(p - numberStart));
    for (const Char* q = numberStart; q < p; ++q)
        if (Code(*q) != U'+')
            ascii.push_back(static_cast<char>(Code(*q)));
    double parsed = 0;
    const auto [stop, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    // Overflow and underflow both end here. value keeps the 0 set at the start, and the length is
    // still returned so that the caller can step over the number.
    if (error != std::errc() || stop != ascii.data() + ascii.size() || !std::isfinite(parsed)) {
        if (failed)
            *failed = true;
        return consumed;
    }
    value = parsed;
    return consumed;
}

}  // namespace

// The returned length counts UTF-16 units from the start of the text, with leading blanks
// included.
qsizetype ParseDecimalPrefix(QStringView text, double& value, bool* failed)
{
    return ParseDecimal(text.utf16(), text.size(), value, failed);
}

// The same grammar over bytes, so file text needs no conversion to QString first. The returned
// length counts bytes.
qsizetype ParseDecimalPrefix(QByteArrayView text, double& value, bool* failed)
{
    return ParseDecimal(text.data(), text.size(), value, failed);
}

// Commas and spaces are dropped wherever they stand, so "1,234.5 m" becomes "1234.5m" and gives
// 1234.5. A comma is never a decimal point here: "3,5" gives 35.
double StrToNumber(QStringView text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text)
        if (c != u',' && c != u' ')
            cleaned.append(c);

    // The longest leading part that is a number counts; a text that is not a
    // number at all, or whose number is out of range, gives 0.
    double value = 0;
    bool failed = false;
    ParseDecimalPrefix(cleaned, value, &failed);
    return failed ? 0.0 : value;
}

// --- number text ----------------------------------------------------------------

namespace {

// A finite non-zero magnitude as decimal digits d1 d2 ... and an exponent E
// such that the value is 0.d1d2... x 10^E. Built from the 18-digit expansion of
// the double, so that rounding to fewer digits rounds that digit string.
struct DecimalDigits {
    std::string Digits;  // no leading zero
    // 123.4 has the digits 1234 and exponent 3; 0.05 has the digit 5 and exponent -1.
    int Exponent = 0;
};

// Reads to_chars' scientific form "d.ddde±x" into digits and exponent.
DecimalDigits FromScientific(const char* begin, const char* end)
{
    DecimalDigits d;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.Digits.push_back(*p);
    // p stands on the "e". from_chars accepts a minus sign but no plus sign for integers, so a
    // plus is stepped over.
    if (p < end && p[1] == '+')
        ++p;
    std::from_chars(p + 1, end, d.Exponent);
    // The scientific form has one digit before the point and this form has none: "1.234e+02"
    // becomes 1234 with exponent 3.
    ++d.Exponent;
    return d;
}

// Precision 17 counts the digits after the point; with the one before it they make 18.
DecimalDigits ExpandTo18Digits(double magnitude)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    return FromScientific(buffer, result.ptr);
}

// The shortest digits that read back as the same double. For a normal
// double with 15 or fewer of them, they are what rounding the value to 15
// digits gives, and they cost far less than the full expansion. Not so for a
// subnormal one: with fewer bits, a shorter string may read back as the same
// double while the 15-digit rounding of its exact value differs.
DecimalDigits ShortestDigits(double magnitude)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    return FromScientific(buffer, result.ptr);
}

// Keeps the first `keep` digits, rounding halves away from zero on the digit
// string. `keep` may be 0 or negative (everything rounds to 0 or to one unit).
// Trailing zeros are removed; an empty digit string means zero.
void RoundDigits(DecimalDigits& d, int keep)
{
    if (keep >= static_cast<int>(d.Digits.size())) {
        // nothing to cut
    } else if (keep < 0) {
        // With a negative keep the value is below a tenth of the last unit shown, so it cannot
        // reach the half that would round up. 0.004 to one decimal has exponent -2 and keep -1,
        // and gives zero.
        d.Digits.clear();
    } else {
        // keep may be 0 here, and then the first digit decides: 0.7 without decimals has digit 7
        // and exponent 0, is cut to nothing, and the carry below makes it 1.
        const bool up = d.Digits[keep] >= '5';
        d.Digits.resize(keep);
        if (up) {
            // The carry turns trailing nines into zeros. When it runs off the front, a new 1 is
            // put there and the exponent grows: 9.996 to two decimals goes from 999 to 1000 and
            // from exponent 1 to 2, that is 10.
            int k = keep - 1;
            while (k >= 0 && d.Digits[k] == '9')
                d.Digits[k--] = '0';
            if (k >= 0) {
                ++d.Digits[k];
            } else {
                d.Digits.insert(d.Digits.begin(), '1');
                ++d.Exponent;
            }
        }
    }
    // Callers must put back the zeros removed here when they stand before the decimal point, as
    // 1200 is kept as 12 with exponent 4.
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
}

QString SpecialText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

// Writes up to 15 significant digits with the locale's decimal separator and no thousands
// separators. Values from 0.0001 to below 10^15 are written plainly, others with an exponent.
QString GeneralNumberText(double value, const LocaleSettings& locale)
{
    if (!std::isfinite(value))
        return SpecialText(value);
    // Zero must leave here, negative zero too, because the digit form below has no digits for it
    // and at(0) would fail.
    if (value == 0)
        return QStringLiteral("0");

    constexpr int SignificantDigits = 15;
    const double magnitude = std::fabs(value);
    DecimalDigits d;
    if (magnitude >= DBL_MIN)
        d = ShortestDigits(magnitude);
    // 0.1 + 0.2 needs 17 digits to read back, so it is expanded and then rounded to 15, which
    // gives 0.3.
    if (magnitude < DBL_MIN || d.Digits.size() > SignificantDigits)
        d = ExpandTo18Digits(magnitude);
    RoundDigits(d, SignificantDigits);
    const QString digits = QString::fromLatin1(d.Digits.data(), static_cast<qsizetype>(d.Digits.size()));
    const int e = d.Exponent;

    QString text;
    if (value < 0)
        text += u'-';
    // 0.0001 has exponent -3 and is written with three zeros after the separator; 0.00001 has -4
    // and becomes 1E-5. At the other end 10^15 has exponent 16 and becomes 1E15.
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            text += u'0';
            text += locale.DecimalSeparator;
            text += QString(-e, u'0');
            text += digits;
        } else {
            text += digits.left(e);
            if (digits.size() < e)
                text += QString(e - digits.size(), u'0');
            if (digits.size() > e) {
                text += locale.DecimalSeparator;
                text += digits.mid(e);
            }
        }
    } else {
        text += digits.at(0);
        if (digits.size() > 1) {
            text += locale.DecimalSeparator;
            text += digits.mid(1);
        }
        text += u'E';
        // One digit stands before the separator here and none in the stored form, hence the minus
        // one: digits 15 with exponent 21 are written 1.5E20.
        text += QString::number(e - 1);
    }
    return text;
}

// Counts what the picture asks for, rounds the value to that many decimals, then walks the picture
// again and puts digits in place of 0 and #. With "." and "," as separators, 1234.5 in "#,##0.00"
// gives 1,234.50. An empty picture gives the general form.
QString FormatNumberByPicture(double value, QStringView picture, const LocaleSettings& locale)
{
    if (picture.isEmpty())
        return GeneralNumberText(value, locale);
    if (!std::isfinite(value))
        return SpecialText(value);

    auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#'; };
    const qsizetype point = picture.indexOf(u'.');
    const QStringView integerPart = point < 0 ? picture : picture.left(point);
    const QStringView decimalPart = point < 0 ? QStringView() : picture.mid(point + 1);

    int integerPlaceholders = 0, minIntegerDigits = 0;
    bool thousands = false;
    for (QChar c : integerPart) {
        if (isPlaceholder(c)) {
            ++integerPlaceholders;
            // Placeholders after the first 0 are compulsory too, even a #: "#,##0" asks for at
            // least one digit, "0##" for three.
            if (c == u'0' || minIntegerDigits > 0)
                ++minIntegerDigits;
        }
        // One comma anywhere before the point turns grouping on. Its position does not matter, as
        // the groups are counted from the digits.
        thousands = thousands || c == u',';
    }
    int maxDecimals = 0, minDecimals = 0;
    for (QChar c : decimalPart) {
        if (isPlaceholder(c)) {
            ++maxDecimals;
            // Decimals are compulsory up to the last 0: "0.0#" shows at least one and at most two.
            if (c == u'0')
                minDecimals = maxDecimals;
        }
    }

    // Round to the shown decimals, halves away from zero, on the 18-digit
    // expansion, then split into integer and decimal digits.
    std::string integerDigits, decimalDigits;
    // Zero has no digit form, so both strings stay empty and the minimums below fill them: "0.00"
    // gives 0.00, while "#" gives an empty text.
    if (value != 0) {
        DecimalDigits d = ExpandTo18Digits(std::fabs(value));
        // The digits kept are those before the point plus the decimals. 2.675 expands to
        // 2.67499999999999982, so with two decimals three digits are kept and the result is 2.67.
        RoundDigits(d, d.Exponent + maxDecimals);
        // The exponent is read after rounding, since a carry may have raised it. Positions without
        // a digit give 0, both for removed trailing zeros and for negative k: 0.05 with two
        // decimals runs k from -1 to 0 and gives 05.
        for (int k = 0; k < d.Exponent; ++k)
            integerDigits.push_back(k < static_cast<int>(d.Digits.size()) ? d.Digits[k] : '0');
        for (int k = d.Exponent; k < d.Exponent + maxDecimals; ++k)
            decimalDigits.push_back(k >= 0 && k < static_cast<int>(d.Digits.size()) ? d.Digits[k] : '0');
    }
    while (!decimalDigits.empty() && static_cast<int>(decimalDigits.size()) > minDecimals &&
           decimalDigits.back() == '0')
        decimalDigits.pop_back();
    while (static_cast<int>(decimalDigits.size()) < minDecimals)
        decimalDigits.push_back('0');
    while (static_cast<int>(integerDigits.size()) < minIntegerDigits)
        integerDigits.insert(integerDigits.begin(), '0');
    // Without this test, -0.004 in "0.00" would come out as -0.00.
    const bool allZero = integerDigits.find_first_not_of('0') == std::string::npos &&
                         decimalDigits.find_first_not_of('0') == std::string::npos;

    QString text;
    if (value < 0 && !allZero)
        text += u'-';

    // Integer part: digits beyond the placeholders go out at the first one;
    // literals stay where the picture has them.
    const int count = static_cast<int>(integerDigits.size());
    int placeholder = 0;
    // A separator follows a digit when the digits left are a multiple of three. In 1234567 that is
    // after the 1, with six left, and after the 4, with three left.
    auto emitDigit = [&](int i) {
        text += QChar(integerDigits[i]);
        const int rest = count - 1 - i;
        if (thousands && rest > 0 && rest % 3 == 0)
            text += locale.ThousandsSeparator;
    };
    for (QChar c : integerPart) {
        if (isPlaceholder(c)) {
            // Digits are aligned to the right of the placeholders. Four digits in "#0" start at
            // index 2, so the first two go out before it; one digit in "#,##0" gives -3, -2, -1
            // and 0, and only the last placeholder writes.
            const int index = count - integerPlaceholders + placeholder;
            if (placeholder == 0)
                for (int i = 0; i < index; ++i)
                    emitDigit(i);
            if (index >= 0)
                emitDigit(index);
            ++placeholder;
        } else if (c != u',') {
            text += c;
        }
    }
    // A picture such as ".00" has no place for integer digits, so they go out after its literals
    // and before the separator: 12.5 gives 12.50 with a point as separator.
    if (integerPlaceholders == 0)
        for (int i = 0; i < count; ++i)
            emitDigit(i);

    // When all decimals were trimmed no separator is left hanging: 5 in "0.##" gives just 5.
    if (!decimalDigits.empty())
        text += locale.DecimalSeparator;
    int decimal = 0;
    for (QChar c : decimalPart) {
        if (isPlaceholder(c)) {
            if (decimal < static_cast<int>(decimalDigits.size()))
                text += QChar(decimalDigits[decimal]);
            ++decimal;
        } else if (c != u',' && c != u'.') {
            text += c;
        }
    }
    return text;
}

// --- dates ----------------------------------------------------------------------

namespace {

// The year is written with at least four digits, so that ParseDateText does not take it for a
// two-digit one when FormatByMask reads this text back. The time is left out at exactly midnight,
// and milliseconds are not written.
QString DateTimeText(const QDateTime& value, const LocaleSettings& locale)
{
    const QDate date = value.date();
    const QString d = QString::number(date.day()).rightJustified(2, u'0');
    const QString m = QString::number(date.month()).rightJustified(2, u'0');
    const QString y = QString::number(date.year()).rightJustified(4, u'0');
    const QString sep = locale.DateSeparator;
    QString text = locale.DateOrder == u"MDY"   ? m + sep + d + sep + y
                   : locale.DateOrder == u"YMD" ? y + sep + m + sep + d
                                                : d + sep + m + sep + y;
    const QTime time = value.time();
    if (time != QTime(0, 0))
        text += u' ' + QString::number(time.hour()) + locale.TimeSeparator +
                QString::number(time.minute()).rightJustified(2, u'0') + locale.TimeSeparator +
                QString::number(time.second()).rightJustified(2, u'0');
    return text;
}

// Since this never returns, callers can go on as if the check had passed. The message quotes the
// text it is given, and callers pass the whole text, not the piece that failed.
[[noreturn]] void NotADate(QStringView text)
{
    throw RunError(QStringLiteral("'%1' no es una fecha válida.").arg(text));
}

// Splits "12/05/2024" style text into numbers at any of the usual separators.
QList<int> DateNumbers(QStringView text, QChar separator, QStringView whole)
{
    QList<int> numbers;
    QString current;
    auto flush = [&] {
        // An empty piece means two separators in a row, or one at either end, as in "12//2024".
        if (current.isEmpty())
            NotADate(whole);
        // A number too large for an int becomes 0 here, which QDate later rejects as a day, month
        // or year.
        numbers.append(current.toInt());
        current.clear();
    };
    for (QChar c : text) {
        if (c.isDigit() && c.unicode() < 128)
            current += c;
        else if (c == separator || c == u'/' || c == u'-' || c == u'.')
            flush();
        else
            NotADate(whole);
    }
    flush();
    return numbers;
}

// Splits the text at its first space into date and time and reads each part on its own. Missing
// parts take defaults: midnight without a time, the current year without a year. Anything that
// cannot be read throws through NotADate.
QDateTime ParseDateText(QStringView text, const LocaleSettings& locale)
{
    const QString trimmed = text.trimmed().toString();
    const qsizetype space = trimmed.indexOf(u' ');
    QString datePart = space < 0 ? trimmed : trimmed.left(space);
    QString timePart = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    // A lone "14:30" has no space and would be taken for a date. It is moved to the time part, and
    // the date stays at day 0.
    if (timePart.isEmpty() && datePart.contains(locale.TimeSeparator) && !datePart.contains(u'/')) {
        timePart = datePart;
        datePart.clear();
    }

    QDate date(1899, 12, 30);  // the day number 0
    if (!datePart.isEmpty()) {
        const QList<int> n = DateNumbers(datePart, locale.DateSeparator, text);
        if (n.size() < 2 || n.size() > 3)
            NotADate(text);
        // The -1 marks a year that three numbers give but that has not been read yet.
        int day, month, year = n.size() == 3 ? -1 : QDate::currentDate().year();
        if (locale.DateOrder == u"YMD" && n.size() == 3) {
            year = n[0];
            month = n[1];
            day = n[2];
        } else if (locale.DateOrder == u"MDY") {
            month = n[0];
            day = n[1];
        } else {
            day = n[0];
            month = n[1];
        }
        // The year is still -1 only when three numbers were given, so the index exists.
        if (year < 0)
            year = n[locale.DateOrder == u"YMD" ? 0 : 2];
        // 49 becomes 2049 and 50 becomes 1950. The length limit lets "12/05/24", with 8
        // characters, through but leaves "12/05/0024" in the year 24.
        if (year < 100 && datePart.size() <= 8)
            year += year < 50 ? 2000 : 1900;
        date = QDate(year, month, day);
        if (!date.isValid())
            NotADate(text);
    }

    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        QString clock = timePart.toLower();
        int hourShift = -1;  // -1: 24-hour clock
        if (clock.endsWith(u"am") || clock.endsWith(u"pm")) {
            hourShift = clock.endsWith(u"pm") ? 12 : 0;
            clock.chop(2);
        }
        const QStringList pieces = clock.trimmed().split(locale.TimeSeparator);
        if (pieces.size() < 2 || pieces.size() > 3)
            NotADate(text);
        int parts[3] = {0, 0, 0};
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            bool ok = false;
            parts[k] = pieces[k].toInt(&ok);
            if (!ok)
                NotADate(text);
        }
        if (hourShift >= 0) {
            if (parts[0] < 1 || parts[0] > 12)
                NotADate(text);
            // The remainder turns 12 into 0 before the shift: 12 am gives 0, 12 pm gives 12 and 3
            // pm gives 15.
            parts[0] = parts[0] % 12 + hourShift;
        }
        time = QTime(parts[0], parts[1], parts[2]);
        if (!time.isValid())
            NotADate(text);
    }
    return QDateTime(date, time);
}

// Date-time picture formatting: d dd ddd dddd, m mm mmm mmmm (minutes right
// after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm, a/p, "/" and ":"
// as the locale's separators, quoted literals; anything else is copied.
QString FormatDateByPicture(const QDateTime& value, QStringView picture, const LocaleSettings& locale)
{
    // Day and month names come from the system's locale, while the separators come from the locale
    // passed in.
    const QLocale names = QLocale::system();
    const QDate date = value.date();
    const QTime time = value.time();
    // This must be known before the walk begins, because the hour usually stands before the
    // marker: "h:nn am/pm" at 15:05 gives 3:05 pm.
    const bool twelveHour = picture.contains(u"am/pm", Qt::CaseInsensitive) ||
                            picture.contains(u"a/p", Qt::CaseInsensitive);
    QString text;
    bool afterHour = false;
    qsizetype i = 0;
    const qsizetype n = picture.size();
    while (i < n) {
        const QChar c = picture[i];
        const QChar lower = c.toLower();
        qsizetype run = 1;
        while (i + run < n && picture[i + run].toLower() == lower)
            ++run;
        auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
        if (c == u'"' || c == u'\'') {
            // Text in quotes is copied as it is, and an unclosed quote takes the rest of the
            // picture. afterHour is left alone, so an m after a quoted word that follows an hour
            // still means minutes.
            const qsizetype end = picture.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            text += picture.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Tested before the single letters, or the m of "am/pm" would be written as a month or
        // minutes.
        if (lower == u'a' && picture.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            text += time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
            continue;
        }
        if (lower == u'a' && picture.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            text += time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        const int hour = twelveHour ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
        if (lower == u'd') {
            text += run == 1 ? QString::number(date.day())
                    : run == 2 ? two(date.day())
                    : run == 3 ? names.dayName(date.dayOfWeek(), QLocale::ShortFormat)
                               : names.dayName(date.dayOfWeek(), QLocale::LongFormat);
        } else if (lower == u'm' && afterHour) {
            text += run == 1 ? QString::number(time.minute()) : two(time.minute());
        } else if (lower == u'm') {
            text += run == 1 ? QString::number(date.month())
                    : run == 2 ? two(date.month())
                    : run == 3 ? names.monthName(date.month(), QLocale::ShortFormat)
                               : names.monthName(date.month(), QLocale::LongFormat);
        } else if (lower == u'y') {
            text += run <= 2 ? two(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
        } else if (lower == u'h') {
            text += run == 1 ? QString::number(hour) : two(hour);
        } else if (lower == u'n') {
            text += run == 1 ? QString::number(time.minute()) : two(time.minute());
        } else if (lower == u's') {
            text += run == 1 ? QString::number(time.second()) : two(time.second());
        } else if (lower == u'z') {
            text += run >= 3 ? QString::number(time.msec()).rightJustified(3, u'0')
                             : QString::number(time.msec());
        } else if (c == u'/') {
            text += QString(run, locale.DateSeparator);
        } else if (c == u':') {
            text += QString(run, locale.TimeSeparator);
        } else {
            text += picture.mid(i, run);
        }
        // Spaces and colons keep the flag, so in "hh:mm" the m means minutes. Any other run clears
        // it: in "hh:nn dd/mm" the n does so, and the m is the month.
        if (lower != u' ' && lower != u':')
            afterHour = lower == u'h';
        i += run;
    }
    return text;
}

// With allLetters Qt's Unicode mapping is applied to each character. Otherwise only A to Z and a
// to z change, whose codes lie 32 apart, and accented letters stay as they are.
QString ChangeCase(const QString& text, bool toLower, bool allLetters)
{
    QString result = text;
    for (QChar& c : result) {
        if (allLetters)
            c = toLower ? c.toLower() : c.toUpper();
        else if (toLower && c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
        else if (!toLower && c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return result;
}

enum class MaskKind { Number, Currency, Case, Date, Text };

// The first test that matches decides, so the order of the tests matters. The word "currency" is
// also cut out of the caller's mask, leaving just the number picture: "#,##0 currency" becomes
// "#,##0 ".
MaskKind KindOf(QString& mask)
{
    const qsizetype currency = mask.indexOf(u"currency", 0, Qt::CaseInsensitive);
    if (currency >= 0) {
        mask.remove(currency, 8);
        return MaskKind::Currency;
    }
    // This comes before the date tests, so a mask with a point or a comma is numeric even when it
    // holds date letters.
    for (QChar c : mask)
        if (c == u'0' || c == u'#' || c == u'.' || c == u'%' || c == u',')
            return MaskKind::Number;
    if (mask.contains(u'>') || mask.contains(u'<'))
        return MaskKind::Case;
    if (mask.contains(u'/') || mask.contains(u':'))
        return MaskKind::Date;
    // One of these letters anywhere is enough, in either case. m is not among them, so "mmmm"
    // alone is plain text, while "mm/yyyy" was already caught by its slash.
    for (QChar c : mask)
        if (QStringView(u"wdyqhnsta").contains(c.toLower()))
            return MaskKind::Date;
    return MaskKind::Text;
}

}  // namespace

// The value becomes text first and the mask then works on that text, so a string that holds a
// number or a date can be formatted as one. A date mask over text that is no date throws.
QString FormatByMask(const TValue& value, QStringView maskText, const LocaleSettings& locale,
                     const MaskRules& rules)
{
    QString text;
    if (const double* number = std::get_if<double>(&value))
        text = GeneralNumberText(*number, locale);
    else if (const QString* string = std::get_if<QString>(&value))
        text = *string;
    else
        text = DateTimeText(std::get<QDateTime>(value), locale);

    // An empty value stays empty under every mask; a number mask would otherwise show it as 0.
    if (text.isEmpty() || (maskText.isEmpty() && rules.EmptyMaskGivesEmpty))
        return QString();

    QString mask = maskText.toString();
    MaskKind kind = KindOf(mask);
    if (kind == MaskKind::Text && rules.NumberFallback) {
        double ignored = 0;
        bool failed = false;
        // The whole text must be a number, not just its start. The mask's characters then go out
        // as literals before the digits: "km " over the text 5.7 gives "km 6", as the picture has
        // no decimals.
        if (ParseDecimalPrefix(text, ignored, &failed) == text.size() && !failed)
            kind = MaskKind::Number;
    }

    switch (kind) {
    case MaskKind::Number:
        return FormatNumberByPicture(StrToNumber(text), mask, locale);
    case MaskKind::Currency:
        return FormatNumberByPicture(StrToNumber(text), mask, locale) + locale.CurrencySymbol;
    case MaskKind::Case:
        // When the mask holds both signs, "<" wins and the text goes to lower case.
        return ChangeCase(text, mask.contains(u'<'), rules.AllLettersCase);
    case MaskKind::Date:
        return FormatDateByPicture(ParseDateText(text, locale), mask, locale);
    case MaskKind::Text:
        break;
    }
    return text;
}

// --- paths ----------------------------------------------------------------------

qsizetype FileNameStart(const QString& path, PathSeparators separators)
{
    // Without a separator lastIndexOf gives -1, so the name starts at 0. With Windows rules a
    // colon ends the folder part as well: in "C:ruta.plt" the name starts at 2.
    qsizetype separator = path.lastIndexOf(u'/');
    if (separators == PathSeparators::Windows)
        separator = std::max({separator, path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return separator + 1;
}

QString ChangeFileExt(const QString& path, const QString& extension, PathSeparators separators)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder's name is no extension, so "/a.b/ruta" has the new one appended. A path
    // without any dot gives -1 and takes the same way.
    if (dot < FileNameStart(path, separators))
        return path + extension;
    return path.left(dot) + extension;
}

QString WaypointFilePath(const QString& trackPath, PathSeparators separators)
{
    return ChangeFileExt(trackPath, QStringLiteral(".wpt"), separators);
}

QString GpxWaypointFilePath(const QString& trackPath, PathSeparators separators)
{
    // The new ending replaces the old extension and need not start with a dot: "ruta.plt" becomes
    // "ruta - Waypoints.gpx".
    return ChangeFileExt(trackPath, QStringLiteral(" - Waypoints.gpx"), separators);
}

QString PartFilePath(const QString& trackPath, qint64 number, PathSeparators separators)
{
    // The number goes before the name and after the folder: part 2 of "/x/ruta.plt" is "/x/2 -
    // ruta.plt".
    const qsizetype nameStart = FileNameStart(trackPath, separators);
    return trackPath.left(nameStart) + QString::number(number) + QStringLiteral(" - ") + trackPath.mid(nameStart);
}

QString GpxPartFilePath(const QString& trackPath, qint64 number, PathSeparators separators)
{
    return ChangeFileExt(PartFilePath(trackPath, number, separators), QStringLiteral(".gpx"), separators);
}

// --- message boxes ----------------------------------------------------------------

namespace {

MessagePresenter& Presenter()
{
    // Created at the first call, so it can be used even while other static objects are being
    // built. It is empty until SetMessagePresenter fills it.
    static MessagePresenter presenter;
    return presenter;
}

QString& Title()
{
    static QString title;
    return title;
}

}  // namespace

// Replaces the previous presenter. Setting an empty one sends messages to the console again.
void SetMessagePresenter(MessagePresenter presenter)
{
    Presenter() = std::move(presenter);
}

int ShowMessageBox(const QString& text, const QString& caption, int flags)
{
    const QString shownCaption = caption.isEmpty() ? ApplicationTitle() : caption;
    if (Presenter())
        return Presenter()(text, shownCaption, flags);
    // Without a screen nobody can answer: say it on the console and take the
    // answer that changes nothing.
    QTextStream(stderr) << shownCaption << ": " << text << Qt::endl;
    // The flags must equal mbYesNoQuestion exactly to be answered with No; any other value gets
    // OK.
    return flags == mbYesNoQuestion ? idNo : idOk;
}

// The reference is to the shared title itself, so it shows later changes made by
// SetApplicationTitle. Copy it to keep the present text.
const QString& ApplicationTitle()
{
    return Title();
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
}
