// SPDX-License-Identifier: GPL-3.0-or-later
// The console companion of a windowed Windows program: hitovia.com beside
// Hitovia.exe, partivia.com beside Partivia.exe. The command prompt does not
// wait for a windowed program, and tries .COM before .EXE for a bare
// `hitovia`: this small console program is what it runs. It starts the
// program beside it with the same command line and the same standard
// handles, waits for it, and ends with its exit code, so that the program's
// lines reach the console (or the file or pipe they were sent to) before the
// prompt returns, and %ERRORLEVEL% and $LASTEXITCODE are the program's.
// Everything else (the options, the tracks, the window when no run is asked
// for) is the program's own: this one has no Qt and knows nothing of tracks.
#include <windows.h>

#ifndef COMPANION_PROGRAM
#error "COMPANION_PROGRAM names the windowed program beside this one (L\"Hitovia.exe\")"
#endif

namespace {

// The longest path Windows takes, in characters, with its terminator.
constexpr DWORD LongestPath = 32768;

// Memory from the process heap, which the program ending gives back. (Large
// static buffers would be stored in the file.)
template <typename T>
T* Allocate(size_t count)
{
    return static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(T)));
}

HANDLE Program = nullptr;
DWORD ProgramId = 0;
volatile LONG StopAsked = 0;

// Whether the program has attached itself to this console, as it does for a
// run without a window: then Ctrl+C reaches it too.
bool ProgramHearsConsole()
{
    DWORD ids[1024];
    const DWORD count = GetConsoleProcessList(ids, 1024);
    for (DWORD i = 0; i < count && i < 1024; ++i) {
        if (ids[i] == ProgramId)
            return true;
    }
    return false;
}

// Ctrl+C, Ctrl+Break and the console closing reach the processes attached to
// the console. A program attached to it stops as it sees fit, and this one
// goes on waiting for it; one that is not (its window is open, or it has
// not attached yet) is stopped here, as a console program would be. Either
// way this one ends with the program's exit code. The session ending is left
// to Windows' own handling, which ends both.
BOOL WINAPI StopProgram(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    InterlockedExchange(&StopAsked, 1);
    if (Program != nullptr && !ProgramHearsConsole())
        TerminateProcess(Program, STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// A failure of this program's own, on standard error: in the console's own
// characters, or as UTF-8 in a file or pipe, as the program writes.
void SayFailure(const wchar_t* companion, const wchar_t* program, DWORD error)
{
    const int capacity = lstrlenW(companion) + lstrlenW(program) + 128;
    wchar_t* const text = Allocate<wchar_t>(size_t(capacity));
    char* const bytes = Allocate<char>(size_t(capacity) * 3);
    if (text == nullptr || bytes == nullptr)
        return;
    wchar_t number[16];
    int digits = 0;
    do {
        number[digits++] = wchar_t(L'0' + error % 10);
        error /= 10;
    } while (error != 0);
    wchar_t errorText[16];
    for (int i = 0; i < digits; ++i)
        errorText[i] = number[digits - 1 - i];
    errorText[digits] = L'\0';
    lstrcpyW(text, companion);
    lstrcatW(text, L": no se ha podido iniciar '");
    lstrcatW(text, program);
    lstrcatW(text, L"', que ha de estar en la misma carpeta (error ");
    lstrcatW(text, errorText);
    lstrcatW(text, L" de Windows).\r\n");
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(standardError, &mode)) {
        WriteConsoleW(standardError, text, DWORD(lstrlenW(text)), &written, nullptr);
        return;
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, capacity * 3,
                                         nullptr, nullptr);
    if (size > 1)
        WriteFile(standardError, bytes, DWORD(size - 1), &written, nullptr);
}

// The standard handle `which`, made inheritable so that the program writes
// where this one would.
HANDLE Inherited(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

}  // namespace

int main()
{
    // The windowed program in this one's folder.
    wchar_t* const programPath = Allocate<wchar_t>(LongestPath);
    if (programPath == nullptr)
        return 1;
    const DWORD length = GetModuleFileNameW(nullptr, programPath, LongestPath);
    DWORD folderEnd = length;
    while (folderEnd > 0 && programPath[folderEnd - 1] != L'\\' && programPath[folderEnd - 1] != L'/')
        --folderEnd;
    const wchar_t* companion = programPath + folderEnd;
    wchar_t companionName[MAX_PATH];
    lstrcpynW(companionName, companion, MAX_PATH);
    if (length == 0 || length >= LongestPath || folderEnd + lstrlenW(COMPANION_PROGRAM) >= LongestPath) {
        SayFailure(companionName, COMPANION_PROGRAM, ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }
    lstrcpyW(programPath + folderEnd, COMPANION_PROGRAM);

    // The command line as it was typed, its first word included: the
    // program reads its arguments from it exactly as this one got them
    // (quotes, spaces, any character of a name), and names itself in its
    // messages as the user did. CreateProcessW may write into it.
    const wchar_t* given = GetCommandLineW();
    const int size = lstrlenW(given) + 1;
    wchar_t* const commandLine = Allocate<wchar_t>(size_t(size));
    if (commandLine == nullptr) {
        SayFailure(companionName, programPath, ERROR_NOT_ENOUGH_MEMORY);
        return 1;
    }
    lstrcpyW(commandLine, given);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inherited(STD_INPUT_HANDLE);
    startup.hStdOutput = Inherited(STD_OUTPUT_HANDLE);
    startup.hStdError = Inherited(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    SetConsoleCtrlHandler(StopProgram, TRUE);
    // Started held, so that a Ctrl+C from its first instant finds it.
    if (!CreateProcessW(programPath, commandLine, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &started)) {
        SayFailure(companionName, programPath, GetLastError());
        return 1;
    }
    ProgramId = started.dwProcessId;
    Program = started.hProcess;
    if (StopAsked != 0)
        TerminateProcess(started.hProcess, STATUS_CONTROL_C_EXIT);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(started.hProcess, &exitCode);
    return int(exitCode);
}
