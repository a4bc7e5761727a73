// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Global.h"
#include "common/PlainDecimal.h"
#include "CoreTestSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Checks the number, mask, path and message helpers, largely by tables that pair an input with its
// exact result. Two tests go further and feed seeded random texts to a parser, then compare its
// double with that of a reference reader: the standard library for the general parser, and the
// general parser for the quick one. The mask tests cover numbers, letter case and dates under the
// user's separators as well as under those for files. Dot, with a point for decimals and a comma
// for thousands, is the locale they share; tests of other separators build their own.
const LocaleSettings Dot = Locale(u'.', QStringLiteral(","));

// Commas are dropped wherever they stand, so "1,5" reads as 15 and "0,5" as 05, which is 5.
// Reading stops at the first character that cannot continue the number, as in "12.5 km". Text
// without a number gives 0, and so does "1e999", which is too large for a double.
TEST(StrToNumber, ReadsLeniently)
{
    const struct {
        const char16_t* text;
        double expected;
    } cases[] = {
        {u"100.5", 100.5}, {u"1,5", 15},    {u" 7 ", 7},      {u"-0.5", -0.5},  {u"0,5", 5},
        {u"", 0},          {u"750", 750},   {u"12.5 km", 12.5}, {u"abc", 0},    {u"1e3", 1000},
        {u"+5", 5},        {u".5", 0.5},    {u"1.5e", 1.5},   {u"1e999", 0},    {u"1,234.5", 1234.5},
        {u"-", 0},         {u"7.", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToNumber(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

// The parser takes a short cut for ordinary numbers; it must give the very
// double that a full conversion gives.
TEST(ParseDecimalPrefix, GivesTheCorrectlyRoundedDouble)
{
    // The fixed seed repeats the same sequence on each run, so a failing text can be reproduced.
    std::mt19937_64 random(7);
    const char* shapes[] = {"%.*f", "%.*e", "-%.*f", "%.*g"};
    for (int i = 0; i < 200000; ++i) {
        // The longest text fits: magnitudes stay below 2^60, which has 19 digits, so a sign, 19
        // digits, a point, 21 decimals and the terminator take 43 bytes.
        char text[64];
        // The remainder 0 to 119 less 60 gives binary exponents from -60 to 59, so tiny and huge
        // values both occur.
        const double magnitude = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random),
                                            static_cast<int>(random() % 120) - 60);
        std::snprintf(text, sizeof text, shapes[i % 4], static_cast<int>(random() % 22), magnitude);
        double expected = 0;
        const char* end = text + std::strlen(text);
        // The reference is read back from the text and not taken from magnitude, because a low
        // precision loses digits: 1.26 printed with one decimal is "1.3", and 1.3 is then the
        // right answer.
        ASSERT_EQ(std::from_chars(text, end, expected).ptr, end);
        double value = 0;
        ASSERT_EQ(ParseDecimalPrefix(QByteArrayView(text), value), end - text) << text;
        ASSERT_EQ(value, expected) << text;
    }
    // The length counts leading blanks: two blanks and the eight characters of 0.000123 make 10.
    // An exponent mark without digits is left unread, so "1.5e" gives 3, while "1e-400" is taken
    // whole although its value underflows to 0.
    const struct {
        const char* text;
        qsizetype length;
        double value;
    } cases[] = {{"  0.000123x", 10, 0.000123}, {"007", 3, 7},  {"1.5e", 3, 1.5}, {"-.5", 3, -0.5},
                 {"12345678901234567890123", 23, 12345678901234567890123.0}, {"x", 0, 0}, {".", 0, 0},
                 {"1e-400", 6, 0}};
    for (const auto& c : cases) {
        // Starting from -1 shows that the parser sets the value to 0 even when it reads nothing,
        // as for "x".
        double value = -1;
        EXPECT_EQ(ParseDecimalPrefix(QByteArrayView(c.text), value), c.length) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// The quick reader of plain decimals takes what it can and leaves the rest to
// the general parser, which must have given the very same double (its sign
// and all) for what it took.
TEST(ReadPlainDecimal, TakesPlainDecimalsOnlyAndGivesTheGeneralParsersDouble)
{
    // The general parser gets just the characters that the quick reader took, and must use them
    // all without reporting failure. The bytes are compared because == holds between 0 and -0,
    // which would hide a lost sign in "-0.0".
    auto same = [](QByteArrayView text, const char* end, double value) {
        double general = -1;
        bool failed = false;
        return ParseDecimalPrefix(text.first(end - text.data()), general, &failed) == end - text.data() && !failed &&
               std::memcmp(&general, &value, sizeof value) == 0;
    };
    // The digits, read as one integer without the point, may reach 2^53 = 9007199254740992, the
    // end of the range where a double holds each integer exactly. So "900719925474099.2" is taken,
    // but "9007199254740.993", whose digits make 2^53 + 1, is not. An exponent ends the number:
    // "1e3" yields 1 character, and the caller still has "e3" before it.
    const struct {
        const char* text;
        qsizetype taken;  // -1: left to the general parser
    } cases[] = {
        {"-3.123456,", 9}, {"40", 2}, {"007.50 ", 6}, {"-0", 2}, {"-0.0", 4}, {"0.000", 5},
        {"0.000000000000000001", 20}, {"1234567890123456789", -1}, {"123456789.0123456789", -1}, {"12345678901234567890", -1},
        {"9007199254740992", 16}, {"9007199254740993", -1}, {"900719925474099.2", 17}, {"9007199254740.993", -1},
        {"1e3", 1}, {"1.5E2", 3}, {"+5", -1}, {".5", -1}, {"-.5", -1}, {"5.", -1}, {"5.,", -1}, {"-", -1},
        {"--1", -1}, {"", -1}, {" 5", -1}, {"nan", -1}, {"inf", -1}, {"3.5.1", 3}, {"0x1", 1}, {"١", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArrayView text(c.text);
        double value = 0;
        const char* end = ReadPlainDecimal(text.data(), text.data() + text.size(), value);
        // A null end is how the reader declines, and then there is no value to compare.
        if (c.taken < 0) {
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - text.data(), c.taken);
        EXPECT_TRUE(same(text, end, value));
    }
    // Strings of the characters numbers are made of, and numbers as printf
    // writes them with up to 20 digits.
    std::mt19937_64 random(11);
    // The 9 stands twice and so is drawn twice as often as the others. One is taken off sizeof
    // below to keep the terminating zero out of the draw.
    const char alphabet[] = "0123456789.-+eE 9";
    for (int i = 0; i < 300000; ++i) {
        char text[48];
        int length = 0;
        if (i % 2 == 0) {
            // Lengths run from 0 to 23, so empty input occurs too. The text gets no terminator
            // here; the view made below carries its length instead.
            length = static_cast<int>(random() % 24);
            for (int k = 0; k < length; ++k)
                text[k] = alphabet[random() % (sizeof alphabet - 1)];
        } else {
            // Exponents from -30 to 39 keep the whole part within 13 digits, so even with a sign
            // and 20 decimals the text fits in 48 bytes and the length that snprintf returns is
            // the true one.
            const double magnitude = std::ldexp(std::uniform_real_distribution<double>(1, 2)(random),
                                                static_cast<int>(random() % 70) - 30);
            length = std::snprintf(text, sizeof text, random() % 2 ? "%.*f" : "-%.*f", static_cast<int>(random() % 21),
                                   magnitude);
        }
        const QByteArrayView view(text, length);
        double value = 0;
        // A refused text passes, since declining is allowed for whatever the quick reader cannot
        // do; a wrong double is not.
        if (const char* end = ReadPlainDecimal(view.data(), view.data() + view.size(), value)) {
            ASSERT_TRUE(same(view, end, value)) << view.toByteArray().toStdString();
        }
    }
}

// The notation changes below 0.0001 and from 1E15 up: 999999999999999 still has 15 digits and
// stays fixed. Trailing zeros go, so the smallest normal double, 2.22507385850720 when rounded,
// ends in 072. Negative zero loses its sign.
TEST(GeneralNumberText, WritesFifteenSignificantDigitsFixedOrScientific)
{
    // The float 123.4f is widened before the call, so its own error shows: the nearest float is
    // 123.40000152587890625, which gives 123.400001525879 at 15 digits.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {40.125, "40.125"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {1e-5, "1E-5"},
        {1e20, "1E20"},
        {1.5e20, "1.5E20"},
        {12.0, "12"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {123456789012345.0, "123456789012345"},
        {0.1, "0.1"},
        {-3.5, "-3.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {9.9999999999999999e14, "1E15"},   // rounding carries into a new digit
        {static_cast<double>(123.4f), "123.400001525879"},
        {-777, "-777"},
        {std::numeric_limits<double>::infinity(), "INF"},
        // Subnormal: the shortest digits that read back ("-7.9205483007699E-310")
        // are not the 15-digit rounding.
        {-7.9205483007699099e-310, "-7.92054830076991E-310"},
        {6.2167905e-317, "6.21679047263132E-317"},  // found by the number text fuzz target
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralNumberText(c.value, Dot), QString::fromLatin1(c.expected)) << c.expected;
}

TEST(GeneralNumberText, UsesTheGivenDecimalSeparator)
{
    // The point is the thousands separator here, so one left in the result would read as grouping.
    // Both notations are checked.
    EXPECT_EQ(GeneralNumberText(40.5, Locale(u',', QStringLiteral("."))), QStringLiteral("40,5"));
    EXPECT_EQ(GeneralNumberText(1.5e20, Locale(u',', QStringLiteral("."))), QStringLiteral("1,5E20"));
}

TEST(FormatByMask, RendersEachKind)
{
    // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. Optional digits vanish
    // together with their point, so 0.004 under "0.##" is "0". These default rules change the case
    // of ASCII letters only, which is why "Hola ÑU" becomes "hola Ñu" with its Ñ kept. A number
    // with an empty mask gives empty text.
    const struct {
        TValue value;
        const char16_t* mask;
        const char16_t* expected;
    } cases[] = {
        {0.0, u"#,0", u"0"},
        {999.5, u"#,0", u"1,000"},
        {12.49, u"#,0", u"12"},
        {12.5, u"#,0", u"13"},
        {-12.5, u"#,0", u"-13"},
        {1234.6, u"#,0", u"1,235"},
        {1234567.891, u"#,##0.00", u"1,234,567.89"},
        {0.5, u"0.00", u"0.50"},
        {0.004, u"0.##", u"0"},
        {1.005, u"0.0#", u"1.0"},  // 1.00499999999999989 as 18 digits: rounds down
        {12.5, u"Total: 0.0 km", u"Total: 12.5 km"},
        {12.5, u"0.00currency", u"12.50€"},
        {12.5, u"", u""},
        {QStringLiteral("Hola Ñu"), u">", u"HOLA ÑU"},
        {QStringLiteral("Hola ÑU"), u"<", u"hola Ñu"},
        {QStringLiteral("Hola"), u"<>", u"hola"},
        {QStringLiteral("abc"), u"zzz", u"abc"},
        {QStringLiteral("17/12/2026"), u"dd/mm/yyyy", u"17/12/2026"},
        {QString(), u"#,0", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByMask(c.value, QStringView(c.mask), Dot), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.mask).toStdString();
}

TEST(FormatByMask, DateMasks)
{
    // The text is read day first, so 5/1/2026 is 5 January, and "nn" stands for the minutes. A
    // text that is no date, or a day that does not exist, throws under a date mask and is not
    // passed through.
    EXPECT_EQ(FormatByMask(QStringLiteral("5/1/2026 8:05"), u"yyyy-mm-dd hh:nn", Dot),
              QStringLiteral("2026-01-05 08:05"));
    EXPECT_THROW(FormatByMask(QStringLiteral("hola"), u"dd/mm/yyyy", Dot), RunError);
    EXPECT_THROW(FormatByMask(QStringLiteral("31/02/2026"), u"dd/mm/yyyy", Dot), RunError);
}

// Files always take "." as decimal separator; if the description went through
// the user's "," separator, 1234.5 would lose its point in the lenient parser.
TEST(FormatByMask, FileSettingsKeepNumbersIntactUnderADecimalCommaLocale)
{
    const LocaleSettings spanish = Locale(u',', QStringLiteral("."));
    // 1234.5 rounds to 1235 and is grouped with the Spanish point, which the file settings keep;
    // they replace only the decimal comma.
    EXPECT_EQ(FormatByMask(1234.5, u"#,0", LocaleSettings::ForFiles(spanish)), QStringLiteral("1.235"));
}

TEST(LocaleSettings, FileSettingsAreAscii)
{
    // U+202F is a narrow no-break space, outside ASCII, so for files it becomes a plain space. A
    // separator that is already ASCII, such as the comma of Dot, stays.
    const LocaleSettings french = Locale(u',', QStringLiteral("\u202F"));
    const LocaleSettings files = LocaleSettings::ForFiles(french);
    EXPECT_EQ(files.DecimalSeparator, u'.');
    EXPECT_EQ(files.ThousandsSeparator, QStringLiteral(" "));
    EXPECT_EQ(LocaleSettings::ForFiles(Dot).ThousandsSeparator, QStringLiteral(","));
}

TEST(FormatByMask, FlatRulesFormatPlainNumbersWithAnEmptyMask)
{
    // With these rules an empty mask rewrites text that is a plain number, so "007" becomes "7",
    // and returns other text as it came, "1,000.5" included. A numeric mask reads "abc" as 0.
    // Letters beyond ASCII change case too, unlike under the default rules.
    const MaskRules flat{false, true, true};
    const struct {
        const char16_t* text;
        const char16_t* mask;
        const char16_t* expected;
    } cases[] = {
        {u"12.50", u"", u"12.5"}, {u"007", u"", u"7"},       {u"1e3", u"", u"1000"},
        {u"abc", u"", u"abc"},    {u"1,000.5", u"", u"1,000.5"}, {u"ñandú", u">", u"ÑANDÚ"},
        {u"ÑANDÚ", u"<", u"ñandú"}, {u"abc", u"#,##0.00", u"0.00"}, {u"", u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByMask(QString::fromUtf16(c.text), QStringView(c.mask), Dot, flat),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    // The input's point is a decimal point whatever the locale; the locale's comma appears only in
    // the result.
    EXPECT_EQ(FormatByMask(QStringLiteral("12.50"), u"", Locale(u',', QStringLiteral(".")), flat),
              QStringLiteral("12,5"));
}

// The output names of both programs, for paths of either system. Under the
// POSIX rules "\\" and ":" are ordinary characters of a name.
TEST(Paths, WaypointAndPartNamesForBothSeparatorSets)
{
    // nameStart is the index just after the last separator, where the part number goes in. The
    // extension is sought from there on, so the dot in "ru.tas/ida" belongs to the folder and
    // ".wpt" is appended. Only the last dot of a name counts: "a.b.plt" becomes "a.b.wpt".
    const struct {
        PathSeparators separators;
        const char* track;
        qsizetype nameStart;
        const char* waypoints;
        const char* part;
    } cases[] = {
        {PathSeparators::Posix, "/home/ana/rutas/ida.plt", 16, "/home/ana/rutas/ida.wpt", "/home/ana/rutas/3 - ida.plt"},
        {PathSeparators::Posix, "/home/ana/ru.tas/ida", 17, "/home/ana/ru.tas/ida.wpt", "/home/ana/ru.tas/3 - ida"},
        {PathSeparators::Posix, "ida", 0, "ida.wpt", "3 - ida"},
        {PathSeparators::Posix, "a.b.plt", 0, "a.b.wpt", "3 - a.b.plt"},
        {PathSeparators::Posix, "/rutas/.plt", 7, "/rutas/.wpt", "/rutas/3 - .plt"},
        {PathSeparators::Posix, "rutas\\ida.plt", 0, "rutas\\ida.wpt", "3 - rutas\\ida.plt"},
        {PathSeparators::Posix, "/r/C:ida", 3, "/r/C:ida.wpt", "/r/3 - C:ida"},
        {PathSeparators::Windows, "C:\\rutas\\ida.plt", 9, "C:\\rutas\\ida.wpt", "C:\\rutas\\3 - ida.plt"},
        {PathSeparators::Windows, "C:\\ru.tas\\ida", 10, "C:\\ru.tas\\ida.wpt", "C:\\ru.tas\\3 - ida"},
        {PathSeparators::Windows, "C:ida.plt", 2, "C:ida.wpt", "C:3 - ida.plt"},
        {PathSeparators::Windows, "C:/rutas/ida.plt", 9, "C:/rutas/ida.wpt", "C:/rutas/3 - ida.plt"},
        {PathSeparators::Windows, "\\\\servidor\\ru.tas/sub\\ida", 22, "\\\\servidor\\ru.tas/sub\\ida.wpt",
         "\\\\servidor\\ru.tas/sub\\3 - ida"},
        {PathSeparators::Windows, "ida.PLT", 0, "ida.wpt", "3 - ida.PLT"},
    };
    for (const auto& c : cases) {
        const QString track = QString::fromUtf8(c.track);
        SCOPED_TRACE(c.track);
        EXPECT_EQ(FileNameStart(track, c.separators), c.nameStart);
        EXPECT_EQ(WaypointFilePath(track, c.separators), QString::fromUtf8(c.waypoints));
        EXPECT_EQ(ChangeFileExt(track, QStringLiteral(".wpt"), c.separators), QString::fromUtf8(c.waypoints));
        EXPECT_EQ(PartFilePath(track, 3, c.separators), QString::fromUtf8(c.part));
        // A GPX part has the name of the ordinary part with its extension replaced, or added where
        // there is none: "3 - ida" becomes "3 - ida.gpx".
        EXPECT_EQ(GpxPartFilePath(track, 3, c.separators),
                  ChangeFileExt(QString::fromUtf8(c.part), QStringLiteral(".gpx"), c.separators));
    }
    // Without a set named, the platform's own.
    const QString mixed = QStringLiteral("a\\b:c/d.e\\f");
    // The two sets disagree on this path, so a wrong default shows: the name starts at 6 under the
    // POSIX rules, after the slash, and at 10 under those of Windows, after the last backslash.
    EXPECT_EQ(FileNameStart(mixed), FileNameStart(mixed, NativePathSeparators));
    EXPECT_EQ(PartFilePath(mixed, 1), PartFilePath(mixed, 1, NativePathSeparators));
    EXPECT_EQ(WaypointFilePath(mixed), WaypointFilePath(mixed, NativePathSeparators));
}

TEST(ShowMessageBox, EmptyCaptionMeansTheApplicationTitle)
{
    SetApplicationTitle(QStringLiteral("Título"));
    // The recorder's answer applies to the question; the information message returns idOk all the
    // same.
    MessageRecorder recorder(idNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("¿Seguro?"), QString(), mbYesNoQuestion), idNo);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Hecho."), QStringLiteral("Otro"), mbInformation), idOk);
    // The first entry holds the application title although the call passed an empty caption. The
    // order of the entries is part of the check.
    const QList<ShownMessage> expected = {{QStringLiteral("¿Seguro?"), QStringLiteral("Título"), mbYesNoQuestion},
                                          {QStringLiteral("Hecho."), QStringLiteral("Otro"), mbInformation}};
    EXPECT_EQ(recorder.Shown, expected);
}

}  // namespace
