#include "ModuleInfo.h"

#include <windows.h>

#include <vector>

#include "ErrorBox.h"
#include "LauncherCommon/Common/Paths.h"

std::wstring QueryModuleFilePath()
{
    const std::wstring& path = GetModulePath();
    if (path.empty()) {
        // Nothing was called since the failed read: the box shows its error code.
        ShowErrorBox(0, 0, L"");
    }
    return path;
}

std::wstring QueryProductVersion(const std::wstring& path)
{
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0) {
        ShowErrorBox(1, 0, L"");
        return {};
    }
    std::vector<BYTE> block(size, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) {
        ShowErrorBox(1, 1, L"");
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        ShowErrorBox(1, 2, L"");
        return {};
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_wstring(HIWORD(info->dwProductVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwProductVersionMS)) +
           L"." + std::to_wstring(HIWORD(info->dwProductVersionLS)) + L"." +
           std::to_wstring(LOWORD(info->dwProductVersionLS));
}
