// The whole start-up as a user gets it: launcher.exe started from a staged installation with a
// sealed configuration, config.ini and the recording telemetry library and main client; checked
// by what a user or operator can see afterwards: the log, the data tree, the registry key,
// config.ini, the telemetry calls, the swap and the started child.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FullRunFixture.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "RegistryTestKey.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::kEndBanner;
using test_support::kStartBanner;
using test_support::FunctionOf;
using test_support::LauncherFullRunTest;
using test_support::LevelOf;
using test_support::MessageOf;
using test_support::TextOf;

// Puts a directory first on the PATH that this process, and so every program it starts, has; the
// PATH is restored when the object goes.
class PathPrefix {
public:
    explicit PathPrefix(const fs::path& dir) : saved_(PathValue())
    {
        SetEnvironmentVariableW(L"PATH", (dir.wstring() + L";" + saved_).c_str());
    }
    ~PathPrefix() { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }
    PathPrefix(const PathPrefix&) = delete;
    PathPrefix& operator=(const PathPrefix&) = delete;

private:
    static std::wstring PathValue()
    {
        std::wstring value(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
        value.resize(GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size())));
        return value;
    }

    std::wstring saved_;
};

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

// config.ini is reconciled before the data tree and the registry area are built: a channel or
// sub-channel of its own, differing from the configuration file's, names the data root (and so
// where the log goes) and the registry key; the special channel it can make moves the default
// games directory into the version directory.
TEST_F(LauncherFullRunTest, ConfigIniChannelShapesDataRootAndRegistryKey)
{
    const struct {
        const char* ini;
        const wchar_t* channelDir;
        const char* channel;
        const char* subChannel;
        bool gamesInVersionDir;
    } cases[] = {
        {"[ZEV]\r\nchannel=7\r\nsub_channel=9\r\n", L"7_9", "7", "9", false},
        {"[ZEV]\r\nsub_channel=3\r\n", L"1_3", "1", "3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        startOver();
        fs::remove_all(launcherDir_ / L"games");
        fs::remove_all(appDir_ / L"games");
        test_support::WriteFileBytes(configIni(), c.ini);
        channelDir_ = c.channelDir;

        expectChildStarted(L"");
        EXPECT_EQ(test_support::DirectoryEntries(company_.roamingDir() / L"ZEV"),
                  std::vector<fs::path>{c.channelDir});
        EXPECT_TRUE(test_support::KeyExists(Utf8ToWide(registryPath())));
        EXPECT_FALSE(test_support::KeyExists(company_.keyPath() + L"\\ZEV\\1_1"));
        EXPECT_EQ(fs::is_directory(appDir_ / L"games"), c.gamesInVersionDir);
        EXPECT_EQ(fs::is_directory(launcherDir_ / L"games"), !c.gamesInVersionDir);

        const std::vector<std::string> texts = logTexts();
        ASSERT_GE(texts.size(), 10u);
        EXPECT_EQ(texts[8], std::string("AppConfig.App.Channel:") + c.channel);
        EXPECT_EQ(texts[9], std::string("AppConfig.App.SubChannel:") + c.subChannel);
        const auto calls = test_support::TelemetryCalls(appDir_);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], (test_support::TelemetryCall{"Telemetry_InitEnv",
                                                          WideToUtf8((dataRoot() / L"modules").wstring()), "0", "1"}));
    }
}

// The log of a run ends with uninit's two lines around the guard's four release warnings, then the
// end banner: also when the main client cannot be started (exit -1). The guard's destruction comes
// after the log is shut down, so none of its repeated warnings reaches the file.
TEST_F(LauncherFullRunTest, LogEndsWithTheGuardReleaseAndTheBannerAlsoWhenTheLaunchFails)
{
    const struct {
        const char* level;
        const char* function;
        const char* text;
    } ending[] = {
        {"info", "launcher_common::ApplicationBase::uninit", "Begin to release app singleton"},
        {"warning", "launcher_common::SharedMem::close", "Invalid file mapping handle"},
        {"warning", "launcher_common::WinUtils::WinMutex::release", "Invalid mutex handle"},
        {"warning", "launcher_common::WinUtils::WinMutex::close", "Invalid mutex handle"},
        {"warning", "launcher_common::WinUtils::WinEvent::close", "Invalid event handle"},
        {"info", "launcher_common::ApplicationBase::uninit", "After app singleton released"},
        {"info", "", kEndBanner},
    };
    const struct {
        const char* name;
        bool clientInstalled;
        DWORD exitCode;
    } cases[] = {
        {"client started", true, 0},
        {"no ZEV.exe", false, static_cast<DWORD>(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        if (!c.clientInstalled) {
            fs::remove(appDir_ / L"ZEV.exe");
        }

        EXPECT_EQ(runWithTail(L"url=zev://x"), c.exitCode);
        if (c.clientInstalled) {
            EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(L"url=zev://x"));
        }
        const std::vector<std::string> lines = test_support::Lines(test_support::ReadFileBytes(logFile()));
        ASSERT_GE(lines.size(), std::size(ending));
        const std::size_t first = lines.size() - std::size(ending);
        for (std::size_t i = 0; i < std::size(ending); ++i) {
            const std::string& line = lines[first + i];
            EXPECT_EQ(LevelOf(line), ending[i].level) << line;
            EXPECT_EQ(FunctionOf(MessageOf(line)), ending[i].function) << line;
            EXPECT_EQ(TextOf(MessageOf(line)), ending[i].text) << line;
        }
        const std::vector<std::string> texts = logTexts();
        for (const char* warning : {"Invalid file mapping handle", "Invalid event handle"}) {
            EXPECT_EQ(std::count(texts.begin(), texts.end(), warning), 1) << warning;
        }
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Invalid mutex handle"), 2);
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
        forgetLastRun();
        expectChildStarted(L"--update");
        EXPECT_FALSE(fs::exists(dataRoot())) << "data tree created";
        EXPECT_EQ(test_support::ReadFileBytes(configIni()), iniBefore) << "config.ini touched";
    }
    fs::remove(appDir_ / L"app.conf.dat");
    forgetLastRun();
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

// telemetry.dll is loaded by its full path in the version directory and from nowhere else: without
// one there, the recording copies in the launcher directory, the working directory and a directory
// on PATH stay unloaded; the run logs the load error once and goes on.
TEST_F(LauncherFullRunTest, MissingTelemetryLibraryIsLoggedAndNoOtherCopyIsLoaded)
{
    fs::remove(appDir_ / L"telemetry.dll");
    const fs::path workingDir = root_.path(); // where runWithTail starts the launcher
    const fs::path onPath = root_ / L"on-path";
    fs::create_directories(onPath);
    const fs::path elsewhere[] = {launcherDir_, workingDir, onPath};
    for (const fs::path& dir : elsewhere) {
        test_support::InstallTelemetryStandin(dir, TELEMETRY_STANDIN_PATH);
    }
    const PathPrefix path(onPath);

    expectChildStarted(L"");
    const std::vector<std::string> texts = logTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), kEndBanner);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Failed to load telemetry.dll"), 1);
    EXPECT_FALSE(fs::exists(appDir_ / L"telemetry-record.txt"));
    for (const fs::path& dir : elsewhere) {
        EXPECT_FALSE(fs::exists(dir / L"telemetry-record.txt")) << "loaded from " << dir;
    }
}
