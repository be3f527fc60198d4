#pragma once

#include <windows.h>

#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

// The maker's device SDK key HKCU\SOFTWARE\VelgardSDK for one test. Its path is fixed, so tests
// that touch it take turns through a named mutex shared by every process of the Wine prefix. The
// constructor moves a key that already exists aside and starts the test without one; the
// destructor removes what the test wrote and puts the original back. A backup that a crashed run
// left behind is restored first.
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
    launcher_common::UniqueHandle turn_;
};

} // namespace test_support
