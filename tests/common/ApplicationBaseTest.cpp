/*
 * Tests how ApplicationBase turns a command line into the shared launch parameters
 * (GetLaunchParams) and how it derives a schema name, a config printout and telemetry settings
 * from the published configuration. Some tests call the static parsers directly on a CommandLine;
 * others build an ApplicationBase, or run the probe program as a child process so that its own
 * command line is parsed. Each configuration case publishes its config to a temporary directory
 * before calling the method under test.
 */
#include "LauncherCommon/Base/ApplicationBase.h"

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ConfigFixture.h"
#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/Json.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

using launcher_common::ApplicationBase;

TEST(ApplicationBaseTest, LaunchTypeFromTheCommandLine)
{
    // launchType is what parseLaunchParams writes to both keys; showType is what show_type becomes
    // after parseShowType.
    struct Case {
        const wchar_t* text;
        const char* launchType;
        const char* showType;
    };
    // A "link" launch needs a non-empty --url value; "--url=" with --update falls back to "self".
    // Only "self" has its show type changed to "normal". Positional words such as "update" count
    // for nothing.
    const Case cases[] = {
        {L"l.exe --url=zev://open --data=x --update", "link", "link"},
        {L"l.exe --data=x --update", "v2", "v2"},
        // A name without a value joined by "=" is a flag, not a value.
        {L"l.exe --url zev://open --data=x", "v2", "v2"},
        {L"l.exe --url= --update", "self", "normal"},
        {L"l.exe --update", "self", "normal"},
        {L"l.exe -update", "self", "normal"},
        {L"l.exe update url=x", "normal", "normal"},
        {L"l.exe", "normal", "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        const CommandLine line{std::wstring(c.text)};
        // Resets the shared parameters so that each case starts from an empty object and not from
        // the previous case's result.
        GetLaunchParams() = nlohmann::json::object();
        ApplicationBase::parseLaunchParams(line);
        // Right after parseLaunchParams, show_type equals open_type.
        EXPECT_EQ(GetLaunchParams(), (nlohmann::json{{"open_type", c.launchType}, {"show_type", c.launchType}}));
        ApplicationBase::parseShowType(line);
        EXPECT_EQ(GetLaunchParams(), (nlohmann::json{{"open_type", c.launchType}, {"show_type", c.showType}}));
    }
}

TEST(ApplicationBaseTest, ConstructorParsesTheProcessCommandLine)
{
    const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    // The probe parses its own command line and answers with the launch parameters as one JSON
    // line. The URL is quoted so that "?" and "&" reach it as part of a single argument. Unlike
    // parseShowType, this path leaves show_type at "self".
    EXPECT_EQ(test_support::AskProgram(probe, L"launch \"--url=zev://open?a=1&b=2\" --update"),
              std::vector<std::wstring>{LR"({"open_type":"link","show_type":"link"})"});
    EXPECT_EQ(test_support::AskProgram(probe, L"launch --update"),
              std::vector<std::wstring>{LR"({"open_type":"self","show_type":"self"})"});
}

TEST(ApplicationBaseTest, ConstructorReplacesEarlierLaunchParameters)
{
    // Nothing fills the launch parameters before an application object exists.
    EXPECT_TRUE(GetLaunchParams().is_null());
    // Pre-filled data that the constructor must discard rather than merge into.
    GetLaunchParams() = nlohmann::json{{"schema", "old"}};
    const ApplicationBase application;
    EXPECT_FALSE(GetLaunchParams().contains("schema"));
    EXPECT_EQ(GetLaunchParams()["open_type"], GetLaunchParams()["show_type"]);
    // The singleton holds the process command line as UTF-8 text.
    EXPECT_EQ(CommandLine::instance().rawText(), WideToUtf8(GetCommandLineW()));
}

TEST(ApplicationBaseTest, SchemaNameFromThePublishedConfiguration)
{
    struct Case {
        const char* region;
        const char* subChannel;
        bool standalone;
        const char* clientEnv;
        const char* schema;
    };
    // The name is "ZEV-<region>-<channel>-<subchannel>", with "_" turned into "-". Standalone adds
    // "-<primary game>-<launcher id>". A ClientEnv other than exactly "production" is appended,
    // case kept. For example, "pre_x" gives "...-1-1-pre-x", and an empty value leaves a trailing
    // "-".
    const Case cases[] = {
        {"cn", "1", false, "production", "ZEV-cn-1-1"},
        {"cn", "a_b", false, "production", "ZEV-cn-1-a-b"},
        {"o_s", "1", true, "production", "ZEV-o-s-1-1-main-game-launcher-test-id"},
        {"cn", "1", false, "pre_x", "ZEV-cn-1-1-pre-x"},
        {"cn", "1", true, "", "ZEV-cn-1-1-main-game-launcher-test-id-"},
        {"cn", "1", false, "Production", "ZEV-cn-1-1-Production"},
    };
    test_support::TempDir dir;
    // Built once: schemaName reads whichever config is published at the time of each call, so
    // every case sees its own values.
    const ApplicationBase application;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schema);
        nlohmann::json config = test_support::ValidConfigJson();
        config["App"]["Region"] = c.region;
        config["App"]["SubChannel"] = c.subChannel;
        config["App"]["Standalone"] = c.standalone;
        config["App"]["PrimaryGame"] = "main_game";
        config["App"]["ClientEnv"] = c.clientEnv;
        test_support::PublishConfig(dir.path(), config);
        EXPECT_EQ(application.schemaName(), c.schema);
    }
}

