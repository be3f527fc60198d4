/*
 * Installs one ForwardingHandler as the facade's handler on first use, then swaps the
 * RecordingLogHandler behind it on each RecordLogs call. The returned list is shared with that
 * handler, so records keep arriving in it until the next RecordLogs call replaces the target.
 */
#include "RecordingLogHandler.h"

#include <windows.h>

#include "LauncherCommon/Common/Log.h"

namespace test_support {

namespace {

// The facade keeps its first handler for the life of the process; this one forwards to
// whichever record list the latest RecordLogs call handed out.
class ForwardingHandler : public LogHandler {
public:
    void write(const std::string& fileName, int line, const std::string& function, const std::string& message,
               int level) override
    {
        // Before the first RecordLogs call there is no target, and records are dropped.
        if (target) {
            target->write(fileName, line, function, message, level);
        }
    }
    void flush() override {}
    void shutdown() override {}

    std::unique_ptr<RecordingLogHandler> target;
};

ForwardingHandler& Forwarder()
{
    static ForwardingHandler* const forwarder = [] {
        auto handler = std::make_unique<ForwardingHandler>();
        ForwardingHandler* raw = handler.get();
        // The facade takes ownership; the raw pointer stays usable because the facade keeps its
        // first handler for the life of the process.
        LogSettings::init(L"", LogLevel::Trace, std::move(handler));
        return raw;
    }();
    return *forwarder;
}

} // namespace

std::shared_ptr<std::vector<LogRecord>> RecordLogs()
{
    auto records = std::make_shared<std::vector<LogRecord>>();
    Forwarder().target = std::make_unique<RecordingLogHandler>(records);
    return records;
}

bool WaitForLogMessage(const std::string& message, unsigned long timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    // A do-while, so the list is checked once even with timeoutMs 0; the 10 ms pause also follows
    // the last check.
    do {
        const RecordingLogHandler* recorder = Forwarder().target.get();
        for (const LogRecord& record : recorder ? recorder->snapshot() : std::vector<LogRecord>{}) {
            if (record.message == message) {
                return true;
            }
        }
        Sleep(10);
    } while (GetTickCount64() < end);
    return false;
}

std::vector<std::string> RecordLines(const std::vector<LogRecord>& records)
{
    std::vector<std::string> lines;
    for (const LogRecord& record : records) {
        lines.push_back(std::to_string(record.level) + " " + record.function + ": " + record.message);
    }
    return lines;
}

} // namespace test_support
