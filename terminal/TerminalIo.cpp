// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/TerminalIo.h"

#include "common/SystemNames.h"
#include "saves/SaveReasons.h"
#include "terminal/CommandLine.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay functions
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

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

void KeepFailedWritesFromStopping() {}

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

int TerminalColumns(TerminalStream stream)
{
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!GetConsoleScreenBufferInfo(
            GetStdHandle(stream == TerminalStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &screen))
        return 0;
    return screen.srWindow.Right - screen.srWindow.Left + 1;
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

void KeepFailedWritesFromStopping()
{
    // Left as a shell or a launcher set them: one that ignores them (or
    // wants them) knows why.
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
            ::signal(signal, SIG_IGN);
    }
}

QStringList ProgramArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(NameFromSystem(argv[i]));
    return arguments;
}

bool IsTerminal(TerminalStream stream)
{
    return isatty(stream == TerminalStream::Error ? 2 : 1) == 1;
}

int TerminalColumns(TerminalStream stream)
{
    winsize size{};
    if (ioctl(stream == TerminalStream::Error ? 2 : 1, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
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

QString OutputFailureReason(int systemError)
{
    // A closed output, or a pipe whose reader has left, is no disk's doing.
#ifdef Q_OS_WIN
    constexpr int Closed = 6;        // ERROR_INVALID_HANDLE
    constexpr int ReaderGone = 109;  // ERROR_BROKEN_PIPE
    constexpr int PipeClosing = 232; // ERROR_NO_DATA
    if (systemError == Closed)
        return QStringLiteral("está cerrada");
    if (systemError == ReaderGone || systemError == PipeClosing)
        return QStringLiteral("el programa que la leía la ha cerrado");
#else
    if (systemError == EBADF)
        return QStringLiteral("está cerrada");
    if (systemError == EPIPE)
        return QStringLiteral("el programa que la leía la ha cerrado");
#endif
    return SaveFailureReason(systemError);
}

int SayOutputFailed(const QString& command, const TerminalWrite& written)
{
    WriteToTerminal(OutputFailureText(command, OutputFailureReason(written.SystemError)), TerminalStream::Error);
    return ExitOutputFailed;
}
