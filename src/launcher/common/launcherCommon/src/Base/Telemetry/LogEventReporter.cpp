/*
 * Sends log events to a remote log service through the telemetry manager. LogEventReporter is a
 * singleton bound at construction to the service id taken from the H5Log URL in the configuration.
 * startService and stopService start and stop that service. Each report, whether from a level
 * helper or reportByLevel, builds a LogEventRecord and hands it over with that id. The record's
 * constructor fills in time, version, configuration values and device id, and to_json gives the
 * field names it is sent with.
 */
#include "LauncherCommon/Base/LogEventReporter.h"

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/DataUploadReportModel.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Version.h"

namespace {

// Critical becomes "fatal", and any value outside the six known levels falls back to "info".
const char* LevelWord(std::int32_t level)
{
    switch (level) {
    case LogLevel::Trace:
        return "trace";
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warn:
        return "warn";
    case LogLevel::Error:
        return "error";
    case LogLevel::Critical:
        return "fatal";
    default:
        return "info";
    }
}

} // namespace

// Context fields are captured when the record is built. device_id reads the registry each time,
// and device_fp is not set here.
LogEventRecord::LogEventRecord()
    : log_time(FormatLocalTime()),
      client_version(GetModuleVersion().toString()),
      launcher_id(launcher_common::AppConfigManager::getModel().App.LauncherId),
      cps(launcher_common::AppConfigManager::getModel().App.CPS),
      channel(launcher_common::AppConfigManager::getModel().App.Channel),
      sub_channel(launcher_common::AppConfigManager::getModel().App.SubChannel),
      device_id(GetDeviceId())
{
}

void to_json(nlohmann::json& target, const LogEventRecord& record)
{
    target = nlohmann::json{
        {"log_level", record.log_level},
        {"module", record.module},
        {"event_name", record.event_name},
        {"message", record.message},
        {"error_code", record.error_code},
        {"log_time", record.log_time},
        {"client_version", record.client_version},
        {"launcher_id", record.launcher_id},
        {"cps", record.cps},
        {"channel", record.channel},
        {"sub_channel", record.sub_channel},
        {"device_id", record.device_id},
        {"device_fp", record.device_fp},
    };
}

LogEventReporter& LogEventReporter::instance()
{
    static LogEventReporter reporter;
    return reporter;
}

// serviceId is read once, so later configuration changes do not move the existing reporter to
// another URL.
LogEventReporter::LogEventReporter() : serviceId(launcher_common::AppConfigManager::getModel().H5Log.Url)
{
    // The bridge is finished before the reporter, so at exit the reporter goes first, while the
    // library is still loaded.
    launcher_common::TelemetryManager::instance();
}

void LogEventReporter::startService()
{
    launcher_common::TelemetryManager::instance().startKibanaService(serviceId);
}

void LogEventReporter::stopService()
{
    launcher_common::TelemetryManager::instance().stopKibanaService(serviceId);
}

// The caller's fields are copied onto a fresh record for every event, which is then passed to the
// telemetry manager with the fixed trailing arguments.
void LogEventReporter::report(const std::string& level, const std::string& module, const std::string& eventName,
                              const std::string& message, std::int32_t errorCode)
{
    LogEventRecord record;
    record.log_level = level;
    record.module = module;
    record.event_name = eventName;
    record.message = message;
    record.error_code = errorCode;
    launcher_common::TelemetryManager::instance().reportToKibana(serviceId, record, 0, true);
}

// Works like the named helpers, with the level word chosen by LevelWord; for example, Critical
// sends "fatal".
void LogEventReporter::reportByLevel(std::int32_t level, const std::string& module, const std::string& eventName,
                                     const std::string& message, std::int32_t errorCode)
{
    report(LevelWord(level), module, eventName, message, errorCode);
}

// The helpers below differ only in the fixed level word they pass to report.
void LogEventReporter::trace(const std::string& module, const std::string& eventName, const std::string& message,
                             std::int32_t errorCode)
{
    report("trace", module, eventName, message, errorCode);
}

void LogEventReporter::debug(const std::string& module, const std::string& eventName, const std::string& message,
                             std::int32_t errorCode)
{
    report("debug", module, eventName, message, errorCode);
}

void LogEventReporter::info(const std::string& module, const std::string& eventName, const std::string& message,
                            std::int32_t errorCode)
{
    report("info", module, eventName, message, errorCode);
}

void LogEventReporter::warn(const std::string& module, const std::string& eventName, const std::string& message,
                            std::int32_t errorCode)
{
    report("warn", module, eventName, message, errorCode);
}

void LogEventReporter::error(const std::string& module, const std::string& eventName, const std::string& message,
                             std::int32_t errorCode)
{
    report("error", module, eventName, message, errorCode);
}

void LogEventReporter::fatal(const std::string& module, const std::string& eventName, const std::string& message,
                             std::int32_t errorCode)
{
    report("fatal", module, eventName, message, errorCode);
}
