/*
 * Sets the level threshold and picks where records go. A given handler is installed in the holder
 * and the file backend is not initialised; without one, the file backend starts in logDir.
 */
#include "LauncherCommon/Common/FileLogBackend.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"

void LogSettings::init(const std::wstring& logDir, int threshold, std::unique_ptr<LogHandler> handler)
{
    threshold_.store(threshold, std::memory_order_relaxed);
    if (handler) {
        LogHandlerHolder::instance().install(std::move(handler));
    } else {
        FileLogBackend::instance().init(logDir, threshold);
    }
}

void LogSettings::setLevel(int threshold)
{
    threshold_.store(threshold, std::memory_order_relaxed);
}

void LogSettings::shutdown()
{
    LogHandlerHolder::instance().shutdown();
    FileLogBackend::instance().shutdown();
}
