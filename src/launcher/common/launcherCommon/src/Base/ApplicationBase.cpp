/*
 * Drives launcher start-up and shutdown and records how the process was launched. The constructor
 * turns the command line into process-wide launch parameters. init then loads the app config,
 * prepares file-system and registry state, starts the log, and claims or forwards to the single
 * instance. Last it starts telemetry and the upload services, each step relying on the ones before
 * it. A second instance hands its command line to the first through the singleton, and init
 * returns false. uninit resets the file-system manager and releases the singleton.
 */
#include "LauncherCommon/Base/ApplicationBase.h"

#include <algorithm>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/DataUploadReport.h"
#include "LauncherCommon/Base/FilesystemManager.h"
#include "LauncherCommon/Base/LogEventReporter.h"
#include "LauncherCommon/Base/RegistryManager.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace {

// Shared through GetLaunchParams; it holds open_type and show_type from construction, and schema
// once init has run.
nlohmann::json LaunchParams;

// The launch type by the rules both keys share; "self" only where the flag "update" counts.
std::string LaunchType(const CommandLine& commandLine, bool updateCounts)
{
    // url is checked first, so a command line carrying both url and data counts as "link"; data in
    // turn wins over the update flag.
    if (!commandLine.value("url").empty()) {
        return "link";
    }
    if (!commandLine.value("data").empty()) {
        return "v2";
    }
    if (updateCounts && commandLine.hasFlag("update")) {
        return "self";
    }
    return "normal";
}

} // namespace

nlohmann::json& GetLaunchParams()
{
    return LaunchParams;
}

