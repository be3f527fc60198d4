// The start-up of launcher.exe phase by phase, each timed inside this one run. It lies beside
// launcher.exe in the installation, takes the same argument tail, runs the start-up's own calls in
// the order wWinMain makes them, and writes the phase times as JSON to the file named by the
// variable LAUNCHER_BENCH_PHASES.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/ApplicationBase.h"
#include "LauncherCommon/Base/HotSwapping.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "startup/LaunchProcess.h"
#include "startup/ModuleInfo.h"

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// From the creation of this process (as the system recorded it) to now: the loader, the run-time
// library and the static initialisers, before the entry point runs.
double MillisecondsSinceProcessCreation()
{
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    std::vector<wchar_t> value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return std::wstring(value.data(), length);
}

struct Phase {
    const char* name;
    std::function<void()> run;
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    const double beforeEntry = MillisecondsSinceProcessCreation();
    std::optional<launcher_common::ApplicationBase> application;
    std::filesystem::path launcherDirectory;
    std::wstring applicationDirectory;
    std::wstring version;
    int launchResult = -1;

    // The start-up's steps in wWinMain's order; a step that wWinMain does not take yet is not here.
    const std::vector<Phase> phases = {
        {"application object (command line)", [&] { application.emplace(); }},
        {"environment", [&] {
             SetEnvironmentVariableW(L"QT_PLUGIN_PATH", L"");
             SetEnvironmentVariableW(L"QT_QPA_PLATFORM_PLUGIN_PATH", L"");
         }},
        {"own path and version", [&] {
             launcherDirectory = std::filesystem::path(QueryModuleFilePath()).parent_path();
             version = QueryProductVersion((launcherDirectory / L"launcher.exe").wstring());
             applicationDirectory = (launcherDirectory / version).wstring();
         }},
        {"initialisation", [&] { application->init("", WideToUtf8(applicationDirectory)); }},
        {"swap", [&] { launcher_common::HotSwapping::MoveCoreComponentsIfNeeded(WideToUtf8(applicationDirectory)); }},
        {"launch", [&] {
             launchResult = LaunchProcess(applicationDirectory + L"\\ZEV.exe", commandTail ? commandTail : L"",
                                          launcherDirectory.wstring());
         }},
        {"teardown", [&] {
             application->uninit();
             application.reset();
         }},
    };

    nlohmann::json report = {{"before_entry_ms", beforeEntry}, {"phases", nlohmann::json::array()}};
    for (const Phase& phase : phases) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        phase.run();
        QueryPerformanceCounter(&end);
        report["phases"].push_back({{"name", phase.name}, {"ms", Milliseconds(start, end)}});
    }
    report["launch_result"] = launchResult;

    const std::wstring output = EnvironmentValue(L"LAUNCHER_BENCH_PHASES");
    if (!output.empty()) {
        if (FILE* file = _wfopen(output.c_str(), L"wb")) {
            const std::string text = report.dump();
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    return launchResult;
}
