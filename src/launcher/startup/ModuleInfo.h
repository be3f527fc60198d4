#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ErrorBox.h"

// The system calls a module-path query makes. The defaults are the real ones; a test replaces them
// to drive a path longer than the first buffer, from which Wine will not start a program. Each one
// leaves its failure in the thread's last-error code, as the real call does.
struct ModulePathCalls {
    std::function<DWORD(HMODULE module, LPWSTR buffer, DWORD size)> getModuleFileName = GetModuleFileNameW;
    ShowErrorBoxFunction showErrorBox = ShowErrorBox;
};

// Full path of the running executable, read into ever larger buffers until it fits; empty after
// the [0-0] error box.
std::wstring QueryModuleFilePath(const ModulePathCalls& calls = ModulePathCalls());

// The system calls a version query makes. The defaults are the real ones; a test replaces them to
// drive a failure no file gives on demand (a version block that cannot be read once its size
// could). Each one leaves its failure in the thread's last-error code, as the real call does.
struct VersionQueryCalls {
    std::function<DWORD(LPCWSTR path, LPDWORD handle)> getFileVersionInfoSize = GetFileVersionInfoSizeW;
    std::function<BOOL(LPCWSTR path, DWORD handle, DWORD size, LPVOID data)> getFileVersionInfo = GetFileVersionInfoW;
    ShowErrorBoxFunction showErrorBox = ShowErrorBox;
};

// The file's product version as "%d.%d.%d.%d"; empty after a [1-x] error box: [1-0] when the size
// of its version block cannot be had, [1-1] when the block cannot be read, [1-2] when it holds
// no fixed file information.
std::wstring QueryProductVersion(const std::wstring& path, const VersionQueryCalls& calls = VersionQueryCalls());
