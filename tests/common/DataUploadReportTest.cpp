/*
 * Tests the telemetry record that DataUploadReport builds and sends. Each report starts from a
 * base record of device, version and session members, merges in the JSON objects that registered
 * data providers return, stamps the times and the action, and applies the caller's patch last.
 * DataUploadFixture supplies the sources and captures what was sent, which the tests read back as
 * texts or as parsed records. Provider is a scripted data provider, and its onCall hook lets a
 * test register, unregister or throw while a merge is running. The tests check the exact compact
 * text, the merge order, rejected contributions, registration counts, re-entrant and cross-thread
 * registration, and updates to the base.
 */
#include "LauncherCommon/Base/DataUploadReport.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DataUploadFixture.h"
#include "LauncherCommon/Base/DataUploadReportModel.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/Version.h"

using launcher_common::DataUploadReport;
using nlohmann::json;

namespace {

// Function name that the merge's log records carry; messagesFrom uses it to pick out only the
// merge's warnings from everything logged.
const std::string kMerge = "launcher_common::DataUploadReport::mergeProviderData";

// Answers every report with the same content and counts how often it was asked.
class Provider : public launcher_common::IDataProvider {
public:
    // The default answer is an empty object, so a provider built without content still creates an
    // empty member under each key it is registered under.
    explicit Provider(json answer = json::object()) : answer_(std::move(answer)) {}

    // The count goes up before the hook runs, so a hook that throws still counts as one call. The
    // hook runs inside the report's merge, which is how the re-entrancy tests reach registration
    // in the middle of a merge.
    json uploadContent() override
    {
        ++calls;
        if (onCall) {
            onCall();
        }
        return answer_;
    }

