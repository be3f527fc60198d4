#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The data-upload record: plain structs, one member per JSON key and named as the key. The default
// constructors gather every value (published configuration, registry area, device SDK key, device
// and system facts); a source that cannot be read leaves empty text, 0 or null. The records are
// built once per process, on the thread that first creates the data-upload report.

namespace launcher_common {

struct DeviceInfoRecord {
    DeviceInfoRecord();

    std::string ip;
    std::string platform;
    std::string system_info;
    std::string device_model;
    std::string device_name;
    std::string env;
    std::string lang;
    std::string bundle_id;
    std::string dpi;
    std::int32_t sci_x = 0;
    std::int32_t sci_y = 0;
    std::int32_t scn = 0;
    std::string ost;
    std::string osv;
    std::string osb;
    std::uint64_t remain_memory = 0;
    std::uint64_t total_memory = 0;
    nlohmann::json disk_space;
    nlohmann::json remain_space;
    std::string cpu;
    std::string gpu;
    std::string game_device_id;
    nlohmann::json v2_game_device_id;
    std::string device_id;
    std::string device_fp;
};

struct VersionInfoRecord {
    VersionInfoRecord();

    std::string client_version;
    std::string appid;
    std::string log_version;
};

struct UserInfoRecord {
    std::string aid;
};

struct LogInfoRecord {
    LogInfoRecord();

    std::string log_time;
    std::string session_id;
    std::string action_name;
};

struct UploadContentRecord {
    UploadContentRecord();

    std::string event_time_ms;
    std::string zev_source;
    nlohmann::json ua_pc;
    nlohmann::json register_cps;
    nlohmann::json channel;
    nlohmann::json sub_channel;
    std::string running_game;
    std::string now_game;
    nlohmann::json v2_already_game;
    nlohmann::json v2_launcher_device_id;
    nlohmann::json game_version;
    nlohmann::json media_type;
    std::string downloading_game;
    DeviceInfoRecord deviceInfo;
    VersionInfoRecord versionInfo;
    UserInfoRecord userInfo;
    LogInfoRecord logInfo;
};

struct ReportHeaderRecord {
    ReportHeaderRecord();

    std::int32_t applicationId = 0;
    std::string applicationName;
    std::string eventName;
    std::int32_t eventId = 0;
    std::string msgId;
    std::string eventTime;
    UploadContentRecord uploadContent;
};

// launcher_common::to_json of each record, found by nlohmann-json through argument-dependent
// lookup: every member goes into j under its own name, in the record's order (the JSON object
// keeps its keys sorted all the same); a null j becomes an object, and keys of j the record lacks
// stay.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(DeviceInfoRecord, ip, platform, system_info, device_model,
                                                  device_name, env, lang, bundle_id, dpi, sci_x, sci_y, scn, ost, osv,
                                                  osb, remain_memory, total_memory, disk_space, remain_space, cpu, gpu,
                                                  game_device_id, v2_game_device_id, device_id, device_fp)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(VersionInfoRecord, client_version, appid, log_version)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(UserInfoRecord, aid)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(LogInfoRecord, log_time, session_id, action_name)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(UploadContentRecord, event_time_ms, zev_source, ua_pc, register_cps,
                                                  channel, sub_channel, running_game, now_game, v2_already_game,
                                                  v2_launcher_device_id, game_version, media_type, downloading_game,
                                                  deviceInfo, versionInfo, userInfo, logInfo)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_ONLY_SERIALIZE(ReportHeaderRecord, applicationId, applicationName, eventName,
                                                  eventId, msgId, eventTime, uploadContent)

} // namespace launcher_common

// The device id of the maker's device SDK (HKCU\SOFTWARE\VelgardSDK, VELGARDSDK_DEVICE_ID) in
// UTF-8; empty text when the key or value cannot be read or the value is longer than 1022
// characters. Writes no log line.
std::string GetDeviceId();

// The current local time as "%Y-%m-%d %H:%M:%S"; empty text if the clock cannot be converted.
std::string FormatLocalTime();

// a + "_" + b, where an empty a (or an a of exactly "_") adds no second "_", and two empty parts
// give empty text: "abc","def" -> "abc_def"; "","def" -> "_def"; "abc","" -> "abc_"; "","" -> "".
std::string JoinWithUnderscore(const std::string& a, const std::string& b);

// The processor's marketing name as the registry stores it; empty text without a log line when
// it cannot be read.
std::string GetCpuName();

// The part of a registry sub-key name before its first "_"; empty text without one.
std::string GetSubKeyPrefix(const std::string& name);

// "DeviceID" of that sub key of the registry area; empty text when it cannot be read (the
// registry manager logs why).
std::string GetSubKeyDeviceId(const std::string& subKey);

// "InstallPath" at the root of the registry area; empty text when it cannot be read.
std::string GetInstallPath();
