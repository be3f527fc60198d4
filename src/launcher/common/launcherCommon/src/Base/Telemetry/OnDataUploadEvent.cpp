/*
 * Forwards an event and its payload to the data-upload report, and optionally also to the leveled
 * event log.
 */
#include "LauncherCommon/Base/DataUploadReport.h"
#include "LauncherCommon/Base/LogEventReporter.h"
#include "LauncherCommon/Common/Json.h"

void OnDataUploadEvent(const std::string& eventName, const nlohmann::json& payload, bool alsoLog,
                       std::int32_t errorCode, std::int32_t level, const std::string& module)
{
    launcher_common::DataUploadReport::instance().report(eventName, payload);
    // Without alsoLog the event is only uploaded, and errorCode, level and module go unused.
    if (!alsoLog) {
        return;
    }
    const std::string message = launcher_common::Json::Safe(payload).sdump();
    LogEventReporter::instance().reportByLevel(level, module, eventName, message, errorCode);
}
