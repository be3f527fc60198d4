/*
 * Test helpers for comparing AppConfig models. Fields flattens every member into name/text pairs
 * in a fixed order, and ExpectSameConfig compares two such lists position by position, so a
 * mismatch is reported under the member's name. FilledConfig builds a model whose members all
 * differ from their defaults, mostly holding their own dotted name. Tests map or validate into
 * such a model to see which members are kept and which are reset. A member added to AppConfig
 * needs an entry in both Fields and FilledConfig, or no comparison looks at it.
 */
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
    // Flags become "true"/"false" so they compare as text next to the string members.
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    std::string logins;
    // The whole login map becomes one text, "name=flag;" per entry in the container's iteration
    // order, so any entry that differs names App.ThirdPartyLogin. FilledConfig's map gives
    // "first=true;second=false;".
    for (const auto& [name, allowed] : config.App.ThirdPartyLogin) {
        logins += name + "=" + flag(allowed) + ";";
    }
    const auto& app = config.App;
    const auto& launcher = config.Launcher;
    const auto& epic = config.Epic;
    // The pairs stand in the model's member order, and that fixed order is what lets
    // ExpectSameConfig match entries by index.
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
    // Guards the indexed loop below from reading past the shorter list.
    ASSERT_EQ(actualFields.size(), expectedFields.size());
    for (std::size_t i = 0; i < actualFields.size(); ++i) {
        // The member name is streamed with the failure, so one run reports every differing member
        // by name.
        EXPECT_EQ(actualFields[i].second, expectedFields[i].second) << actualFields[i].first;
    }
}

// A model with every member away from its default: each text holds its own member name. Written
// with designators in the model's member order, so the compiler rejects a model whose members
// stand in another order, and warns about a left-out member that has no default of its own.
inline launcher_common::AppConfig FilledConfig()
{
    using namespace launcher_common;
    // Besides the dotted names, the flags are all true, LoginMode is 42 and the login map has one
    // true and one false entry. A reset to defaults therefore shows in every member, including
    // Product, UAPC and EnvironmentFlag, which the JSON mapping does not read.
    return AppConfig{
        ._meta_ver = "_meta_ver",
        .App = AppSection{.Region = "App.Region",
                          .Language = "App.Language",
                          .Company = "App.Company",
                          .Product = "App.Product",
                          .ProductDisplayName = "App.ProductDisplayName",
                          .StartMenuDirName = "App.StartMenuDirName",
                          .Standalone = true,
                          .Channel = "App.Channel",
                          .SubChannel = "App.SubChannel",
                          .LauncherId = "App.LauncherId",
                          .CPS = "App.CPS",
                          .UAPC = "App.UAPC",
                          .PrimaryGame = "App.PrimaryGame",
                          .ClientEnv = "App.ClientEnv",
                          .EnvironmentFlag = true,
                          .EnableBetaLogin = true,
                          .WebApiBaseUrl = "App.WebApiBaseUrl",
                          .ThirdPartyLogin = {{"first", true}, {"second", false}}},
        .FE = FESection{.BridgeName = "FE.BridgeName", .PackageKey = "FE.PackageKey"},
        .Launcher = LauncherSection{.LogDebugMode = true,
                                    .PlatApp = "Launcher.PlatApp",
                                    .Win7PatchUrl = "Launcher.Win7PatchUrl",
                                    .Win7PatchMd5 = "Launcher.Win7PatchMd5",
                                    .Win7PatchEnable = true,
                                    .LoginMode = 42,
                                    .EnableMultiAccount = true},
        .ABTest = ABTestSection{.Url = "ABTest.Url"},
        .Box = BoxSection{.Url = "Box.Url"},
        .H5Log = H5LogSection{.Url = "H5Log.Url"},
        .DataUpload = DataUploadSection{.Url = "DataUpload.Url"},
        .APM = APMSection{.AppId = "APM.AppId", .AppKey = "APM.AppKey"},
        .Updater = UpdaterSection{.AppId = "Updater.AppId", .AppKey = "Updater.AppKey", .ReportUrl = "Updater.ReportUrl"},
        .Epic = EpicSection{.EnablePay = true,
                            .ProductId = "Epic.ProductId",
                            .SandboxId = "Epic.SandboxId",
                            .DeploymentId = "Epic.DeploymentId",
                            .CredentialsId = "Epic.CredentialsId",
                            .CredentialsSecret = "Epic.CredentialsSecret"},
    };
}

} // namespace app_config_test
