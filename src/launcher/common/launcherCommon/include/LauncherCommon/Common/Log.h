#pragma once

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "LauncherCommon/Common/FunctionName.h"

class LogHandler;

// Log levels: the same numbers as spdlog's.
struct LogLevel {
    static constexpr int Trace = 0;
    static constexpr int Debug = 1;
    static constexpr int Info = 2;
    static constexpr int Warn = 3;
    static constexpr int Error = 4;
    static constexpr int Critical = 5;
};

// One log statement: filled by stream insertion, written when destroyed. Keeps the thread's
// last-error code, so a statement between a failed call and GetLastError changes nothing.
class LogMessage {
public:
    LogMessage(const char* file, int line, const char* function, int level);
    LogMessage(std::string_view file, int line, std::string_view function, int level);
    explicit LogMessage(int level);
    LogMessage();
    ~LogMessage();

    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    // Lets a temporary take the free operators below as its first insertion.
    LogMessage& self() { return *this; }

    // Wide text, also in a writable buffer, goes to the converting operators below instead.
    template <typename T>
        requires(!std::is_convertible_v<const T&, const wchar_t*>)
    LogMessage& operator<<(const T& value)
    {
        text_ << value;
        return *this;
    }
    LogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        text_ << manipulator;
        return *this;
    }
    LogMessage& operator<<(std::ios_base& (*manipulator)(std::ios_base&))
    {
        text_ << manipulator;
        return *this;
    }

    std::string text() const { return text_.str(); }

    // The message part of the record: "(" file-name ":" line ")" "[" function "]" text, each
    // group only when its name is not empty.
    std::string messagePart() const;

private:
    std::string composeMessage(const std::string& fileName, const std::string& text) const;

    std::ostringstream text_;
    int level_;
    std::string file_;
    std::string function_;
    int line_;
    unsigned long lastError_;
};

LogMessage& operator<<(LogMessage& message, const std::wstring& text);
LogMessage& operator<<(LogMessage& message, const wchar_t* text);

// The file-name component of a source path given in the ANSI code page, in UTF-8.
std::string SourceFileName(const std::string& path);

class LogSettings {
public:
    // Stores the threshold, then installs the handler when one is given, else starts the file log.
    static void init(const std::wstring& logDir, int threshold, std::unique_ptr<LogHandler> handler);
    static void setLevel(int threshold);
    static void shutdown();

    // Inline, with the threshold itself: a record below it costs one load and one comparison at
    // the call site, not a call.
    static int threshold() { return threshold_.load(std::memory_order_relaxed); }
    static bool isEnabled(int level) { return level >= threshold(); }

private:
    // Zero (trace) from process start until init stores the run's threshold.
    static constinit inline std::atomic<int> threshold_{LogLevel::Trace};
};

struct LogMessageVoidify {
    void operator&(LogMessage&) {}
};

// The level test comes first, so a record below the threshold costs only the comparison.
#define LAUNCHER_LOG(level)                                                                        \
    !::LogSettings::isEnabled(level)                                                               \
        ? (void)0                                                                                  \
        : ::LogMessageVoidify() &                                                                  \
              ::LogMessage(std::string_view(__FILE__), __LINE__, LAUNCHER_THIS_FUNCTION, level).self()

#define LOG_TRACE LAUNCHER_LOG(::LogLevel::Trace)
#define LOG_DEBUG LAUNCHER_LOG(::LogLevel::Debug)
#define LOG_INFO LAUNCHER_LOG(::LogLevel::Info)
#define LOG_WARN LAUNCHER_LOG(::LogLevel::Warn)
#define LOG_ERROR LAUNCHER_LOG(::LogLevel::Error)
#define LOG_CRITICAL LAUNCHER_LOG(::LogLevel::Critical)
