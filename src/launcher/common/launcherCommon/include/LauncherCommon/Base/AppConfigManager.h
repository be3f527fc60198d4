#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/AppConfig.h"
#include "LauncherCommon/Common/Json.h"

namespace launcher_common {

class WinRegistry;

// Turns app.conf.dat into the one published configuration and keeps it. The model is written only
// during start-up on the main thread (initialize, syncConfigIniValues, loadRegistryValues) and is
// read-only afterwards; every reader goes through getModel.
class AppConfigManager {
public:
    // Fixes the process-wide application directory with appDirUtf8, then loads, verifies,
    // decrypts, parses and validates its app.conf.dat and publishes it. False (one error line,
    // published model untouched) on any failure; never throws.
    static bool initialize(const std::string& appDirUtf8);
    // The required fields are all non-empty; on success one trailing "/" of WebApiBaseUrl goes.
    static bool validateModel(AppConfig& model);
    // Reconciles channel, sub_channel, cps and primary_game with config.ini: a non-empty INI
    // value wins, a missing or empty one is filled from the model and the file saved.
    static void syncConfigIniValues(const std::wstring& configIniPath);
    // App.UAPC from the value "uapc" of the registry area's root key, without one trailing "_".
    static void loadRegistryValues(WinRegistry& rootKey);

    static const AppConfig& getModel();

    // Exact, case-sensitive tests of the published model.
    static bool isProduction();
    static bool isPre();
    static bool isBeta();
    static bool isGlobal();
    static bool isChannel1SubChannel3();

    // The instance name built from a fixed prefix and the published model, composed on first use
    // and kept while it is non-empty.
    static const std::string& buildSingletonName();
    // prefix "-" Region "-" Channel "-" SubChannel, then "-" PrimaryGame "-" LauncherId when
    // standalone, then "-" ClientEnv outside production (even when empty): the names that tell
    // one installation's runs from another's.
    static std::string composeName(const std::string& prefix);
};

// Mapping of the configuration JSON onto the model; nlohmann-json finds these by argument-
// dependent lookup. Tolerant field by field: a missing key leaves the field's default silently,
// a member of the wrong JSON type (null included) leaves the default and writes a debug line, a
// value that is not an object gives every field its default. Nothing is reported to the caller;
// which fields must be set is checked when the model is validated.
// Defined here, in the header, so their log lines name this file as their source.

inline void from_json(const nlohmann::json& source, AppSection& section)
{
    // Product, UAPC and EnvironmentFlag have no key: they keep what the target holds.
    const AppSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "Region", section.Region, defaults.Region);
    LAUNCHER_READ_JSON_FIELD(source, "Language", section.Language, defaults.Language);
    LAUNCHER_READ_JSON_FIELD(source, "Company", section.Company, defaults.Company);
    LAUNCHER_READ_JSON_FIELD(source, "ProductDisplayName", section.ProductDisplayName, defaults.ProductDisplayName);
    LAUNCHER_READ_JSON_FIELD(source, "StartMenuDirName", section.StartMenuDirName, defaults.StartMenuDirName);
    LAUNCHER_READ_JSON_FIELD(source, "Standalone", section.Standalone, defaults.Standalone);
    LAUNCHER_READ_JSON_FIELD(source, "Channel", section.Channel, defaults.Channel);
    LAUNCHER_READ_JSON_FIELD(source, "SubChannel", section.SubChannel, defaults.SubChannel);
    LAUNCHER_READ_JSON_FIELD(source, "LauncherId", section.LauncherId, defaults.LauncherId);
    LAUNCHER_READ_JSON_FIELD(source, "CPS", section.CPS, defaults.CPS);
    LAUNCHER_READ_JSON_FIELD(source, "PrimaryGame", section.PrimaryGame, defaults.PrimaryGame);
    LAUNCHER_READ_JSON_FIELD(source, "ClientEnv", section.ClientEnv, defaults.ClientEnv);
    LAUNCHER_READ_JSON_FIELD(source, "EnableBetaLogin", section.EnableBetaLogin, defaults.EnableBetaLogin);
    LAUNCHER_READ_JSON_FIELD(source, "WebApiBaseUrl", section.WebApiBaseUrl, defaults.WebApiBaseUrl);
    // All or nothing: one member that is not a boolean leaves the whole map empty.
    LAUNCHER_READ_JSON_FIELD(source, "ThirdPartyLogin", section.ThirdPartyLogin, defaults.ThirdPartyLogin);
}

inline void from_json(const nlohmann::json& source, FESection& section)
{
    const FESection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "BridgeName", section.BridgeName, defaults.BridgeName);
    LAUNCHER_READ_JSON_FIELD(source, "PackageKey", section.PackageKey, defaults.PackageKey);
}

