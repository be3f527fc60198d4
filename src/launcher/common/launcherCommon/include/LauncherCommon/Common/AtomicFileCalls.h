#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The replacement step of WriteFileAtomically. The default is the real one; a test replaces it
// to drive answers Windows gives only in a race, such as the old file already removed when the
// new one cannot take its name. It leaves its failure in the thread's last-error code, as the
// real call does.
struct AtomicFileCalls {
    std::function<BOOL(LPCWSTR replacedFile, LPCWSTR replacementFile, LPCWSTR backupFile, DWORD flags,
                       LPVOID exclude, LPVOID reserved)>
        replaceFile = ReplaceFileW;
};

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls);
