#include "LauncherCommon/Base/LogEventReporter.h"

#include <windows.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "DeviceSdkKey.h"
#include "LauncherCommon/Base/DataUploadReportModel.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Version.h"
#include "TelemetryStandin.h"
#include "TestSupport.h"

using test_support::TelemetryCall;

namespace {

bool IsLogTime(const std::string& text)
{
    // Matches the second-precision local time that FormatLocalTime gives, with no fraction and no
    // zone.
    static const std::regex shape("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    return std::regex_match(text, shape);
}

// A published configuration and an initialised bridge with the recording library.
class LogEventReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_support::InstallTelemetryStandin(dir, TELEMETRY_STANDIN_PATH);
        test_support::PublishConfig(dir, test_support::ValidConfigJson());
        launcher_common::TelemetryManager::instance().initEnv("modules", 0, 1);
    }

    // The calls after the bridge's initEnv.
    std::vector<TelemetryCall> calls() const
    {
        std::vector<TelemetryCall> all = test_support::TelemetryCalls(dir);
        // The empty case is returned as is, so begin() + 1 is never taken on an empty list.
        return all.empty() ? all : std::vector<TelemetryCall>(all.begin() + 1, all.end());
    }

    // The records of the Kibana reports, in order; fails on any other kind of call.
    std::vector<nlohmann::json> kibanaRecords() const
    {
        std::vector<nlohmann::json> records;
        for (const TelemetryCall& call : calls()) {
            // EXPECT rather than ASSERT, so a wrongly shaped call is reported while the loop goes
            // on. The size check keeps the indexing below in range.
            EXPECT_EQ(call.size(), 5u);
            if (call.size() == 5u) {
                EXPECT_EQ(call[0], "Telemetry_ReportToKibana");
                EXPECT_EQ(call[1], "h5log-service");
                EXPECT_EQ(call[3], "0");
                EXPECT_EQ(call[4], "true");
                records.push_back(nlohmann::json::parse(call[2]));
            }
        }
        return records;
    }

    const std::filesystem::path& dir = test_support::LastingAppDir().path();
};

TEST_F(LogEventReporterTest, TheServiceIsTheH5LogUrl)
{
    LogEventReporter::instance().startService();
    LogEventReporter::instance().stopService();
    EXPECT_EQ(calls(), (std::vector<TelemetryCall>{{"Telemetry_StartKibanaService", "h5log-service"},
                                                   {"Telemetry_StopKibanaService", "h5log-service"}}));
}

TEST_F(LogEventReporterTest, ARecordIsCompactTextWithItsThirteenKeysSorted)
{
    const test_support::DeviceSdkKey sdk;
    EXPECT_WIN32_OK(sdk.setDeviceId(L"device-42"));
    // The zero-padded fixed-width format lets plain string comparison order times, so before and
    // after bracket the record's log_time.
    const std::string before = FormatLocalTime();
    // The message holds a quote, a tab and raw UTF-8 bytes. The expected text shows the quote and
    // tab escaped, the UTF-8 bytes passed through unchanged, and the negative error code kept as a
    // number.
    LogEventReporter::instance().report("warn", "hot_swap", "move_failed", "said \"no\"\tthen \xE4\xB8\xAD", -5);
    const std::string after = FormatLocalTime();

    const std::vector<TelemetryCall> sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 5u);
    const std::string logTime = nlohmann::json::parse(sent[0][2]).value("log_time", "");
    EXPECT_TRUE(IsLogTime(logTime)) << logTime;
    EXPECT_LE(before, logTime);
    EXPECT_LE(logTime, after);
    // The thirteen keys appear in alphabetical order. device_fp is empty because only the device
    // id was set.
    const std::string expected = R"({"channel":"1","client_version":")" + GetModuleVersion().toString() +
                                 R"(","cps":"test-cps","device_fp":"","device_id":"device-42","error_code":-5,)"
                                 R"("event_name":"move_failed","launcher_id":"launcher-test-id","log_level":"warn",)"
                                 R"("log_time":")" + logTime +
                                 R"(","message":"said \"no\"\tthen )" "\xE4\xB8\xAD" R"(","module":"hot_swap",)"
                                 R"("sub_channel":"1"})";
    EXPECT_EQ(sent[0], (TelemetryCall{"Telemetry_ReportToKibana", "h5log-service", expected, "0", "true"}));
}

