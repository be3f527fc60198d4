#include "LauncherCommon/Common/Paths.h"

#include <windows.h>
#include <shlobj.h>

#include <filesystem>
#include <cwchar>
#include <vector>

#include "LauncherCommon/Common/StringUtils.h"

namespace {

constexpr DWORD kPathStep = MAX_PATH;
constexpr DWORD kLongestPath = 32767;

// The text of a zero-filled buffer up to its first zero character.
std::wstring TextOf(const std::vector<wchar_t>& buffer)
{
    return std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
}

std::wstring QueryModulePath()
{
    DWORD size = kPathStep;
    for (;;) {
        std::vector<wchar_t> buffer(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        // A path that does not fit comes back cut short, filling the whole buffer (the platform
        // also reports ERROR_INSUFFICIENT_BUFFER then, but a stale code must not count).
        if (length < size || size >= kLongestPath) {
            return TextOf(buffer);
        }
        size += kPathStep;
    }
}

// One cache for each folder: every CSIDL instantiates its own.
template <int Csidl>
const std::wstring& ShellFolder()
{
    static std::wstring cache;
    if (cache.empty()) {
        std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
        if (SHGetSpecialFolderPathW(nullptr, buffer.data(), Csidl, FALSE)) {
            cache = TextOf(buffer);
        }
    }
    return cache;
}

} // namespace

const std::wstring& GetModulePath()
{
    static std::wstring cache;
    if (cache.empty()) {
        cache = QueryModulePath();
    }
    return cache;
}

const std::string& GetModuleName()
{
    static std::string cache;
    if (cache.empty()) {
        const std::wstring& path = GetModulePath();
        cache = WideToUtf8(path.substr(path.find_last_of(L"\\/") + 1));
    }
    return cache;
}

const std::wstring& GetApplicationDirectory(const std::string& overrideUtf8)
{
    static std::wstring cache;
    if (!cache.empty()) {
        return cache;
    }
    if (!overrideUtf8.empty()) {
        // Repairing ill-formed text would fix a directory other than the one meant.
        cache = StrictUtf8ToWide(overrideUtf8);
    } else if (!GetModulePath().empty()) {
        // The platform's rules: trailing separators go, the root of a drive keeps its own.
        cache = std::filesystem::path(GetModulePath()).parent_path().wstring();
    }
    return cache;
}

const std::wstring& GetLocalAppDataDirectory()
{
    return ShellFolder<CSIDL_LOCAL_APPDATA>();
}

const std::wstring& GetRoamingAppDataDirectory()
{
    return ShellFolder<CSIDL_APPDATA>();
}

const std::wstring& GetCommonAppDataDirectory()
{
    return ShellFolder<CSIDL_COMMON_APPDATA>();
}

const std::wstring& GetProfileDirectory()
{
    return ShellFolder<CSIDL_PROFILE>();
}

const std::wstring& GetProgramFilesX86Directory()
{
    return ShellFolder<CSIDL_PROGRAM_FILESX86>();
}

const std::wstring& GetStartupDirectory()
{
    return ShellFolder<CSIDL_STARTUP>();
}

const std::wstring& GetTempDirectory()
{
    static std::wstring cache;
    if (cache.empty()) {
        // A temporary path longer than the buffer leaves it untouched, so the result stays empty.
        std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
        if (GetTempPathW(MAX_PATH, buffer.data()) != 0) {
            cache = TextOf(buffer);
        }
    }
    return cache;
}

std::wstring GetFullPath(const std::wstring& path)
{
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    while (size != 0) {
        std::wstring full(size, L'\0');
        const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (length < size) {
            full.resize(length);
            return full;
        }
        size = length;
    }
    return {};
}
