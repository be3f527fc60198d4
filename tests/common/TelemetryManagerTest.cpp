#include "LauncherCommon/Base/TelemetryManager.h"

#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"
#include "TelemetryStandin.h"
#include "TestSupport.h"

using launcher_common::TelemetryManager;
using test_support::TelemetryCall;

namespace {

bool IsTraceId(const std::string& id)
{
    // The id is 44 characters: groups of 8, 4 and 4 hex digits, a group that starts with '4', then
    // one of 8, 9, a or b followed by 19 more hex digits with no further hyphen. Compiling the
    // static regex once serves every check.
    static const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{19}");
    return std::regex_match(id, shape);
}

// Every operation after initEnv once, with texts that show they arrive verbatim.
void CallEveryServiceOperation(TelemetryManager& bridge)
{
    bridge.setConfig({{"area", "cn"}});
    bridge.startLogUploadService("upload-service");
    bridge.reportToLogUpload("upload-service", {{"a", 1}}, 0, true);
    bridge.stopLogUploadService("upload-service");
    bridge.startKibanaService("kibana-service");
    bridge.reportToKibana("kibana-service", {{"b", 2}}, 0, true);
    bridge.stopKibanaService("kibana-service");
}

class TelemetryManagerTest : public ::testing::Test {
protected:
    // Fixes the application directory at the lasting directory with the given stand-in (none: no library) as
    // telemetry.dll; the bridge is not created yet.
    void install(const char* standin)
    {
        if (standin != nullptr) {
            test_support::InstallTelemetryStandin(dir, standin);
        }
        ASSERT_EQ(GetApplicationDirectory(WideToUtf8(dir.wstring())), dir.wstring());
    }

    std::vector<TelemetryCall> calls() const { return test_support::TelemetryCalls(dir); }

    const std::filesystem::path& dir = test_support::LastingAppDir().path();
    std::shared_ptr<std::vector<test_support::LogRecord>> logs = test_support::RecordLogs();
};

TEST_F(TelemetryManagerTest, WithoutTheLibraryEveryOperationIsANoOpAfterOneErrorLine)
{
    install(nullptr);
    TelemetryManager& bridge = TelemetryManager::instance();
    // Getting the instance creates it, and the failed load is logged there, from the
    // Implementation constructor.
    ASSERT_EQ(logs->size(), 1u);
    EXPECT_EQ(logs->front().level, LogLevel::Error);
    EXPECT_EQ(logs->front().message, "Failed to load telemetry.dll");
    EXPECT_EQ(logs->front().function, "launcher_common::TelemetryManager::Implementation::Implementation");

    bridge.initEnv("modules", 0, 1);
    CallEveryServiceOperation(bridge);
    EXPECT_EQ(logs->size(), 1u) << "no trace line without the library";
    // A trace id is produced even when no library is loaded.
    EXPECT_TRUE(IsTraceId(bridge.launchTraceId())) << bridge.launchTraceId();
}

TEST_F(TelemetryManagerTest, CallsReachTheLibraryInOrderWithTheirArguments)
{
    install(TELEMETRY_STANDIN_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    EXPECT_TRUE(logs->empty()) << "the library loads without a line";

    bridge.initEnv("C:\\Users\\p\\AppData\\Roaming\\Data Root\\modules", 0, 1);
    // Keys given out of order, nested, with a negative number and non-ASCII text: the library
    // gets compact text with every object's keys in byte order.
    const nlohmann::json config = {{"report_max_custom_data_size", 1024},
                                   {"launch_trace_id", bridge.launchTraceId()},
                                   {"area", "cn \xE4\xB8\xAD"},
                                   {"report_interval_seconds", -5},
                                   {"nested", {{"z", true}, {"Z", nullptr}, {"a", {1, 2}}}}};
    bridge.setConfig(config);
    bridge.startLogUploadService("https://upload.example/u?x=1");
    bridge.reportToLogUpload("https://upload.example/u?x=1", {{"uploadContent", {{"k", "v"}}}, {"eventTime", "17"}},
                             0, true);
    bridge.reportToKibana("h5", {{"error_code", -5}}, -7, false);
    bridge.stopLogUploadService("https://upload.example/u?x=1");
    bridge.startKibanaService("h5");
    bridge.stopKibanaService("h5");

    // Keys are in byte order, so the nested "Z" comes before "a" and "z". The UTF-8 text is passed
    // as raw bytes, not escaped, and there is no whitespace.
    const std::string configText = "{\"area\":\"cn \xE4\xB8\xAD\",\"launch_trace_id\":\"" + bridge.launchTraceId() +
                                   "\",\"nested\":{\"Z\":null,\"a\":[1,2],\"z\":true},"
                                   "\"report_interval_seconds\":-5,\"report_max_custom_data_size\":1024}";
    // The calls arrive in the order made, with numbers and flags as decimal text and
    // "true"/"false". reportToKibana is forwarded before startKibanaService, so no check ties a
    // report to a started service.
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{
                           {"Telemetry_InitEnv", "C:\\Users\\p\\AppData\\Roaming\\Data Root\\modules", "0", "1"},
                           {"Telemetry_SetConfig", configText},
                           {"Telemetry_StartLogUploadService", "https://upload.example/u?x=1"},
                           {"Telemetry_ReportToLogUpload", "https://upload.example/u?x=1",
                            R"({"eventTime":"17","uploadContent":{"k":"v"}})", "0", "true"},
                           {"Telemetry_ReportToKibana", "h5", R"({"error_code":-5})", "-7", "false"},
                           {"Telemetry_StopLogUploadService", "https://upload.example/u?x=1"},
                           {"Telemetry_StartKibanaService", "h5"},
                           {"Telemetry_StopKibanaService", "h5"},
                       }));

