#include "DeviceSdkKey.h"

#include <gtest/gtest.h>

#include "LauncherCommon/Common/UniqueRegKey.h"
#include "RegistryTestKey.h"

namespace test_support {
namespace {

constexpr wchar_t kSdkKey[] = L"SOFTWARE\\VelgardSDK";
constexpr wchar_t kBackupKey[] = L"Software\\launcher-test-VelgardSDK-backup";
constexpr wchar_t kTurnMutex[] = L"launcher-test-VelgardSDK-turn";

// Replaces `to` with a copy of `from` with everything below it.
void CopyKey(const wchar_t* from, const wchar_t* to)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, to);
    HKEY source = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, from, 0, KEY_READ, &source), ERROR_SUCCESS);
    const launcher_common::UniqueRegKey sourceKey(source);
    HKEY target = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr),
              ERROR_SUCCESS);
    const launcher_common::UniqueRegKey targetKey(target);
    ASSERT_EQ(RegCopyTreeW(sourceKey.get(), nullptr, targetKey.get()), ERROR_SUCCESS);
}

// Puts a backup back in place of the SDK key and drops the backup.
void RestoreBackup()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kSdkKey);
    if (KeyExists(kBackupKey)) {
        CopyKey(kBackupKey, kSdkKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kBackupKey);
    }
}

} // namespace

DeviceSdkKey::DeviceSdkKey() : turn_(CreateMutexW(nullptr, FALSE, kTurnMutex))
{
    EXPECT_TRUE(turn_.valid()) << "CreateMutexW: " << GetLastError();
    // An abandoned mutex (a crashed test) is ours as well.
    const DWORD wait = WaitForSingleObject(turn_.get(), 120000);
    EXPECT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) << "wait: " << wait;
    if (KeyExists(kBackupKey)) {
        RestoreBackup();
    }
    if (KeyExists(kSdkKey)) {
        CopyKey(kSdkKey, kBackupKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kSdkKey);
    }
}

DeviceSdkKey::~DeviceSdkKey()
{
    RestoreBackup();
    ReleaseMutex(turn_.get());
}

LSTATUS DeviceSdkKey::setDeviceId(const std::wstring& id) const
{
    return setDeviceIdData(REG_SZ, id.c_str(), static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t)));
}

LSTATUS DeviceSdkKey::setDeviceIdData(DWORD type, const void* data, DWORD size) const
{
    HKEY created = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, kSdkKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const launcher_common::UniqueRegKey key(created);
    return RegSetValueExW(key.get(), L"VELGARDSDK_DEVICE_ID", 0, type, static_cast<const BYTE*>(data), size);
}

} // namespace test_support
