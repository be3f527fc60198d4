#include "LauncherCommon/Common/Version.h"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"

namespace launcher_common {
namespace {

constexpr DWORD kModulePathStep = MAX_PATH;
constexpr int kModulePathRetries = 5;

// What reading a version resource yields: the product version, or the text of the error line
// (the caller appends the path and logs it under its own name).
struct ResourceVersion {
    Version version;
    const char* failure = nullptr;
};

ResourceVersion ReadProductVersion(const wchar_t* path)
{
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0) {
        return {{}, "Failed to get the size of the file version info. Path = "};
    }
    std::vector<unsigned char> buffer(size, 0);
    if (!GetFileVersionInfoW(path, 0, size, buffer.data())) {
        return {{}, "Failed to get the file version info. Path = "};
    }
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer.data(), L"\\", &block, &length) || block == nullptr) {
        return {{}, "Failed to query the version. Path = "};
    }
    // The product version, not the file version: it is the one that names a release.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    return {Version(HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                    HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)),
            nullptr};
}

} // namespace

Version GetFileVersion(const std::wstring& path, const StatusFunction& queryStatus)
{
    if (!path.empty()) {
        std::error_code error;
        const std::filesystem::file_status status = queryStatus(path, error);
        if (status.type() == std::filesystem::file_type::none) {
            // There may well be a file, but nothing can be read of it: a failure like any other,
            // not a reason to stop whoever wanted the version.
            LOG_ERROR << "Failed to query the file status (error " << error.value() << "). Path = " << path;
            return {};
        }
        if (std::filesystem::is_regular_file(status)) {
            const ResourceVersion result = ReadProductVersion(path.c_str());
            if (result.failure) {
                LOG_ERROR << result.failure << path;
            }
            return result.version;
        }
    }
    LOG_ERROR << "The path is empty or the file doesn't exist: path=" << path;
    return {};
}

Version GetSystemVersion()
{
    std::vector<wchar_t> path(kModulePathStep + 1, L'\0');
    const HMODULE ntdll = GetModuleHandleA("ntdll");
    DWORD passed = kModulePathStep;
    DWORD length = GetModuleFileNameW(ntdll, path.data(), passed);
    // A path that fills the buffer may have been cut short: grow and ask again, a few times.
    for (int retry = 0; length == passed; ++retry) {
        if (retry == kModulePathRetries) {
            LOG_ERROR << "Failed to get the file path of ntdll";
            return {};
        }
        path.assign(path.size() * 2, L'\0');
        passed = static_cast<DWORD>(path.size() - 1);
        length = GetModuleFileNameW(ntdll, path.data(), passed);
    }
    const ResourceVersion result = ReadProductVersion(path.data());
    if (result.failure) {
        LOG_ERROR << result.failure << static_cast<const wchar_t*>(path.data());
    }
    return result.version;
}

} // namespace launcher_common

launcher_common::Version GetModuleVersion()
{
    return launcher_common::GetFileVersion(std::wstring(GetModulePath()));
}
