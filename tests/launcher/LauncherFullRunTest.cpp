// The whole start-up as a user gets it: launcher.exe started from a staged installation with a
// sealed configuration, config.ini and the recording telemetry library and main client; checked
// by what a user or operator can see afterwards: the log, the data tree, the registry key,
// config.ini, the telemetry calls, the swap and the started child.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FullRunFixture.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::kEndBanner;
using test_support::kStartBanner;
using test_support::LauncherFullRunTest;
using test_support::TextOf;

} // namespace

TEST_F(LauncherFullRunTest, FullRoadLogsTreeRegistryConfigIniAndChild)
{
    const std::wstring tail = L"url=zev://open --from-link";
    EXPECT_EQ(runWithTail(tail), 0u);
    const json child = waitForRecord();
    EXPECT_EQ(child["command_line"], childCommandLine(tail));
    EXPECT_EQ(child["working_directory"], WideToUtf8(launcherDir_.wstring()));

    // The data tree.
    for (const wchar_t* name : {L"logs", L"cache", L"crash", L"data", L"fedata", L"fepak", L"modules"}) {
        EXPECT_TRUE(fs::is_directory(dataRoot() / name)) << WideToUtf8(name);
    }
    EXPECT_TRUE(fs::is_directory(launcherDir_ / L"games"));

    // The registry key.
    launcher_common::WinRegistry key;
    EXPECT_EQ(key.open(HKEY_CURRENT_USER, registryPath(), launcher_common::WinRegistry::Read), ERROR_SUCCESS);

    // config.ini: the empty channel and the missing keys filled from the configuration, the
    // INI's own primary game kept.
    EXPECT_EQ(test_support::ReadFileBytes(configIni()),
              "[ZEV]\r\nchannel=1\r\nprimary_game=from-ini\r\nsub_channel=1\r\ncps=\r\n");

    // The log: six empty records and the banner open the run, then the configuration printout.
    const std::vector<std::string> messages = logMessages();
    ASSERT_GE(messages.size(), 30u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(messages[i], "") << i;
    }
    EXPECT_EQ(TextOf(messages[6]), kStartBanner);
    EXPECT_EQ(TextOf(messages[7]), "AppConfig.App.Region:cn");
    EXPECT_EQ(TextOf(messages[8]), "AppConfig.App.Channel:1");
    EXPECT_EQ(TextOf(messages[16]), "AppConfig.App.PrimaryGame:from-ini");
    EXPECT_EQ(TextOf(messages[27]), "AppConfig.Updater.AppKey:updater-key");
    EXPECT_EQ(TextOf(messages[28]), "Read UAPC from registry result:2, value:");
    EXPECT_EQ(TextOf(messages.back()), kEndBanner);
    EXPECT_EQ(messages[27].find("(ApplicationBase.cpp:"), 0u) << messages[27];

    // The telemetry library: environment, configuration, then both services, with nothing sent.
    const auto calls = test_support::TelemetryCalls(appDir_);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], (test_support::TelemetryCall{"Telemetry_InitEnv", WideToUtf8((dataRoot() / L"modules").wstring()),
                                                      "0", "1"}));
    ASSERT_EQ(calls[1].size(), 2u);
    EXPECT_EQ(calls[1][0], "Telemetry_SetConfig");
    const json telemetryConfig = json::parse(calls[1][1]);
    const std::string traceId = telemetryConfig["launch_trace_id"];
    EXPECT_EQ(traceId.size(), 44u);
    EXPECT_EQ(calls[1][1], "{\"area\":\"cn\",\"launch_trace_id\":\"" + traceId +
                               "\",\"report_interval_seconds\":3,\"report_max_custom_data_size\":71680}");
    EXPECT_EQ(calls[2], (test_support::TelemetryCall{"Telemetry_StartLogUploadService", "data-upload-service"}));
    EXPECT_EQ(calls[3], (test_support::TelemetryCall{"Telemetry_StartKibanaService", "h5log-service"}));
    for (std::size_t i = 4; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i], test_support::TelemetryCall{"(unloaded)"}) << "no stop and no report at exit";
    }
}

// A configuration that does not load leaves no trace of the run but the started client.
TEST_F(LauncherFullRunTest, ConfigurationThatDoesNotLoadLeavesNoLogAndStillStartsTheClient)
{
    const std::string sealed = test_support::SealConfigText(config_.dump());
    std::string tampered = sealed;
    tampered[300] = static_cast<char>(tampered[300] ^ 0x20);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short", sealed.substr(0, 272)},
        {"oversized", std::string(524289, 'x')},
        {"tampered", tampered},
        {"unsigned", std::string(256, '\0') + sealed.substr(256)},
        {"cut short", sealed.substr(0, sealed.size() - 16)},
        {"signed but not decryptable", test_support::SignConfigBody(std::string(16, 'i') + std::string(33, 'c'))},
        {"signed but not JSON", test_support::SealConfigText("{\"App\":")},
    };
    const std::string iniBefore = test_support::ReadFileBytes(configIni());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::WriteFileBytes(appDir_ / L"app.conf.dat", c.bytes);
        ResetEvent(done_.get());
        expectChildStarted(L"--update");
        EXPECT_FALSE(fs::exists(dataRoot())) << "data tree created";
        EXPECT_EQ(test_support::ReadFileBytes(configIni()), iniBefore) << "config.ini touched";
    }
    fs::remove(appDir_ / L"app.conf.dat");
    ResetEvent(done_.get());
    expectChildStarted(L"");
    EXPECT_FALSE(fs::exists(dataRoot()));
}

// A data root that cannot be made stops the start-up before the log; the client still starts.
TEST_F(LauncherFullRunTest, UnwritableDataRootStillStartsTheClient)
{
    const fs::path companyDir = company_.roamingDir();
    test_support::WriteFileBytes(companyDir, "a file where the data root must go");
    expectChildStarted(L"url=zev://x");
    EXPECT_TRUE(fs::is_regular_file(companyDir));
    fs::remove(companyDir);
}

// Without telemetry.dll the run says so in its log and goes on.
TEST_F(LauncherFullRunTest, MissingTelemetryLibraryIsLoggedAndTheRunGoesOn)
{
    fs::remove(appDir_ / L"telemetry.dll");
    expectChildStarted(L"");
    const std::vector<std::string> messages = logMessages();
    EXPECT_EQ(TextOf(messages.back()), kEndBanner);
    std::size_t loadErrors = 0;
    for (const std::string& message : messages) {
        loadErrors += TextOf(message) == "Failed to load telemetry.dll";
    }
    EXPECT_EQ(loadErrors, 1u);
    EXPECT_FALSE(fs::exists(appDir_ / L"telemetry-record.txt"));
}