namespace launcher_common {

ApplicationBase::ApplicationBase()
{
    // Replaced with an empty object before parsing, so each construction starts without earlier
    // keys.
    LaunchParams = nlohmann::json::object();
    CommandLine::initFromProcess();
    parseLaunchParams(CommandLine::instance());
}

ApplicationBase::~ApplicationBase()
{
    // The guard goes after the log: what its destruction logs is dropped.
    LogSettings::shutdown();
}

// Returns false at the first failing step. A false from the singleton check means another instance
// now has the command line.
bool ApplicationBase::init(const std::string& singletonKey, const std::string& appDirUtf8)
{
    if (!AppConfigManager::initialize(appDirUtf8)) {
        return false;
    }
    // Runs before FilesystemManager initialises: the ini values must already be in the model that
    // the managers receive.
    AppConfigManager::syncConfigIniValues(FilesystemManager::getConfigIniPath());
    const AppConfig& model = AppConfigManager::getModel();
    if (!FilesystemManager::instance().initialize(model)) {
        return false;
    }
    if (!RegistryManager::instance().initialize(model)) {
        return false;
    }
    // Everything logged before this line had no log to go to.
    LogSettings::init(FilesystemManager::instance().getLogsDir(), LogLevel::Info, nullptr);
    // The schema name is built from region, channel and the other fields that the ini sync may
    // have just changed, so it comes after that sync.
    updateSchema();
    printAppConfig();
    // Needs the root key that RegistryManager opened above, so it cannot move earlier.
    AppConfigManager::loadRegistryValues(RegistryManager::instance().getRootKey());
    if (!checkOrSetupSingleton(singletonKey)) {
        return false;
    }

    // From here on a missing telemetry library or export only turns calls into no-ops.
    const std::wstring& modulesDir = FilesystemManager::instance().getModulesDir();
    TelemetryManager& telemetry = TelemetryManager::instance();
    telemetry.initEnv(WideToUtf8(modulesDir), 0, 1);
    // The config carries the launch trace id that initEnv made available, so initEnv must come
    // first.
    telemetry.setConfig(telemetryConfig(telemetry.launchTraceId()));
    DataUploadReport::instance().startLogUploadService();
    LogEventReporter::instance().startService();
    return true;
}

void ApplicationBase::uninit()
{
    FilesystemManager::instance().reset();
    LOG_INFO << "Begin to release app singleton";
    singleton_.release();
    LOG_INFO << "After app singleton released";
}

void ApplicationBase::onSingletonMessage(const std::string& /*message*/) {}

// An empty key skips the check. Opening an existing singleton means another instance runs: the
// command line is forwarded and false tells the caller to stop. A failed create is only logged,
// and start-up goes on without a singleton.
bool ApplicationBase::checkOrSetupSingleton(const std::string& key)
{
    if (key.empty()) {
        return true;
    }
    const std::string name = AppConfigManager::composeName(key);
    LOG_INFO << "Check app singleton:" << name;
    if (singleton_.open(name)) {
        const std::string commandLine = CommandLine::instance().rawText();
        LOG_INFO << "App singleton exists, pass command line:" << commandLine;
        singleton_.notify(commandLine);
        return false;
    }
    LOG_INFO << "Create app singleton:" << name;
    if (singleton_.create(name)) {
        // The callback keeps this object's pointer, so the singleton must not deliver messages
        // once this object is gone.
        singleton_.setMessageCallback([this](const std::string& message) { onSingletonMessage(message); });
    } else {
        LOG_WARN << "Failed to create app singleton";
    }
    return true;
}

void ApplicationBase::parseLaunchParams(const CommandLine& commandLine)
{
    const std::string launchType = LaunchType(commandLine, true);
    LaunchParams["open_type"] = launchType;
    LaunchParams["show_type"] = launchType;
}

// Recomputes only show_type, with the update flag ignored, so an update launch shows as "normal"
// while open_type stays "self".
void ApplicationBase::parseShowType(const CommandLine& commandLine)
{
    LaunchParams["show_type"] = LaunchType(commandLine, false);
}

// Example: if composeName gives "ZEV-sea_a-1-2", the schema is "ZEV-sea-a-1-2", since every
// underscore in any part becomes a dash.
std::string ApplicationBase::schemaName() const
{
    std::string name = AppConfigManager::composeName("ZEV");
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

void ApplicationBase::updateSchema()
{
    LaunchParams["schema"] = schemaName();
}

void ApplicationBase::printAppConfig()
{
    const AppConfig& config = AppConfigManager::getModel();
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    LOG_INFO << "AppConfig.App.Region:" << config.App.Region;
    LOG_INFO << "AppConfig.App.Channel:" << config.App.Channel;
    LOG_INFO << "AppConfig.App.SubChannel:" << config.App.SubChannel;
    LOG_INFO << "AppConfig.App.Company:" << config.App.Company;
    LOG_INFO << "AppConfig.App.Product:" << config.App.Product;
    LOG_INFO << "AppConfig.App.ProductDisplayName:" << config.App.ProductDisplayName;
    LOG_INFO << "AppConfig.App.Standalone:" << flag(config.App.Standalone);
    LOG_INFO << "AppConfig.App.LauncherId:" << config.App.LauncherId;
    LOG_INFO << "AppConfig.App.CPS:" << config.App.CPS;
    LOG_INFO << "AppConfig.App.PrimaryGame:" << config.App.PrimaryGame;
    LOG_INFO << "AppConfig.App.ClientEnv:" << config.App.ClientEnv;
    LOG_INFO << "AppConfig.App.EnableBetaLogin:" << flag(config.App.EnableBetaLogin);
    LOG_INFO << "AppConfig.Launcher.PlatApp:" << config.Launcher.PlatApp;
    LOG_INFO << "AppConfig.Launcher.LogDebugMode:" << flag(config.Launcher.LogDebugMode);
    LOG_INFO << "AppConfig.Launcher.Win7PatchEnable:" << flag(config.Launcher.Win7PatchEnable);
    LOG_INFO << "AppConfig.Launcher.Win7PatchMd5:" << config.Launcher.Win7PatchMd5;
    LOG_INFO << "AppConfig.Launcher.Win7PatchUrl:" << config.Launcher.Win7PatchUrl;
    LOG_INFO << "AppConfig.APM.AppId:" << config.APM.AppId;
    LOG_INFO << "AppConfig.APM.AppKey:" << config.APM.AppKey;
    LOG_INFO << "AppConfig.Updater.AppId:" << config.Updater.AppId;
    LOG_INFO << "AppConfig.Updater.AppKey:" << config.Updater.AppKey;
}

nlohmann::json ApplicationBase::telemetryConfig(const std::string& launchTraceId)
{
    nlohmann::json config;
    // Every region other than "cn", "global" included, maps to "os".
    config["area"] = AppConfigManager::getModel().App.Region == "cn" ? "cn" : "os";
    config["launch_trace_id"] = launchTraceId;
    config["report_max_custom_data_size"] = 71680;
    config["report_interval_seconds"] = 3;
    return config;
}

} // namespace launcher_common