    // Only initEnv and setConfig write trace lines. The other operations add none.
    ASSERT_EQ(logs->size(), 2u);
    EXPECT_EQ(logs->at(0).level, LogLevel::Trace);
    EXPECT_EQ(logs->at(0).message, "[Telemetry] init path: C:\\Users\\p\\AppData\\Roaming\\Data Root\\modules");
    EXPECT_EQ(logs->at(0).function, "launcher_common::TelemetryManager::initEnv");
    EXPECT_EQ(logs->at(1).level, LogLevel::Trace);
    EXPECT_EQ(logs->at(1).message, "[Telemetry] config: " + configText);
    EXPECT_EQ(logs->at(1).function, "launcher_common::TelemetryManager::setConfig");
}

TEST_F(TelemetryManagerTest, NothingButInitEnvActsBeforeInitEnv)
{
    install(TELEMETRY_STANDIN_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    // Before initEnv every operation is dropped silently: the library gets nothing and no line is
    // logged.
    CallEveryServiceOperation(bridge);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logs->empty());

    bridge.initEnv("modules", 0, 1);
    bridge.startKibanaService("kibana-service");
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{{"Telemetry_InitEnv", "modules", "0", "1"},
                                                   {"Telemetry_StartKibanaService", "kibana-service"}}));
}

TEST_F(TelemetryManagerTest, ASecondInitEnvDoesNothing)
{
    install(TELEMETRY_STANDIN_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    bridge.initEnv("first", 0, 1);
    bridge.initEnv("second", 2, 3);
    // The second initEnv is ignored even with other arguments, and it writes no trace line.
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{{"Telemetry_InitEnv", "first", "0", "1"}}));
    ASSERT_EQ(logs->size(), 1u);
    EXPECT_EQ(logs->front().message, "[Telemetry] init path: first");
}

TEST_F(TelemetryManagerTest, ALibraryWithoutInitEnvGetsNoCallAtAll)
{
    install(TELEMETRY_STANDIN_NO_INIT_ENV_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    bridge.initEnv("modules", 0, 1);
    CallEveryServiceOperation(bridge);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logs->empty()) << "a missing export writes no line";
}

