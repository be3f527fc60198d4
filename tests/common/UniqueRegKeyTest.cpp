/*
 * Tests UniqueRegKey's ownership rules on real handles to HKEY_CURRENT_USER\Software. Resetting
 * closes the held key and keeps the thread's last error code as it was. Moving hands the handle
 * over and closes whatever the target held. Resetting to the same handle, or releasing it, leaves
 * the key open.
 */
#include "LauncherCommon/Common/UniqueRegKey.h"

#include <gtest/gtest.h>

#include <utility>

using launcher_common::UniqueRegKey;

namespace {

HKEY OpenSoftwareKey()
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    return key;
}

bool IsOpen(HKEY key)
{
    // A closed handle answers ERROR_INVALID_HANDLE; any other answer, even another failure, counts
    // as open.
    return RegFlushKey(key) != ERROR_INVALID_HANDLE;
}

TEST(UniqueRegKeyTest, ClosingKeepsTheLastErrorCode)
{
    UniqueRegKey key(OpenSoftwareKey());
    const HKEY raw = key.get();
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.reset(), ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(IsOpen(raw));
    EXPECT_EQ(key.reset(), ERROR_SUCCESS) << "nothing held";
}

TEST(UniqueRegKeyTest, MovingHandsOverOwnership)
{
    UniqueRegKey first(OpenSoftwareKey());
    const HKEY raw = first.get();
    UniqueRegKey second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);

    UniqueRegKey third(OpenSoftwareKey());
    const HKEY replaced = third.get();
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_TRUE(IsOpen(raw));
}

TEST(UniqueRegKeyTest, ResetToTheHeldKeyKeepsItOpen)
{
    UniqueRegKey key(OpenSoftwareKey());
    EXPECT_EQ(key.reset(key.get()), ERROR_SUCCESS);
    EXPECT_TRUE(IsOpen(key.get()));
    const HKEY raw = key.release();
    EXPECT_FALSE(key);
    EXPECT_TRUE(IsOpen(raw));
    RegCloseKey(raw);
}

} // namespace
