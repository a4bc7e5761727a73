// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/DesktopStartup.h"

#include "common/Global.h"
#include "common/RunOutcome.h"
#include "flat/FlatAccessible.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>

#include <cerrno>
#include <new>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay functions
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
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

ChooserStart TrackChooserStart(const QString& programFolder, const QStringList& programsFolders)
{
    const QDir folder(programFolder);
    if (QFileInfo::exists(folder.filePath(QString::fromLatin1(InstallersUninstaller))))
        return ChooserStart::UsersFolder;
    // An installed program lives in a system folder where nobody keeps
    // tracks; a copy the user put beside them lives where they can write.
    if (!QFileInfo(programFolder).isWritable())
        return ChooserStart::UsersFolder;
    // Inside a programs folder however its letters are cased, as Windows
    // names match; "Programs2" is not inside "Programs".
    const QString path = QDir::cleanPath(folder.absolutePath()) + u'/';
    for (const QString& programs : programsFolders) {
        if (programs.isEmpty())
            continue;
        const QString root = QDir::cleanPath(QDir(programs).absolutePath()) + u'/';
        if (path.startsWith(root, Qt::CaseInsensitive))
            return ChooserStart::UsersFolder;
    }
    return ChooserStart::ProgramFolder;
}

QString TrackChooserFolder()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    // Where installers put programs: the user's own (ours goes there), and
    // the machine's, which Qt finds writable for any user, since it reads a
    // folder's read-only attribute and not who may write in it.
    QStringList programsFolders = {qEnvironmentVariable("ProgramFiles"),
                                   qEnvironmentVariable("ProgramFiles(x86)")};
    if (!qEnvironmentVariableIsEmpty("LOCALAPPDATA"))
        programsFolders << qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Programs");
#else
    const QStringList programsFolders;
#endif
    if (TrackChooserStart(programFolder, programsFolders) == ChooserStart::ProgramFolder)
        return programFolder;
#ifdef Q_OS_WIN
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
#endif
    return QDir::homePath();
}

QString ChooseTrackFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Seleccionar un track"), TrackChooserFolder(),
                       QStringLiteral("Tracks (*.plt *.gpx *.kml *.kmz)"));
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
    const RunOutcome outcome = CatchRunFailures([&] {
        handler();
        return RunOutcome();
    });
    if (!outcome.Succeeded())
        ShowMessageBox(outcome.Message, ApplicationTitle(), mbError);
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

// The code page of the console that the command prompt which started us
// shows text in; the system's console code page when there is none.
UINT ConsoleOutputCodePage()
{
    UINT codePage = GetConsoleOutputCP();  // 0 unless attached to one already
    if (codePage == 0 && AttachConsole(ATTACH_PARENT_PROCESS)) {
        codePage = GetConsoleOutputCP();
        FreeConsole();
    }
    return codePage != 0 ? codePage : GetOEMCP();
}

QByteArray InCodePage(const QString& text, UINT codePage)
{
    const std::wstring wide = text.toStdWString();
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

// The text in the form its reader expects:
// - a console takes it as it is, every character shown;
// - a pipe leads to another console program, such as `| more` or
//   `| findstr`, which shows the bytes in the command prompt's console: they
//   are in that console's code page (850 on a Spanish Windows), or "versión"
//   and the quotes come out garbled;
// - a file (`> ayuda.txt`) gets UTF-8: Notepad on Windows 10 and 11 and
//   every other editor read it without a byte-order mark, it holds any
//   character of a file name, and a mark would land mid-file with `>>`.
bool WriteToHandle(HANDLE handle, const QString& text)
{
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = text.toStdWString();
        return WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
    }
    const QByteArray bytes = GetFileType(handle) == FILE_TYPE_PIPE
                                 ? InCodePage(text, ConsoleOutputCodePage())
                                 : text.toUtf8();
    return WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
           written == DWORD(bytes.size());
}

TerminalWrite WrittenOrFailed(bool written)
{
    if (written)
        return {};
    return {TerminalWrite::Failed, int(GetLastError())};
}

}  // namespace

void UseGivenConsole()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    // Only with handles given explicitly: attaching to a console replaces
    // standard handles that were merely inherited, a redirected output too.
    if ((startup.dwFlags & STARTF_USESTDHANDLES) == 0)
        return;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        if (IsUsableHandle(handle) && GetFileType(handle) == FILE_TYPE_CHAR) {
            AttachConsole(ATTACH_PARENT_PROCESS);
            return;
        }
    }
}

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

bool IsTerminal(TerminalStream stream)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream == TerminalStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
                          &mode);
}

TerminalWrite WriteToTerminal(const QString& text, TerminalStream stream)
{
    const HANDLE given =
        GetStdHandle(stream == TerminalStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsUsableHandle(given))
        return WrittenOrFailed(WriteToHandle(given, text));
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return {TerminalWrite::NoTerminal};
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return {TerminalWrite::NoTerminal};
    // The prompt does not wait for a windowed program and is already on the
    // line: the text starts on a line of its own.
    const TerminalWrite result = WrittenOrFailed(WriteToHandle(console, QLatin1Char('\n') + text));
    CloseHandle(console);
    return result;
}

#else

void UseGivenConsole() {}

QStringList ProgramArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

bool IsTerminal(TerminalStream stream)
{
    return isatty(stream == TerminalStream::Error ? 2 : 1) == 1;
}

TerminalWrite WriteToTerminal(const QString& text, TerminalStream stream)
{
    // Written straight to the descriptor, past the C library's buffer, so
    // that a full disk or a closed reader shows here, while the program can
    // still say so, and not in the flush at exit, when the exit code is set.
    QFile file;
    const int descriptor = stream == TerminalStream::Error ? 2 : 1;
    const QByteArray bytes = text.toLocal8Bit();
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size()) {
        return {TerminalWrite::Failed, errno};
    }
    return {};
}

#endif
