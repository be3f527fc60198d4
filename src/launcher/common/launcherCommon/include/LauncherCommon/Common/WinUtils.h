#pragma once

#include <windows.h>

#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace launcher_common::WinUtils {

// A named mutex ("-mtx" is appended to the base name), the lock between processes. Windows
// mutexes belong to the thread that acquired them: acquire and release on one thread, and use
// one object from one thread at a time.
class WinMutex {
public:
    WinMutex() = default;
    // Releases what is acquired, then closes.
    ~WinMutex();
    WinMutex(const WinMutex&) = delete;
    WinMutex& operator=(const WinMutex&) = delete;

    // Creates the mutex, not owned, or opens it when it exists already; a mutex held before is
    // released, if acquired, and closed.
    bool create(const std::string& baseName);
    // Waits for ownership: not at all when tryOnly, else without limit. Gives whether the mutex is
    // acquired afterwards; a mutex its owner abandoned counts as not acquired.
    bool acquire(bool tryOnly);
    void release();
    void close();

    bool isAcquired() const { return acquired_; }
    HANDLE handle() const { return handle_.get(); }

private:
    UniqueHandle handle_;
    bool acquired_ = false;
};

// Holds a WinMutex for its scope; whether it got it, WinMutex::isAcquired tells.
class WinMutexLock {
public:
    WinMutexLock(WinMutex& mutex, bool tryOnly);
    ~WinMutexLock();
    WinMutexLock(const WinMutexLock&) = delete;
    WinMutexLock& operator=(const WinMutexLock&) = delete;

private:
    WinMutex& mutex_;
};

// A named event ("-evt" is appended to the base name).
class WinEvent {
public:
    WinEvent() = default;
    ~WinEvent();
    WinEvent(const WinEvent&) = delete;
    WinEvent& operator=(const WinEvent&) = delete;

    // Creates the event, or opens it with its own reset mode when it exists already; a handle
    // held before is closed.
    bool create(const std::string& baseName, bool manualReset, bool initialState);
    // Opens an existing event, with the right to set and reset it only (not to wait on it).
    bool open(const std::string& baseName);
    bool set();
    bool reset();
    void close();

    HANDLE handle() const { return handle_.get(); }

private:
    UniqueHandle handle_;
};

// COM on the calling thread, single-threaded apartment, for the guard's lifetime; uninitialises
// only what its own initialisation counted. Construct and destroy on the same thread.
class COMGuard {
public:
    COMGuard();
    ~COMGuard();
    COMGuard(const COMGuard&) = delete;
    COMGuard& operator=(const COMGuard&) = delete;

    bool isInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
};

} // namespace launcher_common::WinUtils
