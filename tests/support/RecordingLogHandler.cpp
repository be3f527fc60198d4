#include "RecordingLogHandler.h"

#include "LauncherCommon/Common/Log.h"

namespace test_support {

std::shared_ptr<std::vector<LogRecord>> RecordLogs()
{
    auto records = std::make_shared<std::vector<LogRecord>>();
    LogSettings::init(L"", LogLevel::Trace, std::make_unique<RecordingLogHandler>(records));
    return records;
}

} // namespace test_support
