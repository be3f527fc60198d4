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
    // A peer that holds the lock longer than this is stuck: waiting on would stop this run's log.
    static constexpr unsigned long kStuckAfterMs = 5000;

    // The file must exist: its directory's final path names the lock.
    explicit LogFileLock(const std::wstring& path);
    LogFileLock(const LogFileLock&) = delete;
    LogFileLock& operator=(const LogFileLock&) = delete;

    // The lock's kernel object name for the file at path.
    static std::wstring nameFor(const std::wstring& path);

    // Takes the lock for a turn unless this process holds it already; a lock its holder abandoned
    // (the process ended) is obtained at once. True when this process holds it, or no lock could
    // be made and the file is written as by one process alone. False when a peer has held it past
    // kStuckAfterMs: the turn is then taken under a second lock that only the processes past the
    // stuck holder take, so that they write in turns among themselves and only the stuck holder
    // (and, as it lets go, the one that takes the lock after it, for that turn) is written past.
    // Until this process obtains the lock again, later turns only try it, without waiting.
    bool take();
    // Gives back what take() obtained: 0, or the system's error code when it refused (the lock
    // then counts as no longer held by this process all the same).
    unsigned long release();
    bool held() const { return file_.held; }

private:
    struct Mutex {
        launcher_common::UniqueHandle handle;
        bool held = false;
        // Its holder was waited out: until this process obtains it, it is only tried.
        bool waitedOut = false;
    };

    static bool take(Mutex& mutex);
    static unsigned long release(Mutex& mutex);

    Mutex file_;
    Mutex pastStuckHolder_;
};
