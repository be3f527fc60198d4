// The start-up of launcher.exe phase by phase, each timed inside this one run. It lies beside
// launcher.exe in the installation, takes the same argument tail, makes the start-up's own calls
// in the order wWinMain and ApplicationBase::init make them (init's steps one by one, stopping
// where init would stop), and writes the phase times as JSON to the file named by the variable
// LAUNCHER_BENCH_PHASES. The variable LAUNCHER_BENCH_SKIP names phases to leave out, each between
// "|" characters, so that the wall time of a run without them shows what they cost.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ApplicationBase.h"
#include "LauncherCommon/Base/DataUploadReport.h"
#include "LauncherCommon/Base/FilesystemManager.h"
#include "LauncherCommon/Base/HotSwapping.h"
#include "LauncherCommon/Base/LogEventReporter.h"
#include "LauncherCommon/Base/RegistryManager.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "startup/LaunchProcess.h"
#include "startup/ModuleInfo.h"
#include "startup_clock.h"

namespace {

// Reads the variable into a buffer of 32768 wide characters, the system's limit for a value. An
// unset variable gives length 0 and so an empty string.
std::wstring EnvironmentValue(const wchar_t* name)
{
    std::vector<wchar_t> value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    return std::wstring(value.data(), length);
}

// One step; false when the start-up would stop its initialisation here.
struct Phase {
    const char* name;
    std::function<bool()> run;
    // Phases left false run even after an init step has failed, as the swap, launch and teardown
    // do.
    bool partOfInit = false;
};

using launcher_common::AppConfigManager;
using launcher_common::FilesystemManager;
using launcher_common::RegistryManager;

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    // Taken before any other work, so the figure stops at entry to this function.
    const double beforeEntry = MillisecondsSinceProcessCreation();
    // Held in an optional so that construction is timed in the first phase and destruction in
    // teardown.
    std::optional<launcher_common::ApplicationBase> application;
    std::filesystem::path launcherDirectory;
    std::wstring applicationDirectory;
    std::wstring version;
    // Stays -1 when the launch phase is skipped, and becomes the exit code.
    int launchResult = -1;

    // Turns an action that returns nothing into a phase that always reports success, so it can
    // never stop the initialisation.
    const auto step = [](auto action) {
        return [action] {
            action();
            return true;
        };
    };
    const std::vector<Phase> phases = {
        {"application object (command line)", step([&] { application.emplace(); })},
        {"environment", step([] {
             SetEnvironmentVariableW(L"QT_PLUGIN_PATH", L"");
             SetEnvironmentVariableW(L"QT_QPA_PLATFORM_PLUGIN_PATH", L"");
         })},
        {"own path and version", step([&] {
             const std::wstring modulePath = QueryModuleFilePath();
             launcherDirectory = std::filesystem::path(modulePath).parent_path();
             version = QueryProductVersion(modulePath);
             // Every later phase that takes a directory uses this path, the version subdirectory
             // beside the executable, so this phase must run before the configuration load.
             applicationDirectory = (launcherDirectory / version).wstring();
         })},
        {"configuration (app.conf.dat)", [&] { return AppConfigManager::initialize(WideToUtf8(applicationDirectory)); },
         true},
        {"config.ini", step([] { AppConfigManager::syncConfigIniValues(FilesystemManager::getConfigIniPath()); }), true},
        {"data tree", [] { return FilesystemManager::instance().initialize(AppConfigManager::getModel()); }, true},
        {"registry area", [] { return RegistryManager::instance().initialize(AppConfigManager::getModel()); }, true},
        {"log set-up", step([] { LogSettings::init(FilesystemManager::instance().getLogsDir(), LogLevel::Info, nullptr); }),
         true},
        {"schema, printout, registry values, guard", [&] {
             application->updateSchema();
             application->printAppConfig();
             AppConfigManager::loadRegistryValues(RegistryManager::instance().getRootKey());
             // Only the guard's result decides this phase; the three calls before it cannot stop
             // the initialisation.
             return application->checkOrSetupSingleton("");
         }, true},
        {"telemetry (telemetry.dll, environment, configuration)", step([] {
             auto& telemetry = launcher_common::TelemetryManager::instance();
             telemetry.initEnv(WideToUtf8(FilesystemManager::instance().getModulesDir()), 0, 1);
             telemetry.setConfig(launcher_common::ApplicationBase::telemetryConfig(telemetry.launchTraceId()));
         }), true},
        {"device snapshot (data-upload record)", step([] { launcher_common::DataUploadReport::instance(); }), true},
        {"telemetry services", step([] {
             launcher_common::DataUploadReport::instance().startLogUploadService();
             LogEventReporter::instance().startService();
         }), true},
        {"swap", step([&] { launcher_common::HotSwapping::MoveCoreComponentsIfNeeded(WideToUtf8(applicationDirectory)); })},
        {"launch", step([&] {
             // A null argument tail is passed on as empty text.
             launchResult = LaunchProcess(applicationDirectory + L"\\ZEV.exe", commandTail ? commandTail : L"",
                                          launcherDirectory.wstring());
         })},
        {"teardown (uninit, log shutdown)", step([&] {
             application->uninit();
             // Resetting the optional runs the application object's destructor inside the timed
             // teardown.
             application.reset();
         })},
    };

    // before_entry_ms comes first; each phase then adds one entry in run order.
    nlohmann::json report = {{"before_entry_ms", beforeEntry}, {"phases", nlohmann::json::array()}};
    const std::string skipped = WideToUtf8(EnvironmentValue(L"LAUNCHER_BENCH_SKIP"));
    bool initStopped = false;
    for (const Phase& phase : phases) {
        // Each name is matched with a bar on both sides, so LAUNCHER_BENCH_SKIP=|swap|launch|
        // leaves out both phases, while a name that is only part of another never matches.
        const bool leftOut = skipped.find("|" + std::string(phase.name) + "|") != std::string::npos;
        if (leftOut || (phase.partOfInit && initStopped)) {
            // Left-out phases stay in the report with 0 ms and skipped true, so every report lists
            // all phases in the same order.
            report["phases"].push_back({{"name", phase.name}, {"ms", 0.0}, {"skipped", true}});
            continue;
        }
        const double start = NowMs();
        const bool ok = phase.run();
        const double end = NowMs();
        // Once an init phase returns false the flag stays set, and every later init phase is
        // recorded as skipped.
        initStopped = initStopped || (phase.partOfInit && !ok);
        report["phases"].push_back({{"name", phase.name}, {"ms", end - start}, {"skipped", false}});
    }
    report["init_completed"] = !initStopped;
    report["launch_result"] = launchResult;

    const std::wstring output = EnvironmentValue(L"LAUNCHER_BENCH_PHASES");
    if (!output.empty()) {
        // The report is written only when the variable is set; a file that cannot be opened is
        // silently passed over.
        if (FILE* file = _wfopen(output.c_str(), L"wb")) {
            const std::string text = report.dump();
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
    // The process exits with the launch result, or -1 when no launch ran.
    return launchResult;
}
