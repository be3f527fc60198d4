#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace launcher_common {

// The application configuration as read from app.conf.dat: plain values, every text empty,
// every flag false and every number 0 by default, except the product's short code. Which
// members must be set is decided when the configuration is validated, not here.

struct AppSection {
    std::string Region;
    std::string Language;
    std::string Company;
    // Never read from the configuration text: the product this build belongs to.
    std::string Product = "ZEV";
    std::string ProductDisplayName;
    std::string StartMenuDirName;
    bool Standalone = false;
    std::string Channel;
    std::string SubChannel;
    std::string LauncherId;
    std::string CPS;
    // Filled from the registry area after start-up, not from the configuration text.
    std::string UAPC;
    std::string PrimaryGame;
    std::string ClientEnv;
    // Set from the environment after the configuration is published.
    bool EnvironmentFlag = false;
    bool EnableBetaLogin = false;
    std::string WebApiBaseUrl;
    std::map<std::string, bool> ThirdPartyLogin;
};

struct FESection {
    std::string BridgeName;
    std::string PackageKey;
};

struct LauncherSection {
    // Printed only; the log threshold stays where the program sets it.
    bool LogDebugMode = false;
    std::string PlatApp;
    std::string Win7PatchUrl;
    std::string Win7PatchMd5;
    bool Win7PatchEnable = false;
    std::int32_t LoginMode = 0;
    bool EnableMultiAccount = false;
};

struct ABTestSection {
    std::string Url;
};

struct BoxSection {
    std::string Url;
};

// The id of the log-event telemetry service.
struct H5LogSection {
    std::string Url;
};

// The id of the data-upload telemetry service.
struct DataUploadSection {
    std::string Url;
};

struct APMSection {
    std::string AppId;
    std::string AppKey;
};

struct UpdaterSection {
    std::string AppId;
    std::string AppKey;
    std::string ReportUrl;
};

struct EpicSection {
    bool EnablePay = false;
    std::string ProductId;
    std::string SandboxId;
    std::string DeploymentId;
    std::string CredentialsId;
    std::string CredentialsSecret;
};

struct AppConfig {
    std::string _meta_ver;
    AppSection App;
    FESection FE;
    LauncherSection Launcher;
    ABTestSection ABTest;
    BoxSection Box;
    H5LogSection H5Log;
    DataUploadSection DataUpload;
    APMSection APM;
    UpdaterSection Updater;
    EpicSection Epic;
};

} // namespace launcher_common