TEST(ApplicationBaseTest, UpdateSchemaStoresTheNameBesideTheLaunchType)
{
    test_support::TempDir dir;
    test_support::PublishConfig(dir.path(), test_support::ValidConfigJson());
    ApplicationBase application;
    // Adds "schema" to the launch parameters without removing what the constructor put there.
    application.updateSchema();
    EXPECT_EQ(GetLaunchParams()["schema"], "ZEV-cn-1-1");
    EXPECT_TRUE(GetLaunchParams().contains("open_type"));
}

TEST(ApplicationBaseTest, PrintAppConfigWritesTwentyOneLinesInOrder)
{
    test_support::TempDir dir;
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["Standalone"] = true;
    config["App"]["PrimaryGame"] = "game";
    config["Launcher"]["PlatApp"] = "";
    config["Launcher"]["LogDebugMode"] = true;
    test_support::PublishConfig(dir.path(), config);
    ApplicationBase application;
    // Recording starts after construction, so only the lines written by printAppConfig are
    // collected.
    const auto logs = test_support::RecordLogs();
    application.printAppConfig();

    std::vector<std::string> messages;
    for (const auto& record : *logs) {
        EXPECT_EQ(record.level, LogLevel::Info);
        EXPECT_EQ(record.function, "launcher_common::ApplicationBase::printAppConfig");
        messages.push_back(record.message);
    }
    // Booleans print as "true"/"false", and an empty string prints nothing after the colon.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "AppConfig.App.Region:cn",
                            "AppConfig.App.Channel:1",
                            "AppConfig.App.SubChannel:1",
                            "AppConfig.App.Company:LauncherTestCo",
                            "AppConfig.App.Product:ZEV",
                            "AppConfig.App.ProductDisplayName:ZEV Test",
                            "AppConfig.App.Standalone:true",
                            "AppConfig.App.LauncherId:launcher-test-id",
                            "AppConfig.App.CPS:test-cps",
                            "AppConfig.App.PrimaryGame:game",
                            "AppConfig.App.ClientEnv:production",
                            "AppConfig.App.EnableBetaLogin:false",
                            "AppConfig.Launcher.PlatApp:",
                            "AppConfig.Launcher.LogDebugMode:true",
                            "AppConfig.Launcher.Win7PatchEnable:false",
                            "AppConfig.Launcher.Win7PatchMd5:",
                            "AppConfig.Launcher.Win7PatchUrl:",
                            "AppConfig.APM.AppId:apm-id",
                            "AppConfig.APM.AppKey:apm-key",
                            "AppConfig.Updater.AppId:updater-id",
                            "AppConfig.Updater.AppKey:updater-key",
                        }));
}

TEST(ApplicationBaseTest, TelemetryConfigAreaIsCnOnlyForExactlyCn)
{
    // The match is case- and space-sensitive. "CN" and "cn " count as any other region and give
    // "os".
    const std::pair<const char*, const char*> cases[] = {{"cn", "cn"}, {"CN", "os"}, {"cn ", "os"}, {"global", "os"}};
    test_support::TempDir dir;
    for (const auto& [region, area] : cases) {
        nlohmann::json config = test_support::ValidConfigJson();
        config["App"]["Region"] = region;
        test_support::PublishConfig(dir.path(), config);
        const nlohmann::json telemetry = ApplicationBase::telemetryConfig("trace-id");
        // The expected text lists the keys in alphabetical order, as a default nlohmann object
        // stores them.
        EXPECT_EQ(launcher_common::Json::Safe(telemetry).sdump(),
                  std::string("{\"area\":\"") + area +
                      "\",\"launch_trace_id\":\"trace-id\",\"report_interval_seconds\":3,"
                      "\"report_max_custom_data_size\":71680}")
            << region;
    }
}
