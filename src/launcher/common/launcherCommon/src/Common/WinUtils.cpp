#include "LauncherCommon/Common/WinUtils.h"

#include <objbase.h>

#include <ios>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common::WinUtils {

WinMutex::~WinMutex()
{
    release();
    close();
}

bool WinMutex::create(const std::string& baseName)
{
    HANDLE handle = CreateMutexW(nullptr, FALSE, Utf8ToWide(baseName + "-mtx").c_str());
    if (!UniqueHandle::IsValid(handle)) {
        LOG_ERROR << "Failed to create mutex:" << GetLastError();
        return false;
    }
    if (acquired_) {
        // Closing an owned mutex's handle would leave it owned, and blocking every other holder,
        // until this thread ends.
        release();
    }
    handle_.reset(handle);
    return true;
}

bool WinMutex::acquire(bool tryOnly)
{
    if (!handle_.valid()) {
        LOG_ERROR << "Invalid mutex handle";
        return false;
    }
    const DWORD result = WaitForSingleObject(handle_.get(), tryOnly ? 0 : INFINITE);
    if (result == WAIT_OBJECT_0) {
        acquired_ = true;
    } else if (result == WAIT_ABANDONED) {
        // The wait hands over a mutex whose owner ended without releasing it: what it guarded may
        // be half-written, so it does not count as acquired. Ownership goes back at once, or the
        // mutex would stay held by a thread that never releases it and lock every other holder out.
        LOG_WARN << "Mutex was abandoned by its owner";
        ReleaseMutex(handle_.get());
    }
    return acquired_;
}

void WinMutex::release()
{
    if (!handle_.valid()) {
        LOG_WARN << "Invalid mutex handle";
        return;
    }
    if (!acquired_) {
        LOG_INFO << "Mutex was not acquired";
        return;
    }
    if (ReleaseMutex(handle_.get())) {
        acquired_ = false;
    } else {
        LOG_ERROR << "Failed to release the mutex";
    }
}

void WinMutex::close()
{
    if (!handle_.valid()) {
        LOG_WARN << "Invalid mutex handle";
        return;
    }
    handle_.reset();
}

WinMutexLock::WinMutexLock(WinMutex& mutex, bool tryOnly) : mutex_(mutex)
{
    mutex_.acquire(tryOnly);
}

WinMutexLock::~WinMutexLock()
{
    mutex_.release();
}

WinEvent::~WinEvent()
{
    close();
}

bool WinEvent::create(const std::string& baseName, bool manualReset, bool initialState)
{
    HANDLE handle = CreateEventW(nullptr, manualReset, initialState, Utf8ToWide(baseName + "-evt").c_str());
    if (!UniqueHandle::IsValid(handle)) {
        LOG_ERROR << "Failed to create event:" << GetLastError();
        return false;
    }
    handle_.reset(handle);
    return true;
}

bool WinEvent::open(const std::string& baseName)
{
    HANDLE handle = OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(baseName + "-evt").c_str());
    if (!UniqueHandle::IsValid(handle)) {
        LOG_ERROR << "Failed to open event:" << GetLastError();
        return false;
    }
    handle_.reset(handle);
    return true;
}

bool WinEvent::set()
{
    if (!handle_.valid()) {
        LOG_ERROR << "Invalid event handle";
        return false;
    }
    if (!SetEvent(handle_.get())) {
        LOG_ERROR << "Failed to set event:" << GetLastError();
        return false;
    }
    return true;
}

bool WinEvent::reset()
{
    if (!handle_.valid()) {
        LOG_ERROR << "Invalid event handle";
        return false;
    }
    if (!ResetEvent(handle_.get())) {
        LOG_ERROR << "Failed to reset event:" << GetLastError();
        return false;
    }
    return true;
}

void WinEvent::close()
{
    if (!handle_.valid()) {
        LOG_WARN << "Invalid event handle";
        return;
    }
    handle_.reset();
}

COMGuard::COMGuard()
{
    // S_FALSE (already initialised on this thread) counts too: it must be balanced as well.
    const HRESULT result = CoInitialize(nullptr);
    if (SUCCEEDED(result)) {
        initialized_ = true;
    } else {
        LOG_WARN << "Failed to initialize COM. Err code = 0x" << std::hex << static_cast<unsigned long>(result);
    }
}

COMGuard::~COMGuard()
{
    if (initialized_) {
        CoUninitialize();
    }
}

} // namespace launcher_common::WinUtils
