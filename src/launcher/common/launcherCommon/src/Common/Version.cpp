#include "LauncherCommon/Common/Version.h"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/UniqueHandle.h"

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

// A missing file or an invalid name means no regular file; any other failure of the status query
// is raised, as the standard library's status query would.
bool NotRegularOrRaise(const std::wstring& path, DWORD error)
{
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
        error == ERROR_INVALID_NAME) {
        return false;
    }
    throw std::filesystem::filesystem_error("status", std::filesystem::path(path),
                                            std::error_code(static_cast<int>(error), std::system_category()));
}

// Whether path names a regular file, following links.
bool IsRegularFile(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return NotRegularOrRaise(path, GetLastError());
    }
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link: what counts is the file it leads to.
        const UniqueHandle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target.valid()) {
            return NotRegularOrRaise(path, GetLastError());
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(target.get(), &info)) {
            return NotRegularOrRaise(path, GetLastError());
        }
        attributes = info.dwFileAttributes;
    }
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

} // namespace

Version GetFileVersion(const std::wstring& path)
{
    if (path.empty() || !IsRegularFile(path)) {
        LOG_ERROR << "The path is empty or the file doesn't exist: path=" << path;
        return {};
    }
    const ResourceVersion result = ReadProductVersion(path.c_str());
    if (result.failure) {
        LOG_ERROR << result.failure << path;
    }
    return result.version;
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
