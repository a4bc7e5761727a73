// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a file open for a while, as an antivirus or a cloud client does: open
// for reading, shared for reading only, so that nothing may replace or delete
// it meanwhile.
//
//   HoldFile.exe PATH MILLISECONDS
#include <windows.h>

#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 2;
    // The test that started us looks for the hold by opening the file for a
    // moment; while it has it open, ours is refused, so try again.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = ::CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_SHARING_VIOLATION)
            return 1;
        if (file == INVALID_HANDLE_VALUE)
            ::Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    ::CloseHandle(file);
    return 0;
}
