// Stand-in for the separately shipped telemetry.dll. Each call of an export appends one line to
// telemetry-record.txt beside the library: the export's name, then each argument, separated by
// tabs (texts verbatim, integers in decimal, bools as true/false), ended by "\n". When the library
// is unloaded with FreeLibrary it appends "(unloaded)"; at process exit without that it appends
// nothing. It never blocks and never lets an exception out.
// Variants: TELEMETRY_STANDIN_WITHOUT_START_KIBANA and TELEMETRY_STANDIN_WITHOUT_INIT_ENV leave
// out Telemetry_StartKibanaService and Telemetry_InitEnv.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

HMODULE ThisModule = nullptr;

std::wstring RecordPath()
{
    std::vector<wchar_t> path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(ThisModule, path.data(), static_cast<DWORD>(path.size()));
    std::wstring text(path.data(), length);
    return text.substr(0, text.find_last_of(L'\\') + 1) + L"telemetry-record.txt";
}

// One write of the whole line in append mode, so a line never interleaves with another.
void AppendLine(const std::string& line)
{
    const launcher_common::UniqueHandle file(CreateFileW(RecordPath().c_str(), FILE_APPEND_DATA,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.valid()) {
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

std::string Field(const char* text)
{
    return text != nullptr ? std::string(text) : std::string("(null)");
}
std::string Field(std::int32_t number)
{
    return std::to_string(number);
}
std::string Field(bool flag)
{
    return flag ? "true" : "false";
}

template <typename... Arguments>
void Record(const char* exportName, Arguments... arguments) noexcept
{
    try {
        std::string line = exportName;
        ((line += '\t', line += Field(arguments)), ...);
        AppendLine(line + "\n");
    } catch (...) {
        // Out of memory: the call goes unrecorded rather than taking the caller down.
    }
}

} // namespace

#define TELEMETRY_EXPORT extern "C" __declspec(dllexport) void WINAPI

#ifndef TELEMETRY_STANDIN_WITHOUT_INIT_ENV
TELEMETRY_EXPORT Telemetry_InitEnv(const char* path, std::int32_t first, std::int32_t second) noexcept
{
    Record("Telemetry_InitEnv", path, first, second);
}
#endif

TELEMETRY_EXPORT Telemetry_SetConfig(const char* config) noexcept
{
    Record("Telemetry_SetConfig", config);
}

TELEMETRY_EXPORT Telemetry_StartLogUploadService(const char* serviceId) noexcept
{
    Record("Telemetry_StartLogUploadService", serviceId);
}

TELEMETRY_EXPORT Telemetry_StopLogUploadService(const char* serviceId) noexcept
{
    Record("Telemetry_StopLogUploadService", serviceId);
}

TELEMETRY_EXPORT Telemetry_ReportToLogUpload(const char* serviceId, const char* record, std::int32_t value,
                                             bool flag) noexcept
{
    Record("Telemetry_ReportToLogUpload", serviceId, record, value, flag);
}

#ifndef TELEMETRY_STANDIN_WITHOUT_START_KIBANA
TELEMETRY_EXPORT Telemetry_StartKibanaService(const char* serviceId) noexcept
{
    Record("Telemetry_StartKibanaService", serviceId);
}
#endif

TELEMETRY_EXPORT Telemetry_StopKibanaService(const char* serviceId) noexcept
{
    Record("Telemetry_StopKibanaService", serviceId);
}

TELEMETRY_EXPORT Telemetry_ReportToKibana(const char* serviceId, const char* record, std::int32_t value,
                                          bool flag) noexcept
{
    Record("Telemetry_ReportToKibana", serviceId, record, value, flag);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ThisModule = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        Record("(unloaded)");
    }
    return TRUE;
}