inline void from_json(const nlohmann::json& source, LauncherSection& section)
{
    const LauncherSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "LogDebugMode", section.LogDebugMode, defaults.LogDebugMode);
    LAUNCHER_READ_JSON_FIELD(source, "PlatApp", section.PlatApp, defaults.PlatApp);
    LAUNCHER_READ_JSON_FIELD(source, "Win7PatchUrl", section.Win7PatchUrl, defaults.Win7PatchUrl);
    LAUNCHER_READ_JSON_FIELD(source, "Win7PatchMd5", section.Win7PatchMd5, defaults.Win7PatchMd5);
    LAUNCHER_READ_JSON_FIELD(source, "Win7PatchEnable", section.Win7PatchEnable, defaults.Win7PatchEnable);
    // Not the library's conversion: a floating-point number out of the int32 range gets a
    // defined (clamped) value.
    LAUNCHER_READ_JSON_FIELD(source, "LoginMode", section.LoginMode, defaults.LoginMode, Json::ToInt32);
    LAUNCHER_READ_JSON_FIELD(source, "EnableMultiAccount", section.EnableMultiAccount, defaults.EnableMultiAccount);
}

inline void from_json(const nlohmann::json& source, ABTestSection& section)
{
    const ABTestSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "Url", section.Url, defaults.Url);
}

inline void from_json(const nlohmann::json& source, BoxSection& section)
{
    const BoxSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "Url", section.Url, defaults.Url);
}

inline void from_json(const nlohmann::json& source, H5LogSection& section)
{
    const H5LogSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "Url", section.Url, defaults.Url);
}

inline void from_json(const nlohmann::json& source, DataUploadSection& section)
{
    const DataUploadSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "Url", section.Url, defaults.Url);
}

inline void from_json(const nlohmann::json& source, APMSection& section)
{
    const APMSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "AppId", section.AppId, defaults.AppId);
    LAUNCHER_READ_JSON_FIELD(source, "AppKey", section.AppKey, defaults.AppKey);
}

inline void from_json(const nlohmann::json& source, UpdaterSection& section)
{
    const UpdaterSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "AppId", section.AppId, defaults.AppId);
    LAUNCHER_READ_JSON_FIELD(source, "AppKey", section.AppKey, defaults.AppKey);
    LAUNCHER_READ_JSON_FIELD(source, "ReportUrl", section.ReportUrl, defaults.ReportUrl);
}

inline void from_json(const nlohmann::json& source, EpicSection& section)
{
    const EpicSection defaults;
    LAUNCHER_READ_JSON_FIELD(source, "EnablePay", section.EnablePay, defaults.EnablePay);
    LAUNCHER_READ_JSON_FIELD(source, "ProductId", section.ProductId, defaults.ProductId);
    LAUNCHER_READ_JSON_FIELD(source, "SandboxId", section.SandboxId, defaults.SandboxId);
    LAUNCHER_READ_JSON_FIELD(source, "DeploymentId", section.DeploymentId, defaults.DeploymentId);
    LAUNCHER_READ_JSON_FIELD(source, "CredentialsId", section.CredentialsId, defaults.CredentialsId);
    LAUNCHER_READ_JSON_FIELD(source, "CredentialsSecret", section.CredentialsSecret, defaults.CredentialsSecret);
}

// Every section is replaced as a whole by a fresh one filled from its member (or by the default
// section), so App's unread members come out at their defaults whatever the target held.
inline void from_json(const nlohmann::json& source, AppConfig& config)
{
    const AppConfig defaults;
    LAUNCHER_READ_JSON_FIELD(source, "_meta_ver", config._meta_ver, defaults._meta_ver);
    LAUNCHER_READ_JSON_FIELD(source, "App", config.App, defaults.App);
    LAUNCHER_READ_JSON_FIELD(source, "FE", config.FE, defaults.FE);
    LAUNCHER_READ_JSON_FIELD(source, "Launcher", config.Launcher, defaults.Launcher);
    LAUNCHER_READ_JSON_FIELD(source, "ABTest", config.ABTest, defaults.ABTest);
    LAUNCHER_READ_JSON_FIELD(source, "Box", config.Box, defaults.Box);
    LAUNCHER_READ_JSON_FIELD(source, "H5Log", config.H5Log, defaults.H5Log);
    LAUNCHER_READ_JSON_FIELD(source, "DataUpload", config.DataUpload, defaults.DataUpload);
    LAUNCHER_READ_JSON_FIELD(source, "APM", config.APM, defaults.APM);
    LAUNCHER_READ_JSON_FIELD(source, "Updater", config.Updater, defaults.Updater);
    LAUNCHER_READ_JSON_FIELD(source, "Epic", config.Epic, defaults.Epic);
}

} // namespace launcher_common
