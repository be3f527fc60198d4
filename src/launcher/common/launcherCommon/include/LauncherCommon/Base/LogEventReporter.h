#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// One log event as the Kibana service of telemetry.dll receives it. Built afresh for every event:
// construction reads the local time, the running executable's version, the published
// configuration and the device id anew; the first five fields are the event's own.
struct LogEventRecord {
    LogEventRecord();

    std::string log_level;
    std::string module;
    std::string event_name;
    std::string message;
    std::int32_t error_code = 0;
    std::string log_time;
    std::string client_version;
    std::string launcher_id;
    std::string cps;
    std::string channel;
    std::string sub_channel;
    std::string device_id;
    std::string device_fp;
};

// An object of the 13 fields under their own names: error_code a JSON integer, the rest strings.
void to_json(nlohmann::json& target, const LogEventRecord& record);

// Sends single log events through the telemetry bridge's Kibana service, identified by the
// configuration's H5Log Url. Holds no other state; destroyed at exit before the bridge, and
// stops no service then.
class LogEventReporter {
public:
    // The process-wide instance; the first call takes the H5Log Url of the published configuration.
    static LogEventReporter& instance();

    LogEventReporter(const LogEventReporter&) = delete;
    LogEventReporter& operator=(const LogEventReporter&) = delete;

    void startService();
    void stopService();

    // One event with the given level word; a no-op when the bridge has no initialised library.
    void report(const std::string& level, const std::string& module, const std::string& eventName,
                const std::string& message, std::int32_t errorCode);
    // The same with a log level number: 0 "trace" to 4 "error", 5 "fatal", anything else "info".
    void reportByLevel(std::int32_t level, const std::string& module, const std::string& eventName,
                       const std::string& message, std::int32_t errorCode);

    void trace(const std::string& module, const std::string& eventName, const std::string& message,
               std::int32_t errorCode);
    void debug(const std::string& module, const std::string& eventName, const std::string& message,
               std::int32_t errorCode);
    void info(const std::string& module, const std::string& eventName, const std::string& message,
              std::int32_t errorCode);
    void warn(const std::string& module, const std::string& eventName, const std::string& message,
              std::int32_t errorCode);
    void error(const std::string& module, const std::string& eventName, const std::string& message,
               std::int32_t errorCode);
    void fatal(const std::string& module, const std::string& eventName, const std::string& message,
               std::int32_t errorCode);

private:
    LogEventReporter();

    std::string serviceId;
};

// An application event: always sent as a data-upload report (action name eventName, body
// payload); when alsoLog is set, then also as a log event whose message is the payload's compact
// text (empty when it cannot be dumped).
void OnDataUploadEvent(const std::string& eventName, const nlohmann::json& payload, bool alsoLog,
                       std::int32_t errorCode, std::int32_t level, const std::string& module);
