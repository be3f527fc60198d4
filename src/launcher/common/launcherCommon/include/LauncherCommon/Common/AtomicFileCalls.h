#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The steps of WriteFileAtomically that change what is on disk. The defaults are the real ones; a
// test replaces them to drive answers Windows gives only in a race or on a full disk, such as the
// old file already removed when the new one cannot take its name. Each leaves its failure in the
// thread's last-error code, as the real call does.
struct AtomicFileCalls {
    std::function<BOOL(LPCWSTR replacedFile, LPCWSTR replacementFile, LPCWSTR backupFile, DWORD flags,
                       LPVOID exclude, LPVOID reserved)>
        replaceFile = ReplaceFileW;
    std::function<BOOL(LPCWSTR existingFile, LPCWSTR newFile, DWORD flags)> moveFile = MoveFileExW;
    std::function<BOOL(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)> writeFile =
        WriteFile;
    std::function<BOOL(HANDLE file)> setEndOfFile = SetEndOfFile;
};

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls);