    // The tests compare this to the number of reports that should have asked the provider, for
    // example 3 after three reports.
    std::atomic<int> calls{0};
    std::function<void()> onCall;

private:
    json answer_;
};

// True only for a JSON string of one or more ASCII digits, such as "12345". A JSON number, an
// empty string or a sign fails, which is how the tests insist that stamps are sent as text.
bool IsDecimalText(const json& value)
{
    return value.is_string() && std::regex_match(value.get<std::string>(), std::regex("[0-9]+"));
}

// Call this only after IsDecimalText has held. get throws on a non-string and stoll throws on text
// that is not a number.
std::int64_t Number(const json& value)
{
    return std::stoll(value.get<std::string>());
}

// Replaces each "<NAME>" of the text by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values)
{
    // Each occurrence of each placeholder is replaced, searching again from the start after every
    // replacement; for example, Fill("<T>-<T>", {{"T", "5"}}) gives "5-5".
    for (const auto& [name, value] : values) {
        const std::string placeholder = "<" + name + ">";
        for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

} // namespace

// report() is the one process-wide instance, so every test registers on and reports through the
// same object.
class DataUploadReportTest : public DataUploadFixture {
protected:
    DataUploadReport& report() { return DataUploadReport::instance(); }
    // Gives JSON null when nothing was sent, so callers can check is_object() instead of calling
    // back() on an empty list.
    json lastSent() const
    {
        const auto records = sentRecords();
        return records.empty() ? json() : records.back();
    }
};

TEST_F(DataUploadReportTest, SendsTheRecordAsCompactTextWithSortedKeys)
{
    prepareSources();

    report().startLogUploadService();
    const std::time_t before = std::time(nullptr);
    report().report("launch", {{"k", "v"}, {"a", nullptr}});
    const std::time_t after = std::time(nullptr);
    report().stopLogUploadService();

    // Four calls in order: environment init, service start, the send at index 2 (its text is read
    // through sentTexts), and service stop.
    const auto calls = telemetryCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (test_support::TelemetryCall{"Telemetry_InitEnv", "modules", "0", "1"}));
    EXPECT_EQ(calls[1], (test_support::TelemetryCall{"Telemetry_StartLogUploadService", "data-upload-service"}));
    EXPECT_EQ(calls[3], (test_support::TelemetryCall{"Telemetry_StopLogUploadService", "data-upload-service"}));
    const std::string text = sentTexts().at(0);

    // What changes from one moment to the next is taken from the record after a check.
    const json sent = json::parse(text);
    const json& content = sent["uploadContent"];
    const json& device = content["deviceInfo"];
    // All three stamps must be decimal text before Number parses them; a failure prints the value
    // that was found.
    for (const json* stamp : {&sent["eventTime"], &content["logInfo"]["log_time"], &content["event_time_ms"]}) {
        ASSERT_TRUE(IsDecimalText(*stamp)) << *stamp;
    }
    EXPECT_GE(Number(sent["eventTime"]), before);
    EXPECT_LE(Number(sent["eventTime"]), after);
    // event_time_ms is in milliseconds, so dividing by 1000 must land within the seconds measured
    // around the call; for example, 12345678 ms gives 12345 s.
    EXPECT_GE(Number(content["event_time_ms"]) / 1000, before);
    EXPECT_LE(Number(content["event_time_ms"]) / 1000, after);
    // The log time may not come before the record's eventTime.
    EXPECT_GE(Number(content["logInfo"]["log_time"]), Number(sent["eventTime"]));

    // Free memory and free disk space change all the time, so they are only bounded by the totals.
    // >>20 turns bytes into mebibytes: 8589934592 bytes gives 8192.
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
    EXPECT_LE(device["remain_memory"].get<std::uint64_t>(), memory.ullTotalPhys >> 20);
    EXPECT_LE(device["remain_space"]["zev"].get<std::uint64_t>(), total.QuadPart >> 20);

    // The exact compact dump with sorted keys. Placeholders take the record's own varying values
    // or values the test reads itself. lang is empty, and c_body keeps the null member "a".
    const std::string expected = Fill(
        R"({"applicationId":900021,"applicationName":"zev","eventId":100019,"eventName":"zev","eventTime":"<T>",)"
        R"("msgId":"","uploadContent":{"channel":{"zev":"1"},"deviceInfo":{"bundle_id":"com.<CO>.ZEV",)"
        R"("cpu":"<CPU>","device_fp":"","device_id":"sdk-device","device_model":"","device_name":"",)"
        R"("disk_space":{"zev":<DISK>},"dpi":"1.000000","env":"production","game_device_id":"sdk-device",)"
        R"("gpu":"VideoController1","ip":"","lang":"","osb":"","ost":"","osv":"<OSV>","platform":"pc",)"
        R"("remain_memory":<FREE_MEMORY>,"remain_space":{"zev":<FREE_DISK>},"sci_x":1920,"sci_y":1080,"scn":1,)"
        R"("system_info":"","total_memory":<MEMORY>,"v2_game_device_id":{"1":"sdk-device"}},)"
        R"("downloading_game":"","event_time_ms":"<MS>","game_version":null,)"
        R"("logInfo":{"action_name":"launch","c_body":{"a":null,"k":"v"},"log_time":"<LOG_TIME>",)"
        R"("session_id":"<SESSION>"},"media_type":{"zev":0},"now_game":"","register_cps":{"zev":"test-cps"},)"
        R"("running_game":"","sub_channel":{"zev":"1"},"ua_pc":{"zev":"abc_def"},"userInfo":{"aid":""},)"
        R"("v2_already_game":null,"v2_launcher_device_id":{"1":"device-1-1"},)"
        R"("versionInfo":{"appid":"launcher-test-id","client_version":"<VERSION>","log_version":"1.0.0"},)"
        R"("zev_source":"source-1"}})",
        {{"T", sent["eventTime"]},
         {"MS", content["event_time_ms"]},
         {"LOG_TIME", content["logInfo"]["log_time"]},
         {"FREE_MEMORY", device["remain_memory"].dump()},
         {"FREE_DISK", device["remain_space"]["zev"].dump()},
         {"CO", company()},
         {"CPU", GetCpuName()},
         {"DISK", std::to_string(total.QuadPart >> 20)},
         {"OSV", launcher_common::GetSystemVersion().toString()},
         {"MEMORY", std::to_string(memory.ullTotalPhys >> 20)},
         {"SESSION", launcher_common::TelemetryManager::instance().launchTraceId()},
         {"VERSION", GetModuleVersion().toString()}});
    EXPECT_EQ(text, expected);
}

TEST_F(DataUploadReportTest, AReportWithoutProvidersSendsTheBaseWithItsStamps)
{
    // With no providers and an empty patch, the base goes out with only its stamps added.
    const std::time_t before = std::time(nullptr);
    report().report(json::object());
    const std::time_t after = std::time(nullptr);
    const json sent = lastSent();
    ASSERT_TRUE(sent.is_object());
    const json& content = sent["uploadContent"];
    EXPECT_GE(Number(sent["eventTime"]), before);
    EXPECT_LE(Number(sent["eventTime"]), after);
    EXPECT_GE(Number(content["event_time_ms"]) / 1000, before);
    EXPECT_LE(Number(content["logInfo"]["log_time"]), after);
    // Without an action, action_name is empty text and c_body is left out altogether.
    EXPECT_EQ(content["logInfo"]["action_name"], "");
    EXPECT_FALSE(content["logInfo"].contains("c_body"));
    EXPECT_EQ(content["deviceInfo"]["lang"], "");
    EXPECT_EQ(sent["applicationId"], 900021);
}

TEST_F(DataUploadReportTest, ContributionsGoBetweenTheBaseAndTheStampsAndThePatchComesLast)
{
    // A null member removes running_game from the result, and nested objects are merged into the
    // base's objects. The stamps that follow overwrite the provider's log_time and empty lang
    // again.
    Provider content({{"running_game", nullptr},
                      {"now_game", "game-7"},
                      {"logInfo", {{"log_time", "provider"}, {"extra", 1}}},
                      {"deviceInfo", {{"lang", "fr"}, {"device_fp", "fp-1"}}}});
    // A key other than uploadContent becomes a top-level member of the record holding the
    // provider's answer.
    Provider custom(json::parse(R"({"a":{"b":1}})"));
    report().registerDataProvider("uploadContent", &content);
    report().registerDataProvider("custom", &custom);

    report().report(json::object());
    json sent = lastSent();
    EXPECT_FALSE(sent["uploadContent"].contains("running_game"));
    EXPECT_EQ(sent["uploadContent"]["now_game"], "game-7");
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["extra"], 1);
    EXPECT_TRUE(IsDecimalText(sent["uploadContent"]["logInfo"]["log_time"]));
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["lang"], "");
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["device_fp"], "fp-1");
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["platform"], "pc"); // merged, not replaced
    EXPECT_EQ(sent["custom"], json({{"a", {{"b", 1}}}}));

    // The patch comes after the stamps, so it can set lang, which a provider cannot.
    report().report({{"uploadContent", {{"now_game", "patched"}, {"deviceInfo", {{"lang", "en"}}}}}});
    sent = lastSent();
    EXPECT_EQ(sent["uploadContent"]["now_game"], "patched");
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["lang"], "en");

    // The two-argument form sets action_name and stores the body as c_body, here an array.
    report().report("act", json::array({1}));
    sent = lastSent();
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["device_fp"], "");
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["action_name"], "act");
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["c_body"], json::array({1}));

    // The base record is untouched: without the providers the removed member is back.
    report().unregisterDataProvider("uploadContent", &content);
    report().unregisterDataProvider("custom", &custom);
    report().report(json::object());
    sent = lastSent();
    EXPECT_EQ(sent["uploadContent"]["running_game"], "");
    EXPECT_FALSE(sent.contains("custom"));
    // Three reports, each asking both providers once; unregistering adds no call.
    EXPECT_EQ(content.calls, 3);
    EXPECT_EQ(custom.calls, 3);
}

