#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "TestSupport.h"

namespace {

TEST(AtomicFileTest, CreatesOrReplacesWithExactlyTheBytes)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    const std::string bytes("a\0\r\n\xFF", 5);
    EXPECT_TRUE(WriteFileAtomically(path.wstring(), bytes));
    EXPECT_EQ(test_support::ReadFileBytes(path), bytes);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "")) << "a shorter text leaves nothing of the old one";
    EXPECT_EQ(test_support::ReadFileBytes(path), "");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), std::vector<std::filesystem::path>{L"data.bin"});
}

// Callers read GetLastError after a failure, so the cleanup must not overwrite it.
TEST(AtomicFileTest, FailureKeepsTheOldFileAndTheErrorOfTheFailedStep)
{
    test_support::TempDir dir;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "data.bin").wstring(), "new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old");
    // Held open without delete sharing: the file can be written in place but not replaced.
    launcher_common::UniqueHandle holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically(path.wstring(), "new"));
    const DWORD error = GetLastError();
    holder.reset();

    EXPECT_NE(error, static_cast<DWORD>(ERROR_SUCCESS)) << "the replace step's error survives the cleanup";
    EXPECT_EQ(test_support::ReadFileBytes(path), "old");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), std::vector<std::filesystem::path>{L"data.bin"});
}

} // namespace
