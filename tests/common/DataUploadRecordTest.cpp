/*
 * Tests the upload record built by ReportHeaderRecord and UploadContentRecord from the sources
 * DataUploadFixture prepares: registry area values and sub keys, the SDK device id, the published
 * configuration, and live Windows memory and disk figures. Expected sizes are computed with the
 * same Windows calls and shifted down to MiB. The tests cover a full set of sources, missing
 * sources giving empty text, zero or null, and the JSON number types. They also cover the Region
 * rule for ua_pc, an injected disk-space query, and how to_json merges into an existing object.
 */
#include "LauncherCommon/Base/DataUploadReportModel.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DataUploadFixture.h"
#include "LauncherCommon/Base/DeviceInfo.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/Version.h"

using launcher_common::ReportHeaderRecord;
using launcher_common::UploadContentRecord;
using nlohmann::json;

namespace {

const std::string kGetStringValue = "launcher_common::RegistryManager::getStringValue";

// Dividing by 1,048,576 drops the remainder: 3,221,225,472 bytes gives 3,072.
std::uint64_t Mib(std::uint64_t bytes)
{
    return bytes >> 20;
}

} // namespace

class DataUploadRecordTest : public DataUploadFixture {};

TEST_F(DataUploadRecordTest, GathersTheRegistryAreaSdkKeyAndConfiguration)
{
    // Set before prepareSources, so the area holds sub keys 1_1, 1_2, abc and 2_x when the record
    // is built.
    setAreaValue("DeviceID", "device-1-2", "1_2");
    setAreaValue("DeviceID", "device-abc", "abc");
    setAreaValue("Other", "no device id here", "2_x");
    prepareSources();

    const json record = ReportHeaderRecord();

    EXPECT_EQ(record["applicationId"], 900021);
    EXPECT_EQ(record["applicationName"], "zev");
    EXPECT_EQ(record["eventName"], "zev");
    EXPECT_EQ(record["eventId"], 100019);
    EXPECT_EQ(record["msgId"], "");
    EXPECT_EQ(record["eventTime"], "");

    const json& content = record["uploadContent"];
    EXPECT_EQ(content["zev_source"], "source-1");
    EXPECT_EQ(content["ua_pc"], json({{"zev", "abc_def"}}));
    EXPECT_EQ(content["register_cps"], json({{"zev", "test-cps"}}));
    EXPECT_EQ(content["channel"], json({{"zev", "1"}}));
    EXPECT_EQ(content["sub_channel"], json({{"zev", "1"}}));
    // Sub keys by prefix: the registry enumerates 1_1 before 1_2, so the later one's id stays; a
    // name without "_" gives the empty prefix; a sub key without "DeviceID" gives empty text.
    EXPECT_EQ(content["v2_launcher_device_id"], json({{"1", "device-1-2"}, {"", "device-abc"}, {"2", ""}}));
    // Wine's volume device answers a bus type without a code.
    EXPECT_EQ(content["media_type"], json({{"zev", 0}}));
    EXPECT_EQ(content["userInfo"], json({{"aid", ""}}));

    const json& device = content["deviceInfo"];
    EXPECT_EQ(device["platform"], "pc");
    EXPECT_EQ(device["env"], "production");
    EXPECT_EQ(device["bundle_id"], "com." + company() + ".ZEV");
    EXPECT_EQ(device["dpi"], "1.000000");
    EXPECT_EQ(device["osv"], launcher_common::GetSystemVersion().toString());
    EXPECT_EQ(device["cpu"], GetCpuName());
    EXPECT_EQ(device["gpu"], "VideoController1");
    EXPECT_EQ(device["game_device_id"], "sdk-device");
    EXPECT_EQ(device["device_id"], "sdk-device");
    // Each device-id prefix found in the area maps to the same SDK device id.
    EXPECT_EQ(device["v2_game_device_id"], json({{"1", "sdk-device"}, {"", "sdk-device"}, {"2", "sdk-device"}}));

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Total memory must match the Windows figure exactly; free memory changes between calls, so it
    // is only bounded.
    EXPECT_EQ(device["total_memory"], Mib(memory.ullTotalPhys));
    EXPECT_GT(device["remain_memory"].get<std::uint64_t>(), 0u);
    EXPECT_LE(device["remain_memory"].get<std::uint64_t>(), device["total_memory"].get<std::uint64_t>());

    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
    EXPECT_EQ(device["disk_space"], json({{"zev", Mib(total.QuadPart)}}));
    EXPECT_LE(device["remain_space"]["zev"].get<std::uint64_t>(), Mib(total.QuadPart));

    EXPECT_EQ(content["versionInfo"], json({{"client_version", GetModuleVersion().toString()},
                                            {"appid", "launcher-test-id"},
                                            {"log_version", "1.0.0"}}));
    EXPECT_EQ(content["logInfo"],
              json({{"log_time", ""},
                    {"session_id", launcher_common::TelemetryManager::instance().launchTraceId()},
                    {"action_name", ""}}));

    // The sub key without "DeviceID" is the one read that failed.
    EXPECT_EQ(messagesFrom(kGetStringValue), std::vector<std::string>{"Failed to read registry value:DeviceID, error:2"});
}