TEST_F(DataUploadReportTest, ContributionsThatAreNotObjectsOrLeaveNothingToStampAreSkipped)
{
    // Two answers are not objects at all, and two are objects that would turn logInfo or
    // deviceInfo into something other than an object. Each bad one is skipped whole
    // (textDeviceInfo's now_game is not applied), and the merge goes on to good.
    Provider array(json::array({1, 2}));
    Provider null(nullptr);
    Provider numberLogInfo(json::parse(R"({"logInfo":5})"));
    Provider textDeviceInfo({{"deviceInfo", "x"}, {"now_game", "not applied"}});
    Provider good(json::parse(R"({"now_game":"game-7"})"));
    for (Provider* provider : {&array, &null, &numberLogInfo, &textDeviceInfo, &good}) {
        report().registerDataProvider("uploadContent", provider);
    }
    // Clears earlier lines so that only this report's four warnings are counted.
    logs->clear();
    report().report("act", json::object());

    const json sent = lastSent();
    ASSERT_TRUE(sent.is_object());
    EXPECT_EQ(sent["uploadContent"]["now_game"], "game-7");
    EXPECT_TRUE(sent["uploadContent"]["logInfo"].is_object());
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["action_name"], "act");
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["platform"], "pc");
    auto messages = messagesFrom(kMerge);
    // Sorted so the check does not depend on which order the providers are asked in.
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Invalid uploadContent from data provider, json_object expected",
                            "Invalid uploadContent from data provider, json_object expected",
                            "Invalid uploadContent from data provider, logInfo and deviceInfo must stay objects",
                            "Invalid uploadContent from data provider, logInfo and deviceInfo must stay objects",
                        }));
}

