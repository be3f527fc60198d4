/*
 * Checks what OnDataUploadEvent sends through the telemetry bridge that the fixture records. Each
 * test makes one call and reads back the exports recorded after the bridge's Telemetry_InitEnv.
 * Without the log flag, only a Telemetry_ReportToLogUpload record goes out. With the flag, a
 * Telemetry_ReportToKibana event follows it, and that event carries the payload's compact dump as
 * its message. Each recorded call is a list of five strings: the export name, the service, and the
 * JSON text that the tests parse.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataUploadFixture.h"
#include "LauncherCommon/Base/LogEventReporter.h"

using test_support::TelemetryCall;

namespace {

class OnDataUploadEventTest : public DataUploadFixture {
protected:
    // The calls after the bridge's initEnv, which must have come first.
    std::vector<TelemetryCall> eventCalls() const
    {
        std::vector<TelemetryCall> calls = telemetryCalls();
        // An empty list means the bridge was never reached. The test is marked failed here, and
        // the empty list then makes the caller's ASSERT_EQ on Exports fail before any call is
        // indexed.
        EXPECT_FALSE(calls.empty());
        if (calls.empty()) {
            return calls;
        }
        // The init call is dropped only after it has been checked, so calls[0] in each test is the
        // first call that OnDataUploadEvent itself made.
        EXPECT_EQ(calls.front().front(), "Telemetry_InitEnv");
        calls.erase(calls.begin());
        return calls;
    }
};

// Reduces each call to its export name, so one comparison checks both which exports were called
// and their order.
std::vector<std::string> Exports(const std::vector<TelemetryCall>& calls)
{
    std::vector<std::string> names;
    for (const TelemetryCall& call : calls) {
        names.push_back(call.front());
    }
    return names;
}

TEST_F(OnDataUploadEventTest, WithoutTheLogFlagOnlyTheDataUploadRecordIsSent)
{
    const nlohmann::json payload = {{"game", "zev"}, {"attempt", 2}};
    OnDataUploadEvent("game_start", payload, false, -3, 4, "launcher");

    const std::vector<TelemetryCall> calls = eventCalls();
    // A vector of exactly one name also proves that no Kibana event was sent when the flag is
    // false.
    ASSERT_EQ(Exports(calls), (std::vector<std::string>{"Telemetry_ReportToLogUpload"}));
    ASSERT_EQ(calls[0].size(), 5u);
    EXPECT_EQ(calls[0][1], "data-upload-service");
    const nlohmann::json logInfo = nlohmann::json::parse(calls[0][2])["uploadContent"]["logInfo"];
    EXPECT_EQ(logInfo["action_name"], "game_start");
    EXPECT_EQ(logInfo["c_body"], payload);
}

TEST_F(OnDataUploadEventTest, WithTheLogFlagTheLogEventFollowsWithThePayloadAsItsMessage)
{
    const nlohmann::json payload = {{"z", 1}, {"a", {{"k", "v"}, {"n", nullptr}}}};
    OnDataUploadEvent("game_start", payload, true, -3, 4, "launcher");

    const std::vector<TelemetryCall> calls = eventCalls();
    ASSERT_EQ(Exports(calls), (std::vector<std::string>{"Telemetry_ReportToLogUpload", "Telemetry_ReportToKibana"}));
    ASSERT_EQ(calls[1].size(), 5u);
    EXPECT_EQ(calls[1][1], "h5log-service");
    const nlohmann::json event = nlohmann::json::parse(calls[1][2]);
    EXPECT_EQ(event["event_name"], "game_start");
    EXPECT_EQ(event["module"], "launcher");
    // With error code -3 the event is expected at error level, while the broken-payload test
    // passes 0 and expects info.
    EXPECT_EQ(event["log_level"], "error");
    EXPECT_EQ(event["error_code"], -3);
    // The message is a compact dump with sorted keys: {"z":1,"a":{...}} becomes
    // {"a":{"k":"v","n":null},"z":1}, with no spaces and a null kept as null.
    EXPECT_EQ(event["message"], R"({"a":{"k":"v","n":null},"z":1})");
    EXPECT_EQ(nlohmann::json::parse(calls[0][2])["uploadContent"]["logInfo"]["c_body"], payload);
}

TEST_F(OnDataUploadEventTest, APayloadThatCannotBeDumpedStillSendsBothWithEmptyText)
{
    // A payload whose text the JSON dump rejects still produces both calls, and the calls carry
    // empty text in place of the dump.
    OnDataUploadEvent("broken", {{"text", "\xFF"}}, true, 0, 9, "m");

    const std::vector<TelemetryCall> calls = eventCalls();
    ASSERT_EQ(Exports(calls), (std::vector<std::string>{"Telemetry_ReportToLogUpload", "Telemetry_ReportToKibana"}));
    EXPECT_EQ(calls[0][2], "") << "the record carries the payload, so it cannot be dumped either";
    const nlohmann::json event = nlohmann::json::parse(calls[1][2]);
    EXPECT_EQ(event["message"], "");
    EXPECT_EQ(event["event_name"], "broken");
    EXPECT_EQ(event["log_level"], "info");
}

} // namespace