TEST_F(DataUploadRecordTest, RemainSpaceIsAllTheVolumeHasFreeAndDiskSpaceItsSize)
{
    // Three different figures, as a volume with a quota on Windows answers; Wine answers the same
    // for the caller's and the volume's free bytes.
    setAreaValue("InstallPath", "D:\\games\\zev");
    std::vector<std::wstring> roots;
    const json device = launcher_common::DeviceInfoRecordForTesting(
        [&roots](LPCWSTR root, PULARGE_INTEGER availableToCaller, PULARGE_INTEGER total, PULARGE_INTEGER totalFree) {
            roots.push_back(root);
            availableToCaller->QuadPart = 3ull << 30;
            total->QuadPart = 500ull << 30;
            // Free space is 7 GiB plus 1 MiB less one byte, so the shift gives 7 × 1,024 = 7,168
            // with the partial MiB dropped; the 3 GiB for the caller is not used, and 500 GiB
            // gives 512,000.
            totalFree->QuadPart = (7ull << 30) + (1ull << 20) - 1;
            return TRUE;
        });
    EXPECT_EQ(roots, std::vector<std::wstring>{L"D:\\"});
    EXPECT_EQ(device["remain_space"], json({{"zev", 7u << 10}}));
    EXPECT_EQ(device["disk_space"], json({{"zev", 500u << 10}}));
}

TEST_F(DataUploadRecordTest, NumbersHaveTheirJsonTypes)
{
    const json record = ReportHeaderRecord();
    const json& content = record["uploadContent"];
    const json& device = content["deviceInfo"];
    // nlohmann::json keeps signed and unsigned integers apart, so these fields must be stored
    // signed while the sizes below must be stored unsigned.
    for (const json* signedNumber : {&record["applicationId"], &record["eventId"], &device["sci_x"], &device["sci_y"],
                                     &device["scn"], &content["media_type"]["zev"]}) {
        EXPECT_TRUE(signedNumber->is_number_integer() && !signedNumber->is_number_unsigned()) << *signedNumber;
    }
    for (const json* unsignedNumber : {&device["remain_memory"], &device["total_memory"], &device["disk_space"]["zev"],
                                       &device["remain_space"]["zev"]}) {
        EXPECT_TRUE(unsignedNumber->is_number_unsigned()) << *unsignedNumber;
    }
    EXPECT_EQ(device["sci_x"], 1920);
    EXPECT_EQ(device["sci_y"], 1080);
    EXPECT_EQ(device["scn"], 1);
}

