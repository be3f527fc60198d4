#include "LauncherCommon/Common/FinalPath.h"

std::wstring GetFinalPath(HANDLE file, DWORD volumeName)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), volumeName);
    // Too long for the buffer: the answer is the size it needs, terminator included.
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), volumeName);
    }
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    return path;
}
