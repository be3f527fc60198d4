#pragma once

#include <windows.h>

#include <functional>

// The system call that writes launcher.log. The default is the real one; a test replaces it to
// drive what Wine never answers for a local file short of a full disk: a write that takes only
// part of the bytes, or none. A refusal leaves its error in the thread's last-error code, as the
// real call does.
struct LogFileCalls {
    std::function<BOOL(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)> writeFile =
        WriteFile;
};
