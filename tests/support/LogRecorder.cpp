/*
 * Records every log record into one process-wide list guarded by a mutex. start() installs the
 * recording handler on its first call and clears the list on every call. records() hands back a
 * copy taken under the lock.
 */
#include "LogRecorder.h"

#include <memory>
#include <mutex>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"

namespace test_support {
namespace {

std::mutex& RecordsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<LogRecord>& Records()
{
    static std::vector<LogRecord> records;
    return records;
}

class RecordingHandler : public LogHandler {
public:
    void write(const std::string& fileName, int line, const std::string& function, const std::string& message,
               int level) override
    {
        const std::lock_guard<std::mutex> guard(RecordsLock());
        Records().push_back({fileName, line, function, message, level});
    }
    void flush() override {}
    void shutdown() override {}
};

} // namespace

void LogRecorder::start()
{
    // The first handler installed stays for the life of the process.
    static const bool installed = [] {
        // Installed through a static's initializer, which C++ runs once even under concurrent
        // calls.
        LogSettings::init(L"", LogLevel::Trace, std::make_unique<RecordingHandler>());
        return true;
    }();
    (void)installed;
    const std::lock_guard<std::mutex> guard(RecordsLock());
    Records().clear();
}

std::vector<LogRecord> LogRecorder::records()
{
    const std::lock_guard<std::mutex> guard(RecordsLock());
    // A copy, so the caller can read it while other threads keep logging.
    return Records();
}

} // namespace test_support
