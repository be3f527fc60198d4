#pragma once

#include <windows.h>

#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

// The turn at the maker's device SDK key HKCU\SOFTWARE\VelgardSDK. Its path is fixed, so tests that
// touch it take turns through a named mutex shared by every process of the Wine prefix; the mutex
// is recursive for the thread that holds it. Held alone, the turn gives a look at the key as it
// stands between tests.
class DeviceSdkTurn {
public:
    DeviceSdkTurn();
    ~DeviceSdkTurn();
    DeviceSdkTurn(const DeviceSdkTurn&) = delete;
    DeviceSdkTurn& operator=(const DeviceSdkTurn&) = delete;

private:
    launcher_common::UniqueHandle mutex_;
};

// The device SDK key for one test, in its turn. The constructor saves what stands at the key (the
// key, or that there is none) and starts the test without one; the destructor removes what the
// test wrote and puts back what was saved. Scopes nest on one thread, each with a save of its own,
// so a nested scope stands for a later test. The saves stay in the registry while their scopes are
// open: a process that ends inside a test (a crash, a kill, a test runner's time-out) leaves them
// with the test's id at the key, and the next process's first scope puts back what stood there
// before that process's first scope, so a test's id is never kept as if it were the user's.
class DeviceSdkKey {
public:
    DeviceSdkKey();
    ~DeviceSdkKey();
    DeviceSdkKey(const DeviceSdkKey&) = delete;
    DeviceSdkKey& operator=(const DeviceSdkKey&) = delete;

    // Sets VELGARDSDK_DEVICE_ID (REG_SZ, terminated), creating the key.
    LSTATUS setDeviceId(const std::wstring& id) const;
    // Sets VELGARDSDK_DEVICE_ID to raw data of any type.
    LSTATUS setDeviceIdData(DWORD type, const void* data, DWORD size) const;

private:
    DeviceSdkTurn turn_;
    // This scope's save, below HKEY_CURRENT_USER.
    std::wstring save_;
};

} // namespace test_support