TEST_F(TelemetryManagerTest, AMissingExportSilencesOnlyItsOwnOperation)
{
    install(TELEMETRY_STANDIN_NO_KIBANA_START_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    bridge.initEnv("modules", 0, 1);
    bridge.startKibanaService("kibana-service");
    bridge.startLogUploadService("upload-service");
    bridge.stopKibanaService("kibana-service");
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{{"Telemetry_InitEnv", "modules", "0", "1"},
                                                   {"Telemetry_StartLogUploadService", "upload-service"},
                                                   {"Telemetry_StopKibanaService", "kibana-service"}}));
    EXPECT_EQ(logs->size(), 1u) << "only the init trace line";
}

TEST_F(TelemetryManagerTest, AValueThatCannotBeDumpedIsSentAsEmptyText)
{
    install(TELEMETRY_STANDIN_PATH);
    TelemetryManager& bridge = TelemetryManager::instance();
    bridge.initEnv("modules", 0, 1);
    // "\xFF\xFE" is not valid UTF-8, so dumping the JSON fails. The call still goes out, with
    // empty text in place of the JSON.
    const nlohmann::json broken = {{"text", "\xFF\xFE"}};
    bridge.setConfig(broken);
    bridge.reportToKibana("kibana-service", broken, 0, true);
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{{"Telemetry_InitEnv", "modules", "0", "1"},
                                                   {"Telemetry_SetConfig", ""},
                                                   {"Telemetry_ReportToKibana", "kibana-service", "", "0", "true"}}));
    std::vector<std::string> errors;
    for (const auto& record : *logs) {
        if (record.level == LogLevel::Error) {
            // Only the text up to the first colon is compared, since what follows is the
            // exception's message. A message with no colon gives npos + 1, which is 0, and so an
            // empty string.
            errors.push_back(record.message.substr(0, record.message.find(':') + 1));
        }
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Failed to dump json:", "Failed to dump json:"}));
}

TEST_F(TelemetryManagerTest, ADirectoryEndingInASeparatorStillFindsTheLibrary)
{
    test_support::InstallTelemetryStandin(dir, TELEMETRY_STANDIN_PATH);
    const std::string directory = WideToUtf8(dir.wstring()) + "\\";
    // The trailing separator is kept in the returned directory, and the library is still found
    // below.
    ASSERT_EQ(WideToUtf8(GetApplicationDirectory(directory)), directory);
    TelemetryManager::instance().initEnv("modules", 0, 1);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_TRUE(logs->size() == 1u && logs->front().level == LogLevel::Trace);
}

// The log-event reporter, created after the bridge, is gone before the library is unloaded.
TEST_F(TelemetryManagerTest, TheLibraryIsUnloadedAtExit)
{
    install(TELEMETRY_STANDIN_PATH);
    const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    EXPECT_EQ(test_support::AskProgram(probe, L"telemetry \"" + dir.wstring() + L"\""),
              std::vector<std::wstring>{L"initialised"});
    // The unload is recorded last, after the Kibana start with an empty name, so no call reaches
    // the library after it is unloaded.
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{
                           {"Telemetry_InitEnv", "modules", "0", "1"}, {"Telemetry_StartKibanaService", ""}, {"(unloaded)"}}));
}

TEST(LaunchTraceIdTest, EveryIdHasTheFixedShape)
{
    std::set<std::string> ids;
    // Across 2000 ids, each has the fixed length and shape, and the set size shows no id repeats.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = GenerateLaunchTraceId();
        ASSERT_EQ(id.size(), 44u);
        ASSERT_TRUE(IsTraceId(id)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2000u);
}

TEST(LaunchTraceIdTest, OneIdPerProcessAndAnotherInTheNext)
{
    const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    const std::vector<std::wstring> first = test_support::AskProgram(probe, L"traceid");
    const std::vector<std::wstring> second = test_support::AskProgram(probe, L"traceid");
    // The probe prints its id twice. The two values match within one process and differ between
    // the two runs.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(second[0], second[1]);
    EXPECT_NE(first[0], second[0]);
    EXPECT_TRUE(IsTraceId(WideToUtf8(first[0]))) << WideToUtf8(first[0]);
    EXPECT_TRUE(IsTraceId(TelemetryManager::instance().launchTraceId()));
}

} // namespace
