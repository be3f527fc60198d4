#pragma once

#include <string>
#include <vector>

namespace test_support {

struct LogRecord {
    std::string fileName;
    int line = 0;
    std::string function;
    std::string message;
    int level = 0;
};

// Captures every log record of the process at every level, from the first start() on. start()
// also forgets what was captured before, so each test sees only its own records.
class LogRecorder {
public:
    static void start();
    static std::vector<LogRecord> records();
};

} // namespace test_support
