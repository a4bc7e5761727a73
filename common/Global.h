// SPDX-License-Identifier: GPL-3.0-or-later
// Routines shared by both programs: lenient number parsing, the general
// number text, display formatting by mask, message boxes, and the error type
// that a run throws for the window to show.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <variant>

// The user's number and date conventions, read once from the system and
// passed to whatever formats or parses for display. Tests build their own.
struct LocaleSettings {
    QChar DecimalSeparator = u'.';
    QString ThousandsSeparator = QStringLiteral(",");
    QString CurrencySymbol = QStringLiteral("$");
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    // Order of day, month and year in a short date: "DMY", "MDY" or "YMD".
    QString DateOrder = QStringLiteral("DMY");

    // The conventions of the user's system locale, read on first use.
    static const LocaleSettings& System();
    // What goes into our files: always "." as decimal separator (the file
    // formats require it), the user's thousands separator where plain ASCII,
    // a space otherwise, so that files stay ASCII.
    static LocaleSettings ForFiles(const LocaleSettings& user = System());
};

// A value handed to FormatByMask: a number, a text or a date-time.
using TValue = std::variant<double, QString, QDateTime>;

// Lenient text-to-number: commas and blanks are dropped, "." is the decimal
// point, and the longest valid leading number is taken. Never fails: 0.
double StrToNumber(QStringView text);

// The locale-independent decimal parser behind StrToNumber: sign, digits,
// optional "." and digits, optional exponent. Returns the number of leading
// characters that form a valid number (0 when none) and stores its value.
// Sets *failed when the number is out of range.
qsizetype ParseDecimalPrefix(QStringView text, double& value, bool* failed = nullptr);
qsizetype ParseDecimalPrefix(QByteArrayView text, double& value, bool* failed = nullptr);

// The one way a floating-point value becomes text: at most 15 significant
// digits, fixed or scientific by the decimal exponent.
QString GeneralNumberText(double value, const LocaleSettings& locale);

// Picture formatting of numbers ("0", "#", ".", ",", other characters copied);
// an empty picture gives the general number text.
QString FormatNumberByPicture(double value, QStringView picture, const LocaleSettings& locale);

// How a mask formatter treats the corner cases in which the flat controls'
// twin differs from the common one.
struct MaskRules {
    bool EmptyMaskGivesEmpty = true;  // common: an empty mask gives an empty text
    bool NumberFallback = false;      // flat: a text that is one number is formatted as a number
    bool AllLettersCase = false;      // flat: "<" and ">" convert every letter, not only A-Z
};

// Renders a value through a display mask: number, currency, case, date or
// text kind by the markers the mask contains. Throws RunError when a date
// mask meets a text that is not a date.
QString FormatByMask(const TValue& value, QStringView mask, const LocaleSettings& locale,
                     const MaskRules& rules = MaskRules());

// The standard message box flags and results that the programs use: an
// icon (error 16, question 32, warning 48, information 64) plus buttons.
enum : int {
    mbError = 16,
    mbQuestion = 32,
    mbYesNoQuestion = 36,
    mbWarning = 48,
    mbInformation = 64,
    idOk = 1,
    idYes = 6,
    idNo = 7,
};

// Whoever shows message boxes: the windows install one over QMessageBox,
// tests install one that answers and records. Returns the button pressed.
using MessagePresenter = std::function<int(const QString& text, const QString& caption, int flags)>;
void SetMessagePresenter(MessagePresenter presenter);

// Shows a modal message box and returns the button pressed. An empty caption
// means the application title.
int ShowMessageBox(const QString& text, const QString& caption, int flags);

// Paths, as pure text: no file system is asked. A path's folder ends at its
// last folder separator; which characters separate folders depends on the
// system the path is for: "/" on POSIX, "\", "/" and ":" on Windows (where
// "C:ida.plt" names ida.plt in the current folder of drive C:). The programs
// use the separators of the system they run on; tests use both.
enum class PathSeparators { Posix, Windows };
#ifdef Q_OS_WIN
inline constexpr PathSeparators NativePathSeparators = PathSeparators::Windows;
#else
inline constexpr PathSeparators NativePathSeparators = PathSeparators::Posix;
#endif

// Where the file name starts: just after the last folder separator (0 when
// there is none).
qsizetype FileNameStart(const QString& path, PathSeparators separators = NativePathSeparators);
// The path with the extension of its file name replaced: the file name's
// last "." and what follows it; a name without "." gets the extension
// appended. Dots in folder names do not count.
QString ChangeFileExt(const QString& path, const QString& extension,
                      PathSeparators separators = NativePathSeparators);
// The waypoint file of a track: the track path with the extension ".wpt".
QString WaypointFilePath(const QString& trackPath, PathSeparators separators = NativePathSeparators);
// The waypoint file of a GPX track: the track path with " - Waypoints.gpx"
// in place of its extension ("ruta.gpx" gives "ruta - Waypoints.gpx").
QString GpxWaypointFilePath(const QString& trackPath, PathSeparators separators = NativePathSeparators);
// Part `number` of a divided track: the track's folder, the number, " - "
// and the track's file name ("/rutas/ida.plt" gives "/rutas/1 - ida.plt").
QString PartFilePath(const QString& trackPath, qint64 number,
                     PathSeparators separators = NativePathSeparators);
// Part `number` of a divided GPX track: as above, with the extension ".gpx",
// whatever the track's own ("/rutas/ida.xml" gives "/rutas/1 - ida.gpx").
QString GpxPartFilePath(const QString& trackPath, qint64 number,
                        PathSeparators separators = NativePathSeparators);

// The application title: the caption of every message box.
const QString& ApplicationTitle();
void SetApplicationTitle(const QString& title);

// An error that a run cannot recover from, carrying the Spanish message that
// the window shows.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString& message, const QStringList& written = QStringList())
        : std::runtime_error(message.toStdString()), fMessage(message), fWritten(written) {}
    const QString& Message() const { return fMessage; }
    // The files the run had saved before it failed, which stay on the disk.
    const QStringList& Written() const { return fWritten; }

private:
    QString fMessage;
    QStringList fWritten;
};