TEST_F(LogEventReporterTest, LevelNumbersAndNamedOperationsGiveTheirWords)
{
    struct Case {
        std::int32_t level;
        const char* word;
    };
    // Only 0 to 5 map to trace through fatal. Every other number, negatives and both extremes
    // included, falls back to "info", so 2 and the out-of-range cases read alike.
    const Case cases[] = {{INT32_MIN, "info"}, {-1, "info"}, {0, "trace"}, {1, "debug"}, {2, "info"},
                          {3, "warn"},         {4, "error"}, {5, "fatal"}, {6, "info"}, {INT32_MAX, "info"}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        LogEventReporter::instance().reportByLevel(c.level, "m", "e", "x", c.level);
        expected.push_back(c.word);
    }
    LogEventReporter& reporter = LogEventReporter::instance();
    reporter.trace("m", "e", "x", 0);
    reporter.debug("m", "e", "x", 0);
    reporter.info("m", "e", "x", 0);
    reporter.warn("m", "e", "x", 0);
    reporter.error("m", "e", "x", 0);
    reporter.fatal("m", "e", "x", 0);
    expected.insert(expected.end(), {"trace", "debug", "info", "warn", "error", "fatal"});

    std::vector<std::string> words;
    for (const nlohmann::json& record : kibanaRecords()) {
        words.push_back(record.value("log_level", "?"));
    }
    EXPECT_EQ(words, expected);
    // The level number itself travels only as the error code given with it.
    ASSERT_GE(kibanaRecords().size(), 1u);
    // The first case passed INT32_MIN as both level and error code. error_code keeps it unchanged
    // even though the level became "info".
    EXPECT_EQ(kibanaRecords().front()["error_code"], INT32_MIN);
}

TEST_F(LogEventReporterTest, EachEventReadsTheClockAndTheDeviceIdAgain)
{
    const test_support::DeviceSdkKey sdk;
    LogEventReporter::instance().info("m", "first", "", 0);
    EXPECT_WIN32_OK(sdk.setDeviceId(L"device-later"));
    // Log times have one-second precision, so the wait of over a second makes the second record's
    // time strictly later.
    Sleep(1100);
    LogEventReporter::instance().info("m", "second", "", 0);

    const std::vector<nlohmann::json> records = kibanaRecords();
    ASSERT_EQ(records.size(), 2u);
    // No device id has been set yet when the first event is sent, so it reports an empty one. This
    // shows the id is read at send time, not cached.
    EXPECT_EQ(records[0]["device_id"], "");
    EXPECT_EQ(records[1]["device_id"], "device-later");
    EXPECT_TRUE(IsLogTime(records[0]["log_time"])) << records[0]["log_time"];
    EXPECT_LT(records[0]["log_time"].get<std::string>(), records[1]["log_time"].get<std::string>());
}

TEST(LogEventReporterWithoutLibraryTest, EveryOperationCompletesAndNothingIsSent)
{
    const std::filesystem::path& dir = test_support::LastingAppDir().path();
    test_support::PublishConfig(dir, test_support::ValidConfigJson());
    launcher_common::TelemetryManager::instance().initEnv("modules", 0, 1);
    LogEventReporter& reporter = LogEventReporter::instance();
    reporter.startService();
    reporter.report("info", "m", "e", "x", 1);
    reporter.reportByLevel(4, "m", "e", "x", 1);
    reporter.fatal("m", "e", "x", 1);
    reporter.stopService();
    OnDataUploadEvent("e", {{"k", "v"}}, true, 1, 2, "m");
    EXPECT_FALSE(std::filesystem::exists(dir / L"telemetry-record.txt"));
}

} // namespace
