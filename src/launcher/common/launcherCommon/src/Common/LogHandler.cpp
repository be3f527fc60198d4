#include "LauncherCommon/Common/LogHandler.h"

#include <atomic>
#include <utility>

namespace {

// Records may still be issued by destructors that run after the holder's own; once the holder
// is gone they must not reach the handler it deleted.
constinit std::atomic<bool> gHolderDestroyed{false};

} // namespace

LogHandlerHolder& LogHandlerHolder::instance()
{
    static LogHandlerHolder holder;
    return holder;
}

void LogHandlerHolder::install(std::unique_ptr<LogHandler> handler)
{
    if (installed_) {
        return; // the unique_ptr deletes the newcomer
    }
    installed_ = true;
    handler_ = std::move(handler);
}

void LogHandlerHolder::write(const std::string& fileName, int line, const std::string& function,
                             const std::string& message, int level)
{
    if (!gHolderDestroyed.load() && installed_ && handler_) {
        handler_->write(fileName, line, function, message, level);
    }
}

void LogHandlerHolder::shutdown()
{
    if (installed_ && handler_) {
        handler_->flush();
        handler_->shutdown();
    }
}

LogHandlerHolder::~LogHandlerHolder()
{
    gHolderDestroyed.store(true);
    handler_.reset();
}