TEST_F(DataUploadRecordTest, UnreadableSourcesGiveEmptyTextZeroAndNull)
{
    // No registry values, no sub keys, no SDK key.
    const json record = ReportHeaderRecord();
    const json& content = record["uploadContent"];
    const json& device = content["deviceInfo"];
    EXPECT_EQ(content["zev_source"], "");
    EXPECT_EQ(content["ua_pc"], json({{"zev", ""}}));
    // With no sub keys the field is null rather than an empty object.
    EXPECT_TRUE(content["v2_launcher_device_id"].is_null());
    EXPECT_TRUE(content["v2_already_game"].is_null());
    EXPECT_TRUE(content["game_version"].is_null());
    EXPECT_TRUE(device["v2_game_device_id"].is_null());
    EXPECT_EQ(device["disk_space"], json({{"zev", 0}}));
    EXPECT_EQ(device["remain_space"], json({{"zev", 0}}));
    EXPECT_EQ(device["game_device_id"], "");
    EXPECT_EQ(device["device_id"], "");
    for (const char* empty : {"running_game", "now_game", "downloading_game", "event_time_ms"}) {
        EXPECT_EQ(content[empty], "") << empty;
    }
    for (const char* empty : {"ip", "system_info", "device_model", "device_name", "lang", "ost", "osb", "device_fp"}) {
        EXPECT_EQ(device[empty], "") << empty;
    }
    // Each value of the area that is missing is named once by the registry manager.
    EXPECT_EQ(messagesFrom(kGetStringValue),
              (std::vector<std::string>{"Failed to read registry value:InstallPath, error:2",
                                        "Failed to read registry value:Source, error:2",
                                        "Failed to read registry value:uapc_md5, error:2"}));
}

TEST_F(DataUploadRecordTest, OnlyTheRegionCnCarriesTheUaPcEntry)
{
    struct Case {
        const char* region;
        // The md5 field is the registry value "uapc_md5"; none means missing.
        std::optional<std::string> uapc; // the registry value "uapc"; none: missing
        std::optional<std::string> md5;
        // Null also covers a missing key, because operator[] on the non-const temporary adds a
        // null member.
        json uaPc;
    } cases[] = {
        {"cn", "abc", "def", {{"zev", "abc_def"}}},
        {"CN", "abc", "def", nullptr},
        {"cn ", "abc", "def", nullptr},
        {"os", "abc", "def", nullptr},
        {"cn", std::nullopt, std::nullopt, {{"zev", ""}}},
        {"cn", std::nullopt, "def", {{"zev", "_def"}}},
        {"cn", "abc", std::nullopt, {{"zev", "abc_"}}},
        {"cn", "abc_", "def", {{"zev", "abc_def"}}}, // the configuration drops one trailing "_"
    };
    for (const Case& c : cases) {
        // Values are deleted when a case has none, so each case sees only its own values whatever
        // earlier iterations left.
        c.uapc ? setAreaValue("uapc", *c.uapc) : deleteAreaValue("uapc");
        c.md5 ? setAreaValue("uapc_md5", *c.md5) : deleteAreaValue("uapc_md5");
        json configuration = config();
        configuration["App"]["Region"] = c.region;
        // The region match is exact and case-sensitive: "CN" and "cn " give no entry.
        publish(configuration);
        EXPECT_EQ(json(UploadContentRecord())["ua_pc"], c.uaPc) << "'" << c.region << "'";
    }
}

TEST_F(DataUploadRecordTest, SerialisingKeepsOtherKeysAndOverwritesItsOwn)
{
    const launcher_common::LogInfoRecord logInfo;
    json target = {{"c_body", {1, 2}}, {"log_time", "old"}, {"session_id", 5}};
    // to_json overwrites log_time and session_id, adds action_name and leaves c_body as it was.
    to_json(target, logInfo);
    EXPECT_EQ(target, json({{"c_body", {1, 2}},
                            {"log_time", ""},
                            {"session_id", launcher_common::TelemetryManager::instance().launchTraceId()},
                            {"action_name", ""}}));
}
