// Stand-in for the main client. It records the time it started, its whole command line, its
// working directory and the two Qt plug-in variables (null when absent) in zev-record.json beside
// itself, then exits 0. The time, "started_filetime", is the system's precise clock read as its
// first act, in 100-ns units since 1601: a harness that reads the same clock before it starts the
// launcher learns how long the user waited for the client.
// Optional variables let a test follow it:
//   ZEV_STANDIN_HOLD_EVENT  name of an event to wait for before recording (keeps it running);
//   ZEV_STANDIN_DONE_EVENT  name of an event to set once the record is complete;
//   ZEV_STANDIN_READ_FILES  names of files beside it, separated by "|", whose contents it records
//                           under "files" as it finds them when it starts (null when missing).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

constexpr DWORD HoldLimitMs = 120000;

// The variable's value, also when it is set to empty text; nullopt when it is not set at all.
std::optional<std::wstring> EnvironmentValue(const std::wstring& name)
{
    std::optional<std::wstring> value;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        if (text.size() > name.size() && text[name.size()] == L'=' &&
            CompareStringOrdinal(text.c_str(), static_cast<int>(name.size()), name.c_str(),
                                 static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
            value = text.substr(name.size() + 1);
        }
    }
    FreeEnvironmentStringsW(block);
    return value;
}

nlohmann::json EnvironmentJson(const std::wstring& name)
{
    const auto value = EnvironmentValue(name);
    return value ? nlohmann::json(WideToUtf8(*value)) : nlohmann::json(nullptr);
}

std::wstring ExecutableDirectory()
{
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring text(path.data(), length);
    return text.substr(0, text.find_last_of(L'\\'));
}

std::wstring CurrentDirectory()
{
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    return std::wstring(path.data(), length);
}

// The files' contents by name (text as read), null for one that cannot be opened.
nlohmann::json FilesJson(const std::wstring& directory, const std::wstring& names)
{
    nlohmann::json files = nlohmann::json::object();
    for (std::size_t start = 0; start <= names.size();) {
        const std::size_t end = std::min(names.find(L'|', start), names.size());
        const std::wstring name = names.substr(start, end - start);
        std::ifstream file(std::filesystem::path(directory) / name, std::ios::binary);
        files[WideToUtf8(name)] =
            file ? nlohmann::json(std::string(std::istreambuf_iterator<char>(file), {})) : nlohmann::json(nullptr);
        start = end + 1;
    }
    return files;
}

// Written under a temporary name and renamed, so a reader never sees half a record.
bool WriteRecord(const std::wstring& path, const std::string& text)
{
    const std::wstring partial = path + L".partial";
    bool ok = false;
    {
        launcher_common::UniqueHandle file(
            CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ok = file.valid() && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
             written == text.size();
    }
    return ok && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void WaitForNamedEvent(const std::wstring& name)
{
    launcher_common::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    if (event.valid()) {
        WaitForSingleObject(event.get(), HoldLimitMs);
    }
}

void SetNamedEvent(const std::wstring& name)
{
    launcher_common::UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str()));
    if (event.valid()) {
        SetEvent(event.get());
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    FILETIME started{};
    GetSystemTimePreciseAsFileTime(&started);
    if (const auto hold = EnvironmentValue(L"ZEV_STANDIN_HOLD_EVENT")) {
        WaitForNamedEvent(*hold);
    }
    // Read first: the files are recorded as the client finds them when it starts.
    nlohmann::json record;
    record["started_filetime"] = (static_cast<std::uint64_t>(started.dwHighDateTime) << 32) | started.dwLowDateTime;
    if (const auto names = EnvironmentValue(L"ZEV_STANDIN_READ_FILES")) {
        record["files"] = FilesJson(ExecutableDirectory(), *names);
    }
    record["command_line"] = WideToUtf8(GetCommandLineW());
    record["working_directory"] = WideToUtf8(CurrentDirectory());
    record["QT_PLUGIN_PATH"] = EnvironmentJson(L"QT_PLUGIN_PATH");
    record["QT_QPA_PLATFORM_PLUGIN_PATH"] = EnvironmentJson(L"QT_QPA_PLATFORM_PLUGIN_PATH");
    const std::string text = record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const bool written = WriteRecord(ExecutableDirectory() + L"\\zev-record.json", text);
    if (const auto done = EnvironmentValue(L"ZEV_STANDIN_DONE_EVENT")) {
        SetNamedEvent(*done);
    }
    return written ? 0 : 1;
}
