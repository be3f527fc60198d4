/*
 * Builds the start-up error text as "[stage-step]", the system message and detail, then shows it
 * in a modal box.
 */
#include "ErrorBox.h"

#include <windows.h>

#include "LauncherCommon/Common/Win32Error.h"

std::wstring ErrorBoxText(int stage, int step, std::uint32_t errorCode, const std::wstring& detail)
{
    return L"[" + std::to_wstring(stage) + L"-" + std::to_wstring(step) + L"]" + FormatWin32Error(errorCode) + detail;
}

void ShowErrorBox(int stage, int step, const std::wstring& detail)
{
    // The code is read here first, before the text-building calls can change it.
    const std::wstring text = ErrorBoxText(stage, step, GetLastError(), detail);
    MessageBoxW(nullptr, text.c_str(), L"ZEV.exe", MB_ICONERROR);
}
