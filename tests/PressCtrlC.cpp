// SPDX-License-Identifier: GPL-3.0-or-later
// Presses Ctrl+C in this console in the middle of a save, as a user at the
// command prompt does: starts COMMAND in the same console, with its standard
// output in the file REPORT, and sends Ctrl+C to every process of the
// console once FOLDER holds a temporary file and, WHEN "colocado", a
// waypoint file in place beside it (a group being renamed into place), or,
// WHEN "informado", a track reported in REPORT (a group saved and the next
// one on its way). This one goes on, waits for the command, and adds a last
// line to REPORT with its exit code in hex.
//
//   PressCtrlC.exe colocado|informado FOLDER REPORT COMMAND
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI KeepGoing(DWORD)
{
    return TRUE;
}

bool Holds(const std::wstring& folder, const wchar_t* pattern)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(search);
    return true;
}

HANDLE Inherited(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    const bool afterReport = std::wstring(argv[1]) == L"informado";
    const std::wstring folder = argv[2];
    // A handler of its own, not Ctrl+C ignored: the command would inherit
    // that.
    ::SetConsoleCtrlHandler(KeepGoing, TRUE);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE report = ::CreateFileW(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (report == INVALID_HANDLE_VALUE)
        return 1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inherited(STD_INPUT_HANDLE);
    startup.hStdOutput = report;
    startup.hStdError = Inherited(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, argv[4], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        return 1;
    bool pressed = false;
    while (::WaitForSingleObject(started.hProcess, 1) == WAIT_TIMEOUT) {
        LARGE_INTEGER reported{};
        const bool ready = afterReport ? ::GetFileSizeEx(report, &reported) && reported.QuadPart > 0
                                       : Holds(folder, L"*.wpt");
        if (ready && Holds(folder, L"~hp*.tmp")) {
            pressed = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            break;
        }
    }
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(started.hProcess, &code);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %08lX\r\n", pressed ? "Ctrl+C" : "sin Ctrl+C",
                                     static_cast<unsigned long>(code));
    DWORD written = 0;
    ::WriteFile(report, line, static_cast<DWORD>(length), &written, nullptr);
    ::CloseHandle(report);
    return 0;
}
