// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopStartup.h"

#include "common/Global.h"
#include "flat/FlatAccessible.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <new>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay functions
#endif
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// Flags and results of the standard message box that the programs use.
constexpr int IconMask = 0xF0;
constexpr int ButtonMask = 0x0F;
constexpr int mbOkCancel = 1;
constexpr int mbYesNoCancel = 3;
constexpr int mbYesNo = 4;
constexpr int idCancel = 2;

QMessageBox::Icon IconOf(int flags)
{
    switch (flags & IconMask) {
    case mbError: return QMessageBox::Critical;
    case mbQuestion: return QMessageBox::Question;
    case mbWarning: return QMessageBox::Warning;
    case mbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct BoxButton {
    QMessageBox::StandardButton Button;
    int Result;
};

QList<BoxButton> ButtonsOf(int flags)
{
    switch (flags & ButtonMask) {
    case mbOkCancel: return {{QMessageBox::Ok, idOk}, {QMessageBox::Cancel, idCancel}};
    case mbYesNoCancel:
        return {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}, {QMessageBox::Cancel, idCancel}};
    case mbYesNo: return {{QMessageBox::Yes, idYes}, {QMessageBox::No, idNo}};
    default: return {{QMessageBox::Ok, idOk}};
    }
}

int ShowQtMessageBox(const QString& text, const QString& caption, int flags)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // Paths are part of the texts: a name such as "<b>" must show as typed.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(IconOf(flags));
    const QList<BoxButton> buttons = ButtonsOf(flags);
    for (const BoxButton& b : buttons)
        box.addButton(b.Button);
    box.setDefaultButton(buttons.first().Button);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const BoxButton& b : buttons) {
        if (b.Button == clicked)
            return b.Result;
    }
    // Closed without a button: the answer that changes nothing.
    return (flags & ButtonMask) == mbYesNo ? idNo : (flags & ButtonMask) == 0 ? idOk : idCancel;
}

}  // namespace

bool InstallSpanishTranslation(QApplication& app)
{
    // Spanish dates and sizes in the file dialog too, whatever the user's
    // locale; our own number formats read the system locale separately.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* translator = new QTranslator(&app);
    // A copy built into the program wins (the portable Windows programs
    // carry one); otherwise the one installed with Qt.
    const QStringList folders = {QStringLiteral(":/i18n"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_es"), folder))
            return QApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

void InstallMessageBoxPresenter()
{
    SetMessagePresenter(ShowQtMessageBox);
}

QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    return font;
}

bool IsExistingTrackFile(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QFileInfo info(text);
    // isFile() follows links and is true only for regular files.
    return info.isFile();
}

QString TrackChooserFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    return programFolder;
#else
    // An installed program lives in a system folder where nobody keeps
    // tracks; a copy the user put beside them lives where they can write.
    return QFileInfo(programFolder).isWritable() ? programFolder : QDir::homePath();
#endif
}

QString ChooseTrackFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Seleccionar un track"), TrackChooserFolder(),
                       QStringLiteral("Tracks (*.plt *.gpx)"));
    // Qt's own dialog, so that it speaks Spanish on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("plt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const RunError& e) {
        ShowMessageBox(e.Message(), ApplicationTitle(), mbError);
    } catch (const std::bad_alloc&) {
        ShowMessageBox(QStringLiteral("No hay memoria suficiente para terminar la operación."),
                       ApplicationTitle(), mbError);
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("La operación no ha podido terminar: %1")
                           .arg(QString::fromLocal8Bit(e.what())),
                       ApplicationTitle(), mbError);
    }
}

void StartDesktopProgram(QApplication& app, const QString& title)
{
    SetApplicationTitle(title);
    InstallSpanishTranslation(app);
    InstallMessageBoxPresenter();
    InstallFlatAccessibility();
}

#ifdef Q_OS_WIN

namespace {

bool IsUsableHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console takes the text as it is; a file or a pipe takes UTF-8.
bool WriteToHandle(HANDLE handle, const QString& text)
{
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        return WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
    }
    const QByteArray bytes = text.toUtf8();
    return WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

}  // namespace

QStringList ProgramArguments(int, char**)
{
    QStringList arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool WriteToTerminal(const QString& text, TerminalStream stream)
{
    const HANDLE given =
        GetStdHandle(stream == TerminalStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsUsableHandle(given) && WriteToHandle(given, text))
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    // The prompt does not wait for a windowed program and is already on the
    // line: the text starts on a line of its own.
    const bool written = WriteToHandle(console, QLatin1Char('\n') + text);
    CloseHandle(console);
    return written;
}

#else

QStringList ProgramArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool WriteToTerminal(const QString& text, TerminalStream stream)
{
    QFile file;
    if (file.open(stream == TerminalStream::Error ? stderr : stdout, QIODevice::WriteOnly)) {
        file.write(text.toLocal8Bit());
        file.flush();
    }
    // There is nowhere else to say it.
    return true;
}

#endif
