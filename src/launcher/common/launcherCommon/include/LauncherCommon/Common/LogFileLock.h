#pragma once

#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"

// The lock between the processes that log to one file: a named mutex keyed to the directory that
// holds the file, as the system resolves it (the final path of the opened directory), and to the
// file's name. Every local spelling of the same directory (case, "/" or "..", "\\?\", 8.3 names,
// a substituted drive) gives the same lock; a path through a network share is another file to
// the system and gets another lock. Windows mutexes belong to the thread that took them, so one
// writer thread takes and releases it.
class LogFileLock {
public:
    // A peer that holds the lock longer than this is stuck: writing without the lock then risks
    // one record, waiting on would stop this run's log.
    static constexpr unsigned long kStuckAfterMs = 5000;

    enum class Outcome {
        // This process holds the lock.
        Held,
        // No lock could be made: the file is written as by one process alone.
        Alone,
        // A peer held the lock for the whole wait: it is stuck. Until this process next obtains
        // the lock, later takes only try it, without waiting.
        WaitedOut,
        // Another process holds it, and this one no longer waits for it (see WaitedOut).
        Busy,
    };

    // The file must exist: its directory's final path names the lock.
    explicit LogFileLock(const std::wstring& path);
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // The lock's kernel object name for the file at path.
    static std::wstring nameFor(const std::wstring& path);

    // Takes the lock unless it is held already. A lock its holder abandoned (the process ended)
    // is obtained at once.
    Outcome take();
    // Gives the lock back: 0, or the system's error code when it refused (the lock then counts as
    // no longer held by this process all the same).
    unsigned long release();
    bool held() const { return held_; }

private:
    launcher_common::UniqueHandle mutex_;
    bool held_ = false;
    bool waitedOut_ = false;
};
