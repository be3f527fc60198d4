#pragma once

#include <windows.h>

#include <string>

// The path the system resolves an open file or folder to: links followed, long names, the case it
// is stored in, in the "\\?\" form. volumeName is VOLUME_NAME_DOS (a drive letter, a path that
// opens again) or VOLUME_NAME_NT (the device, the same for every drive that leads to it). Empty
// when the system gives none.
std::wstring GetFinalPath(HANDLE file, DWORD volumeName);
