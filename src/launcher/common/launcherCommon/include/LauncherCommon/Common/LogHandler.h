#pragma once

#include <memory>
#include <string>

// An external destination for log records. This program ships none; a host may install one.
class LogHandler {
public:
    virtual ~LogHandler() = default;
    // fileName is the source file's name in UTF-8, message the streamed text without prefix.
    virtual void write(const std::string& fileName, int line, const std::string& function,
                       const std::string& message, int level) = 0;
    virtual void flush() = 0;
    virtual void shutdown() = 0;
};

// Process-wide owner of the one installed handler.
class LogHandlerHolder {
public:
    static LogHandlerHolder& instance();

    // The first install wins; a later handler is deleted at once.
    void install(std::unique_ptr<LogHandler> handler);
    void write(const std::string& fileName, int line, const std::string& function,
               const std::string& message, int level);
    // flush, then shutdown; the handler stays installed.
    void shutdown();

    ~LogHandlerHolder();

private:
    LogHandlerHolder() = default;
    LogHandlerHolder(const LogHandlerHolder&) = delete;
    LogHandlerHolder& operator=(const LogHandlerHolder&) = delete;

    bool installed_ = false;
    std::unique_ptr<LogHandler> handler_;
};
