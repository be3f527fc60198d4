#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"
#include "LauncherCommon/Common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "TestSupport.h"

namespace {

using launcher_common::UniqueHandle;
using Entries = std::vector<std::filesystem::path>;

// Another reader of the file, as an editor or a second launcher keeps it: it shares reading and
// writing but not deletion, so the file can be written but not replaced while it is open.
UniqueHandle HoldOpen(const std::filesystem::path& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadThrough(HANDLE file)
{
    std::string bytes(64, '\0');
    DWORD read = 0;
    LARGE_INTEGER start{};
    EXPECT_TRUE(SetFilePointerEx(file, start, nullptr, FILE_BEGIN));
    EXPECT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    bytes.resize(read);
    return bytes;
}

DWORD LinkCount(const std::filesystem::path& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(file.get(), &information)) << test_support::Win32ErrorText(GetLastError());
    return information.nNumberOfLinks;
}

TEST(AtomicFileTest, CreatesOrReplacesWithExactlyTheBytes)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    const std::string bytes("a\0\r\n\xFF", 5);
    EXPECT_TRUE(WriteFileAtomically(path.wstring(), bytes));
    EXPECT_EQ(test_support::ReadFileBytes(path), bytes);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "")) << "a shorter text leaves nothing of the old one";
    EXPECT_EQ(test_support::ReadFileBytes(path), "");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

// Callers read GetLastError after a failure, so the cleanup must not overwrite it.
TEST(AtomicFileTest, FailureKeepsTheErrorOfTheFailedStepAndNoTemporaryFile)
{
    test_support::TempDir dir;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "data.bin").wstring(), "new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // Neither replaced nor written in place.
    std::filesystem::create_directory(dir / "folder");
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically((dir / "folder").wstring(), "new"));
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"folder"});
}

// The held file cannot be replaced, so it is written in place; the holder reads the new bytes.
TEST(AtomicFileTest, FileHeldOpenIsWrittenInPlace)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old text");
    const UniqueHandle holder = HoldOpen(path);
    ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "a longer new text"));
    EXPECT_EQ(ReadThrough(holder.get()), "a longer new text");
    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "short")) << "the old end is cut";
    EXPECT_EQ(ReadThrough(holder.get()), "short");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

// No sibling can be made when the file's name leaves no room for a suffix within the 255
// characters of a directory entry, as none can where the user may not create files; the file
// itself can still be written.
TEST(AtomicFileTest, FileWithoutATemporarySiblingIsWrittenInPlace)
{
    test_support::TempDir dir;
    const std::filesystem::path name(std::wstring(250, L'n'));
    // The long form of the path, so that the whole of it may exceed MAX_PATH.
    const std::wstring path = L"\\\\?\\" + (dir / name).wstring();
    test_support::WriteFileBytes(path, "old");
    ASSERT_EQ(test_support::DirectoryEntries(dir.path()), Entries{name});

    EXPECT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{name});
}

TEST(AtomicFileTest, ReplacedFileKeepsItsAttributes)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old");
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), kept));

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    EXPECT_EQ(attributes & kept, kept);
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

TEST(AtomicFileTest, EveryHardLinkSeesTheNewBytes)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    const auto other = dir / "other name.bin";
    test_support::WriteFileBytes(path, "old");
    ASSERT_TRUE(CreateHardLinkW(other.c_str(), path.c_str(), nullptr)) << test_support::Win32ErrorText(GetLastError());

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(other), "new");
    EXPECT_EQ(LinkCount(path), 2U);
}

TEST(AtomicFileTest, SymbolicLinkIsWrittenThrough)
{
    test_support::TempDir dir;
    const auto target = dir / "data.bin";
    const auto link = dir / "link.bin";
    test_support::WriteFileBytes(target, "old");
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Wine answers success and makes nothing; Windows without developer mode needs a privilege.
        GTEST_SKIP() << "this system makes no symbolic link here";
    }

    EXPECT_TRUE(WriteFileAtomically(link.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(target), "new");
    EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0U) << "the link is still a link";
}

// Answers of ReplaceFileW that no real file brings about here, as when another program opens the
// file between the check and the replacement. A refusal leaves the old file in its place, which is
// then written in place. A failure after the old file was removed leaves the new file under its
// temporary name as the only copy: it takes the name instead of being deleted.
struct RefusedReplaceCase {
    const char* name;
    DWORD error;
    bool removesTheOldFile;
};

void PrintTo(const RefusedReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedReplaceTest : public testing::TestWithParam<RefusedReplaceCase> {};

TEST_P(RefusedReplaceTest, TheNewBytesAreSavedAndNoTemporaryFileStays)
{
    const RefusedReplaceCase& c = GetParam();
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old");
    AtomicFileCalls calls;
    calls.replaceFile = [&c](LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
        if (c.removesTheOldFile) {
            DeleteFileW(replaced);
        }
        SetLastError(c.error);
        return FALSE;
    };

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new", calls));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedReplaceTest,
                         testing::Values(RefusedReplaceCase{"OldFileKept", ERROR_UNABLE_TO_REMOVE_REPLACED, false},
                                         RefusedReplaceCase{"OldFileRemoved", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true}),
                         [](const testing::TestParamInfo<RefusedReplaceCase>& info) { return std::string(info.param.name); });

} // namespace
