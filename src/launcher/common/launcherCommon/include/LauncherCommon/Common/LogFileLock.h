#pragma once

#include <cstdint>
#include <string>

#include "LauncherCommon/Common/SharedCount.h"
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
    // kStuckAfterMs: the turn is then taken under a second lock, which the processes past a stuck
    // holder hold for their turns and every holder of the first takes for a moment before it
    // writes. So those past the stuck holder write in turns among themselves, and a turn of theirs
    // that is under way ends before the next holder writes. Until the stuck holder lets go, later
    // turns only try the lock, without waiting; once another turn has obtained it, the next turn
    // waits for it as usual again (a holder stuck later costs another wait).
    //
    // Still written past: the stuck holder itself, should it write on in its turn; a process that
    // stops in a turn past the stuck holder, which the others wait out in turn; and, until a try
    // obtains the lock, a next holder that leaves the count of turns unmoved: a launcher built
    // before the count, or any when the count cannot be shared (the system gave no mapping for it).
    bool take();
    // Gives back what take() obtained: 0, or the system's error code when it refused (the lock
    // then counts as no longer held by this process all the same).
    unsigned long release();
    bool held() const { return file_.held; }

private:
    struct Mutex {
        launcher_common::UniqueHandle handle;
        // Turns that obtained it, in every process: while it stands still, its holder is the same.
        launcher_common::SharedCount turns;
        bool held = false;
        // Its holder was waited out when the count stood at turnsWhenWaitedOut.
        bool waitedOut = false;
        std::uint64_t turnsWhenWaitedOut = 0;

        // Whether it was waited out and nobody has obtained it since: it is then only tried.
        bool pastItsHolder() const { return waitedOut && turns.value() == turnsWhenWaitedOut; }
    };

    static Mutex named(const std::wstring& name);
    static bool take(Mutex& mutex);
    static unsigned long release(Mutex& mutex);

    Mutex file_;
    Mutex pastStuckHolder_;
};
