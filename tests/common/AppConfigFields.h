#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LauncherCommon/Base/AppConfig.h"

namespace app_config_test {

using FieldList = std::vector<std::pair<std::string, std::string>>;

// Every member of the model with its value as text, so two models compare member by member and a
// difference names the member.
inline FieldList Fields(const launcher_common::AppConfig& config)
{
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    std::string logins;
    for (const auto& [name, allowed] : config.App.ThirdPartyLogin) {
        logins += name + "=" + flag(allowed) + ";";
    }
    const auto& app = config.App;
    const auto& launcher = config.Launcher;
    const auto& epic = config.Epic;
    return {
        {"_meta_ver", config._meta_ver},
        {"App.Region", app.Region},
        {"App.Language", app.Language},
        {"App.Company", app.Company},
        {"App.Product", app.Product},
        {"App.ProductDisplayName", app.ProductDisplayName},
        {"App.StartMenuDirName", app.StartMenuDirName},
        {"App.Standalone", flag(app.Standalone)},
        {"App.Channel", app.Channel},
        {"App.SubChannel", app.SubChannel},
        {"App.LauncherId", app.LauncherId},
        {"App.CPS", app.CPS},
        {"App.UAPC", app.UAPC},
        {"App.PrimaryGame", app.PrimaryGame},
        {"App.ClientEnv", app.ClientEnv},
        {"App.EnvironmentFlag", flag(app.EnvironmentFlag)},
        {"App.EnableBetaLogin", flag(app.EnableBetaLogin)},
        {"App.WebApiBaseUrl", app.WebApiBaseUrl},
        {"App.ThirdPartyLogin", logins},
        {"FE.BridgeName", config.FE.BridgeName},
        {"FE.PackageKey", config.FE.PackageKey},
        {"Launcher.LogDebugMode", flag(launcher.LogDebugMode)},
        {"Launcher.PlatApp", launcher.PlatApp},
        {"Launcher.Win7PatchUrl", launcher.Win7PatchUrl},
        {"Launcher.Win7PatchMd5", launcher.Win7PatchMd5},
        {"Launcher.Win7PatchEnable", flag(launcher.Win7PatchEnable)},
        {"Launcher.LoginMode", std::to_string(launcher.LoginMode)},
        {"Launcher.EnableMultiAccount", flag(launcher.EnableMultiAccount)},
        {"ABTest.Url", config.ABTest.Url},
        {"Box.Url", config.Box.Url},
        {"H5Log.Url", config.H5Log.Url},
        {"DataUpload.Url", config.DataUpload.Url},
        {"APM.AppId", config.APM.AppId},
        {"APM.AppKey", config.APM.AppKey},
        {"Updater.AppId", config.Updater.AppId},
        {"Updater.AppKey", config.Updater.AppKey},
        {"Updater.ReportUrl", config.Updater.ReportUrl},
        {"Epic.EnablePay", flag(epic.EnablePay)},
        {"Epic.ProductId", epic.ProductId},
        {"Epic.SandboxId", epic.SandboxId},
        {"Epic.DeploymentId", epic.DeploymentId},
        {"Epic.CredentialsId", epic.CredentialsId},
        {"Epic.CredentialsSecret", epic.CredentialsSecret},
    };
}

inline void ExpectSameConfig(const launcher_common::AppConfig& actual, const launcher_common::AppConfig& expected)
{
    const FieldList actualFields = Fields(actual);
    const FieldList expectedFields = Fields(expected);
    ASSERT_EQ(actualFields.size(), expectedFields.size());
    for (std::size_t i = 0; i < actualFields.size(); ++i) {
        EXPECT_EQ(actualFields[i].second, expectedFields[i].second) << actualFields[i].first;
    }
}

// A model with every member away from its default: each text holds its own member name.
inline launcher_common::AppConfig FilledConfig()
{
    launcher_common::AppConfig config;
    config._meta_ver = "_meta_ver";
    auto& app = config.App;
    app.Region = "App.Region";
    app.Language = "App.Language";
    app.Company = "App.Company";
    app.Product = "App.Product";
    app.ProductDisplayName = "App.ProductDisplayName";
    app.StartMenuDirName = "App.StartMenuDirName";
    app.Standalone = true;
    app.Channel = "App.Channel";
    app.SubChannel = "App.SubChannel";
    app.LauncherId = "App.LauncherId";
    app.CPS = "App.CPS";
    app.UAPC = "App.UAPC";
    app.PrimaryGame = "App.PrimaryGame";
    app.ClientEnv = "App.ClientEnv";
    app.EnvironmentFlag = true;
    app.EnableBetaLogin = true;
    app.WebApiBaseUrl = "App.WebApiBaseUrl";
    app.ThirdPartyLogin = {{"first", true}, {"second", false}};
    config.FE.BridgeName = "FE.BridgeName";
    config.FE.PackageKey = "FE.PackageKey";
    auto& launcher = config.Launcher;
    launcher.LogDebugMode = true;
    launcher.PlatApp = "Launcher.PlatApp";
    launcher.Win7PatchUrl = "Launcher.Win7PatchUrl";
    launcher.Win7PatchMd5 = "Launcher.Win7PatchMd5";
    launcher.Win7PatchEnable = true;
    launcher.LoginMode = 42;
    launcher.EnableMultiAccount = true;
    config.ABTest.Url = "ABTest.Url";
    config.Box.Url = "Box.Url";
    config.H5Log.Url = "H5Log.Url";
    config.DataUpload.Url = "DataUpload.Url";
    config.APM.AppId = "APM.AppId";
    config.APM.AppKey = "APM.AppKey";
    config.Updater.AppId = "Updater.AppId";
    config.Updater.AppKey = "Updater.AppKey";
    config.Updater.ReportUrl = "Updater.ReportUrl";
    auto& epic = config.Epic;
    epic.EnablePay = true;
    epic.ProductId = "Epic.ProductId";
    epic.SandboxId = "Epic.SandboxId";
    epic.DeploymentId = "Epic.DeploymentId";
    epic.CredentialsId = "Epic.CredentialsId";
    epic.CredentialsSecret = "Epic.CredentialsSecret";
    return config;
}

} // namespace app_config_test
