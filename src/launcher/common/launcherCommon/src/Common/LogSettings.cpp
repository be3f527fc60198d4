#include <atomic>

#include "LauncherCommon/Common/FileLogBackend.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"

namespace {

// Zero (trace) from process start until init stores the run's threshold.
constinit std::atomic<int> gThreshold{LogLevel::Trace};

} // namespace

void LogSettings::init(const std::wstring& logDir, int threshold, std::unique_ptr<LogHandler> handler)
{
    gThreshold.store(threshold, std::memory_order_relaxed);
    if (handler) {
        LogHandlerHolder::instance().install(std::move(handler));
    } else {
        FileLogBackend::instance().init(logDir, threshold);
    }
}

void LogSettings::setLevel(int threshold)
{
    gThreshold.store(threshold, std::memory_order_relaxed);
}

void LogSettings::shutdown()
{
    LogHandlerHolder::instance().shutdown();
    FileLogBackend::instance().shutdown();
}

int LogSettings::threshold()
{
    return gThreshold.load(std::memory_order_relaxed);
}
