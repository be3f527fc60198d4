#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "LauncherCommon/Common/LogHandler.h"

namespace test_support {

struct LogRecord {
    std::string fileName;
    int line = 0;
    std::string function;
    std::string message;
    int level = 0;
};

// How a record reads in a failed assertion.
inline void PrintTo(const LogRecord& record, std::ostream* out)
{
    *out << "(" << record.fileName << ":" << record.line << ")[" << record.function << "] level " << record.level
         << ": " << record.message;
}

// Collects every record the logging facade hands to an installed handler. Records may come from
// several threads; read the list once they have stopped.
class RecordingLogHandler : public LogHandler {
public:
    explicit RecordingLogHandler(std::shared_ptr<std::vector<LogRecord>> records) : records_(std::move(records)) {}

    void write(const std::string& fileName, int line, const std::string& function, const std::string& message,
               int level) override
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        records_->push_back({fileName, line, function, message, level});
    }
    void flush() override {}
    void shutdown() override {}

    // A copy of the records so far, safe to take while other threads log.
    std::vector<LogRecord> snapshot() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return *records_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<std::vector<LogRecord>> records_;
};

// Records every log record of the process at every level from now on, into a fresh list; a
// later call starts another list.
std::shared_ptr<std::vector<LogRecord>> RecordLogs();

// Waits until the latest RecordLogs list holds a record with this message, polling copies taken
// under the recorder's lock, for at most timeoutMs; gives whether it came.
bool WaitForLogMessage(const std::string& message, unsigned long timeoutMs);

// The records as "<level> <function>: <message>" lines, for comparing whole sequences.
std::vector<std::string> RecordLines(const std::vector<LogRecord>& records);

} // namespace test_support
