/*
 * Turns a Win32 error code into the system's message text, prefixed with ":".
 */
#include "LauncherCommon/Common/Win32Error.h"

#include <windows.h>

std::wstring FormatWin32Error(std::uint32_t code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // An unknown code yields an empty string with no prefix.
    if (length == 0 || buffer == nullptr) {
        return {};
    }
    std::wstring text = L":" + std::wstring(buffer, length);
    // The system allocated the buffer because of `FORMAT_MESSAGE_ALLOCATE_BUFFER`, so it is
    // released with `LocalFree` once the text has been copied.
    LocalFree(buffer);
    return text;
}
