#include "DeviceSdkKey.h"

#include <gtest/gtest.h>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueRegKey.h"
#include "RegistryTestKey.h"

namespace test_support {
namespace {

constexpr wchar_t kSdkKey[] = L"SOFTWARE\\VelgardSDK";
// The saves of the open scopes, a sub key each named after its depth, "0" the outermost. A save
// holds a copy of the SDK key as its sub key "key", or none when there was no SDK key; only a save
// marked complete counts.
constexpr wchar_t kSavesKey[] = L"Software\\launcher-test-VelgardSDK-saves";
constexpr wchar_t kCompleteMark[] = L"complete";
constexpr wchar_t kTurnMutex[] = L"launcher-test-VelgardSDK-turn";

// Scopes open on this thread: the outermost one alone may meet the saves of a process that ended.
thread_local int t_openScopes = 0;

std::wstring SavePath(int depth)
{
    return std::wstring(kSavesKey) + L"\\" + std::to_wstring(depth);
}

std::wstring CopyPath(const std::wstring& save)
{
    return save + L"\\key";
}

// Replaces `to` with a copy of `from` with everything below it; false, failing the test, when
// the copy is not whole.
bool CopyKey(const std::wstring& from, const std::wstring& to)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, to.c_str());
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, from.c_str(), 0, KEY_READ, &opened);
    const launcher_common::UniqueRegKey source(status == ERROR_SUCCESS ? opened : nullptr);
    HKEY created = nullptr;
    if (status == ERROR_SUCCESS) {
        status = RegCreateKeyExW(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                                 nullptr);
    }
    const launcher_common::UniqueRegKey target(status == ERROR_SUCCESS ? created : nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegCopyTreeW(source.get(), nullptr, target.get());
    }
    EXPECT_EQ(status, ERROR_SUCCESS) << "copying " << WideToUtf8(from) << " to " << WideToUtf8(to);
    return status == ERROR_SUCCESS;
}

bool IsComplete(const std::wstring& save)
{
    return RegGetValueW(HKEY_CURRENT_USER, save.c_str(), kCompleteMark, RRF_RT_REG_DWORD, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
}

// Saves what stands at the SDK key, then removes the key. The save is marked complete once it holds
// everything, and the key goes only after that: a process that ends before leaves the key as it
// was.
void Save(const std::wstring& save)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, save.c_str());
    if (KeyExists(kSdkKey) && !CopyKey(kSdkKey, CopyPath(save))) {
        return;
    }
    const DWORD complete = 1;
    const LSTATUS marked =
        RegSetKeyValueW(HKEY_CURRENT_USER, save.c_str(), kCompleteMark, REG_DWORD, &complete, sizeof(complete));
    EXPECT_EQ(marked, ERROR_SUCCESS) << "marking the save complete";
    if (marked == ERROR_SUCCESS) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kSdkKey);
    }
}

// Puts back what a complete save holds and drops `tree`, the save or all saves. An incomplete save
// never removed the key, so it puts nothing back. The mark goes before the rest: a process that
// ends while the rest goes leaves an incomplete save. A copy that fails keeps the save for the
// next process's first scope.
void PutBack(const std::wstring& save, const wchar_t* tree)
{
    if (IsComplete(save)) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kSdkKey);
        if (KeyExists(CopyPath(save)) && !CopyKey(CopyPath(save), kSdkKey)) {
            return;
        }
        RegDeleteKeyValueW(HKEY_CURRENT_USER, save.c_str(), kCompleteMark);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, tree);
}

} // namespace

DeviceSdkTurn::DeviceSdkTurn() : mutex_(CreateMutexW(nullptr, FALSE, kTurnMutex))
{
    EXPECT_TRUE(mutex_.valid()) << "CreateMutexW: " << GetLastError();
    // An abandoned mutex (a process that ended in its turn) is ours as well.
    const DWORD wait = WaitForSingleObject(mutex_.get(), 120000);
    EXPECT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) << "wait: " << wait;
}

DeviceSdkTurn::~DeviceSdkTurn()
{
    ReleaseMutex(mutex_.get());
}

DeviceSdkKey::DeviceSdkKey() : save_(SavePath(t_openScopes))
{
    // The outermost scope of the process: the saves it finds are those of a process that ended
    // inside its scopes, whose outermost save holds what stood at the key before them.
    if (t_openScopes++ == 0) {
        PutBack(SavePath(0), kSavesKey);
    }
    Save(save_);
}

DeviceSdkKey::~DeviceSdkKey()
{
    PutBack(save_, --t_openScopes == 0 ? kSavesKey : save_.c_str());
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