TEST_F(DataUploadReportTest, AProviderIsAskedOncePerKeyItIsRegisteredUnder)
{
    Provider twice;
    Provider twoKeys;
    Provider stranger;
    report().registerDataProvider("a", &twice);
    // A second identical registration is counted once: twice is asked once per report.
    report().registerDataProvider("a", &twice);
    report().registerDataProvider("a", &twoKeys);
    report().registerDataProvider("b", &twoKeys);
    // Registering or unregistering a null provider, an unknown key or a provider that was never
    // registered leaves the table as it was.
    report().registerDataProvider("a", nullptr);
    report().unregisterDataProvider("a", nullptr);
    report().unregisterDataProvider("no-such-key", &twice);
    report().unregisterDataProvider("b", &stranger);
    report().report(json::object());
    EXPECT_EQ(twice.calls, 1);
    EXPECT_EQ(twoKeys.calls, 2);
    EXPECT_EQ(lastSent()["a"], json::object());
    EXPECT_EQ(lastSent()["b"], json::object());

    // twoKeys stays registered under "a" only, so it is asked once more, making 3.
    report().unregisterDataProvider("a", &twice);
    report().unregisterDataProvider("b", &twoKeys);
    report().report(json::object());
    EXPECT_EQ(twice.calls, 1);
    EXPECT_EQ(twoKeys.calls, 3);
    EXPECT_FALSE(lastSent().contains("b")) << "the emptied key is gone: nothing creates its member";
    EXPECT_EQ(stranger.calls, 0);
}

TEST_F(DataUploadReportTest, ChangesAProviderMakesWhileAskedWaitForTheMergeToEnd)
{
    Provider late(json::parse(R"({"late":true})"));
    Provider first(json::parse(R"({"first":true})"));
    // Runs during the merge: the registrations and the unregistration it asks for wait until the
    // merge has ended.
    first.onCall = [&] {
        report().registerDataProvider("uploadContent", &late);
        report().registerDataProvider("other", &late);
        report().unregisterDataProvider("uploadContent", &first);
    };
    report().registerDataProvider("uploadContent", &first);

    report().report(json::object());
    // The first report asks only the provider it started with; late's registrations are not yet in
    // force.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(late.calls, 0);
    EXPECT_EQ(lastSent()["uploadContent"]["first"], true);
    EXPECT_FALSE(lastSent()["uploadContent"].contains("late"));

    report().report(json::object());
    EXPECT_EQ(first.calls, 1);
    // The second report asks late once under each of its two keys, and no longer asks first.
    EXPECT_EQ(late.calls, 2);
    EXPECT_EQ(lastSent()["uploadContent"]["late"], true);
    EXPECT_EQ(lastSent()["other"]["late"], true);
}

TEST_F(DataUploadReportTest, AProviderThatThrowsLeavesRegistrationActingAtOnce)
{
    Provider throwing;
    Provider late(json::parse(R"({"late":true})"));
    Provider added(json::parse(R"({"added":true})"));
    Provider fromOtherThread(json::parse(R"({"other_thread":true})"));
    // Registers late and then throws out of the merge, so the report propagates the exception and
    // sends nothing.
    throwing.onCall = [&] {
        report().registerDataProvider("uploadContent", &late);
        throw std::runtime_error("provider failed");
    };
    report().registerDataProvider("uploadContent", &throwing);
    EXPECT_THROW(report().report(json::object()), std::runtime_error);
    EXPECT_TRUE(sentTexts().empty());

    // The thread whose merge threw: what the provider asked for has been done, and nothing
    // waits for the end of a merge that has already ended.
    report().unregisterDataProvider("uploadContent", &throwing);
    report().registerDataProvider("other", &added);
    report().report(json::object());
    EXPECT_EQ(throwing.calls, 1);
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(lastSent()["uploadContent"]["late"], true);
    EXPECT_EQ(lastSent()["other"], json({{"added", true}}));

    // Another thread: the merge left no lock behind (a held one would hang the test here).
    std::thread([&] {
        report().unregisterDataProvider("other", &added);
        report().registerDataProvider("other", &fromOtherThread);
    }).join();
    report().report(json::object());
    EXPECT_EQ(added.calls, 1);
    EXPECT_EQ(fromOtherThread.calls, 1);
    EXPECT_EQ(lastSent()["other"], json({{"other_thread", true}}));
}

