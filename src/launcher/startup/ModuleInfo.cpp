#include "ModuleInfo.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "ErrorBox.h"

namespace {

constexpr DWORD PathStep = MAX_PATH;
constexpr DWORD PathLimit = 0x7FFF;

} // namespace

std::wstring QueryModuleFilePath(const ModulePathCalls& calls)
{
    std::wstring text;
    for (DWORD size = PathStep; size < PathLimit; size += PathStep) {
        std::vector<wchar_t> buffer(size, L'\0');
        // GetModuleFileNameW leaves the last-error code alone on success, so clear it first.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = calls.getModuleFileName(nullptr, buffer.data(), size);
        const DWORD error = GetLastError();
        // Up to the first NUL within the buffer: a system that truncates may leave the terminator out.
        text.assign(buffer.begin(), std::find(buffer.begin(), buffer.end(), L'\0'));
        if (length == 0) {
            calls.showErrorBox(0, 0, L"");
            return {};
        }
        // Older systems truncate without setting an error: a full buffer means "try larger".
        if (error != ERROR_INSUFFICIENT_BUFFER && length < size) {
            return text;
        }
    }
    return text;
}

std::wstring QueryProductVersion(const std::wstring& path, const VersionQueryCalls& calls)
{
    const DWORD size = calls.getFileVersionInfoSize(path.c_str(), nullptr);
    if (size == 0) {
        calls.showErrorBox(1, 0, L"");
        return {};
    }
    std::vector<BYTE> block(size, 0);
    if (!calls.getFileVersionInfo(path.c_str(), 0, size, block.data())) {
        calls.showErrorBox(1, 1, L"");
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        calls.showErrorBox(1, 2, L"");
        return {};
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_wstring(HIWORD(info->dwProductVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwProductVersionMS)) +
           L"." + std::to_wstring(HIWORD(info->dwProductVersionLS)) + L"." +
           std::to_wstring(LOWORD(info->dwProductVersionLS));
}
