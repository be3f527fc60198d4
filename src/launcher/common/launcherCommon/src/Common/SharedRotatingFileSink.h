#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include "LauncherCommon/Common/UniqueHandle.h"

// The lock between the processes that log to one file: a named mutex keyed to the file's path.
// Windows mutexes belong to the thread that took them, so one writer thread takes and releases
// it. Without the mutex (it could not be made) or past a stuck holder, the file is written
// unlocked, as one process alone would write it.
class LogFileLock {
public:
    explicit LogFileLock(const std::wstring& path);
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // Takes the lock unless it is held already.
    void take();
    void release();

private:
    launcher_common::UniqueHandle mutex_;
    bool held_ = false;
};

// spdlog's rotating file, shared with every process that logs to the same path. Launchers started
// together append to one file, and the run-time's append (seek to the end, then write) is not
// atomic between processes: without the lock, one process's records overwrite parts of another's.
// Each record is written and flushed while the lock is held, so the file log's per-record flush
// happens here. Taking the lock costs two round trips to the kernel, so it is kept across records
// that are already queued behind the one written, a bounded number of them, and released once
// the queue is empty.
class SharedRotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens the file as spdlog's rotating sink does (throwing spdlog_ex when it cannot).
    // morePending tells the writer thread whether records wait in its queue.
    SharedRotatingFileSink(const std::wstring& path, std::size_t maxSize, std::size_t maxFiles,
                           std::shared_ptr<LogFileLock> lock, std::function<bool()> morePending);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
    void set_pattern_(const std::string& pattern) override;
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    void releaseUnlessMorePending();

    spdlog::sinks::rotating_file_sink_st file_;
    std::shared_ptr<LogFileLock> lock_;
    std::function<bool()> morePending_;
    std::size_t recordsUnderLock_ = 0;
};