TEST_F(DataUploadReportTest, RegistrationAndReportsFromTwoThreads)
{
    constexpr int kReports = 40;
    std::vector<std::unique_ptr<Provider>> providers;
    for (int i = 0; i < 8; ++i) {
        providers.push_back(std::make_unique<Provider>(json{{"n", i}}));
    }
    DataUploadReport& shared = report();
    std::atomic<bool> reporting{true};
    // Churns register, unregister and register across three keys and eight providers until the
    // reports end, racing the reports on the main thread.
    std::thread registering([&] {
        for (int round = 0; reporting; ++round) {
            Provider* provider = providers[round % providers.size()].get();
            const std::string key = "k" + std::to_string(round % 3);
            shared.registerDataProvider(key, provider);
            shared.unregisterDataProvider(key, provider);
            shared.registerDataProvider(key, provider);
        }
    });
    for (int i = 0; i < kReports; ++i) {
        shared.report(json::object());
    }
    reporting = false;
    registering.join();

    const auto records = sentRecords();
    // Every report sends exactly one record, whatever the registering thread was doing.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kReports));
    for (const json& record : records) {
        for (const char* key : {"k0", "k1", "k2"}) {
            if (record.contains(key)) {
                // A key that is present must hold a whole provider answer, never a partly built
                // member.
                EXPECT_TRUE(record[key].contains("n")) << record[key];
            }
        }
        EXPECT_TRUE(IsDecimalText(record["eventTime"]));
    }
}

TEST_F(DataUploadReportTest, APatchThatIsNotAnObjectIsSentAlone)
{
    // A patch that is not an object replaces the whole record, so the sent text is only its own
    // dump.
    report().report(json("just text"));
    report().report(json(nullptr));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{R"("just text")", "null"}));
}

TEST_F(DataUploadReportTest, UpdatingTheBaseOverwritesOnlyMembersItHas)
{
    // Only members that the base already has are overwritten, wherever they sit: session_id in
    // logInfo, device_id in deviceInfo, zev_source at the top. unknown is dropped.
    report().updateBaseInfo({{"session_id", "session-2"},
                             {"device_id", "device-2"},
                             {"zev_source", "source-2"},
                             {"lang", "de"},
                             {"unknown", "x"}});
    // An array or a string has no members to apply, and neither adds keys such as "0" or "".
    report().updateBaseInfo(json::array({"0", "1"}));
    report().updateBaseInfo("text");
    report().report(json::object());
    json sent = lastSent();
    const json& content = sent["uploadContent"];
    EXPECT_EQ(content["logInfo"]["session_id"], "session-2");
    EXPECT_EQ(content["deviceInfo"]["device_id"], "device-2");
    EXPECT_EQ(content["zev_source"], "source-2");
    EXPECT_EQ(content["deviceInfo"]["lang"], ""); // every report empties it
    EXPECT_FALSE(sent.dump().find("unknown") != std::string::npos);
    const json& whole = sent;
    for (const json* object : {&whole, &content, &content["logInfo"], &content["deviceInfo"]}) {
        EXPECT_FALSE(object->contains("0"));
        EXPECT_FALSE(object->contains(""));
    }

    // A whole sub-object may be replaced by another object, but not by something else.
    logs->clear();
    // The non-object deviceInfo is refused with one log line, while the logInfo object replaces
    // the old one whole, which drops session_id. Later stamps are still added to it.
    report().updateBaseInfo({{"deviceInfo", 5}, {"logInfo", {{"only", 1}}}});
    EXPECT_EQ(messagesFrom("launcher_common::DataUploadReport::updateBaseInfo"),
              std::vector<std::string>{"Refused to replace deviceInfo of the base record with a value that is not an object"});
    report().report("act", nullptr);
    sent = lastSent();
    EXPECT_EQ(sent["uploadContent"]["deviceInfo"]["device_id"], "device-2");
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["only"], 1);
    EXPECT_FALSE(sent["uploadContent"]["logInfo"].contains("session_id"));
    EXPECT_EQ(sent["uploadContent"]["logInfo"]["action_name"], "act");
}
