#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Gives the open file a new name, replacing a file that stands there, in one step: the name leads
// to the old file or to this one at every moment. The file must be open with DELETE access.
BOOL RenameOpenFile(HANDLE file, LPCWSTR newName);

// The steps of WriteFileAtomically that change what is on disk. The defaults are the real ones; a
// test replaces them to drive answers Windows gives only in a race or on a full disk, or to end
// the process between two of them. Each leaves its failure in the thread's last-error code, as
// the real call does.
struct AtomicFileCalls {
    std::function<BOOL(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)> writeFile =
        WriteFile;
    std::function<BOOL(HANDLE file)> setEndOfFile = SetEndOfFile;
    std::function<BOOL(HANDLE file, LPCWSTR newName)> renameFile = RenameOpenFile;
};

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls);
