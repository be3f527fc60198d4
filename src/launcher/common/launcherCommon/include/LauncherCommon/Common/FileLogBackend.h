#pragma once

#include <atomic>
#include <string>

#include "LauncherCommon/Common/LogFileCalls.h"

// The rotating file launcher.log, written by an asynchronous spdlog logger with one worker.
class FileLogBackend {
public:
    static FileLogBackend& instance();

    // Opens the file log once; does nothing while it runs. When the file cannot be opened it
    // stays off, nothing is thrown, and a later call may try again. The file is written through
    // calls.
    void init(const std::wstring& logDir, int threshold, const LogFileCalls& calls = LogFileCalls());
    // One record; dropped while the file log is off or for a level outside 0 to 5.
    void log(const std::string& line, int level);
    // Writes the end banner, drains the queue and stops the worker.
    void shutdown();

    bool initialized() const { return initialized_; }

private:
    FileLogBackend() = default;
    FileLogBackend(const FileLogBackend&) = delete;
    FileLogBackend& operator=(const FileLogBackend&) = delete;

    std::atomic<bool> initialized_{false};
};
