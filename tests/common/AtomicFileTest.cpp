#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"

namespace {

using launcher_common::UniqueHandle;
using Entries = std::vector<std::filesystem::path>;

// Another reader of the file, as an editor or a second launcher keeps it: it shares reading and
// writing but not deletion, so the file can be written but not replaced while it is open. A reader
// that shares reading alone keeps it from being written too.
UniqueHandle HoldOpen(const std::filesystem::path& path, DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE)
{
    return UniqueHandle(
        CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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

BY_HANDLE_FILE_INFORMATION Information(const std::filesystem::path& path)
{
    const UniqueHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(file.get(), &information)) << test_support::Win32ErrorText(GetLastError());
    return information;
}

DWORD LinkCount(const std::filesystem::path& path)
{
    return Information(path).nNumberOfLinks;
}

// The file's identity on its volume: a replaced file has a new one, a file written in place keeps it.
std::uint64_t FileIndex(const std::filesystem::path& path)
{
    const BY_HANDLE_FILE_INFORMATION information = Information(path);
    return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

// Makes a directory the process's current one for the scope.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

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

    // A new file whose name another program takes with a directory before the rename.
    DWORD renameError = ERROR_SUCCESS;
    AtomicFileCalls calls;
    calls.moveFile = [&renameError](LPCWSTR existing, LPCWSTR target, DWORD flags) {
        CreateDirectoryW(target, nullptr);
        const BOOL moved = MoveFileExW(existing, target, flags);
        renameError = GetLastError();
        return moved;
    };
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically((dir / "taken").wstring(), "new", calls));
    EXPECT_NE(renameError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), renameError);
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{L"folder", L"taken"}));
}

// A run that crashed may have left temporary files under the names a later run with the same
// process id gives its own: the save steps over them and leaves them as they are.
TEST(AtomicFileTest, TemporaryNamesLeftByACrashedRunAreSteppedOver)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    std::wstring temporary;
    AtomicFileCalls calls;
    calls.moveFile = [&temporary](LPCWSTR existing, LPCWSTR target, DWORD flags) {
        temporary = existing;
        return MoveFileExW(existing, target, flags);
    };
    ASSERT_TRUE(WriteFileAtomically(path.wstring(), "first", calls));
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    // "<name>.<process id>.<count>.tmp": the next saves count on from the one just made.
    const std::wstring suffix = L".tmp";
    ASSERT_TRUE(temporary.ends_with(suffix)) << WideToUtf8(temporary);
    const std::size_t countStart = temporary.rfind(L'.', temporary.size() - suffix.size() - 1) + 1;
    const std::wstring stem = temporary.substr(0, countStart);
    ASSERT_TRUE(stem.ends_with(L"." + std::to_wstring(GetCurrentProcessId()) + L".")) << WideToUtf8(temporary);
    const unsigned long used = std::stoul(temporary.substr(countStart));
    Entries staleNames;
    for (unsigned long next = used + 1; next <= used + 3; ++next) {
        const std::filesystem::path stale = stem + std::to_wstring(next) + suffix;
        test_support::WriteFileBytes(stale, "stale");
        staleNames.push_back(stale.filename());
    }

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    for (const auto& stale : staleNames) {
        EXPECT_EQ(test_support::ReadFileBytes(dir / stale), "stale");
    }
    Entries expectedEntries = staleNames;
    expectedEntries.push_back(L"data.bin");
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    std::sort(expectedEntries.begin(), expectedEntries.end());
    EXPECT_EQ(entries, expectedEntries);
}

// The held file cannot be replaced, so it is written in place; the holder reads the new bytes.
TEST(AtomicFileTest, FileHeldOpenIsWrittenInPlace)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old text");
    const UniqueHandle holder = HoldOpen(path);
    ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
    const std::uint64_t identity = FileIndex(path);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "a longer new text"));
    EXPECT_EQ(ReadThrough(holder.get()), "a longer new text");
    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "short")) << "the old end is cut";
    EXPECT_EQ(ReadThrough(holder.get()), "short");
    EXPECT_EQ(FileIndex(path), identity);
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
    const std::uint64_t identity = FileIndex(path);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_NE(FileIndex(path), identity) << "replaced, not written in place";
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
    const std::uint64_t identity = FileIndex(path);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(other), "new");
    EXPECT_EQ(LinkCount(path), 2U);
    EXPECT_EQ(FileIndex(path), identity);
}

// Wine's ReplaceFileW refuses a relative path, and the refusal would quietly take the in-place road.
TEST(AtomicFileTest, RelativePathIsReplacedUnderItsFullPath)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old");
    const std::uint64_t identity = FileIndex(path);
    std::wstring replaced;
    AtomicFileCalls calls;
    calls.replaceFile = [&replaced](LPCWSTR file, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                                    LPVOID reserved) {
        replaced = file;
        return ReplaceFileW(file, replacement, backup, flags, exclude, reserved);
    };

    {
        const CurrentDirectory inside(dir.path());
        EXPECT_TRUE(WriteFileAtomically(L"data.bin", "new", calls));
    }
    EXPECT_EQ(replaced, path.wstring());
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_NE(FileIndex(path), identity);
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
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
// file between the check and the replacement. Whatever the error code, what the failed call left
// at the name decides where the bytes go: a file there is written in place; where there is none,
// the new file under its temporary name is the only copy of the bytes, so it takes the name
// instead of being deleted. The error code decides only whether the temporary file may go when
// the bytes cannot be put at the name: only while the old file is still there.
enum class AtTheName {
    OldFile,
    Nothing,
    // Another program made a new file there after the old one went.
    OtherFile,
    // As OtherFile, but only once the replacement failed, just before the rename.
    OtherFileBeforeTheRename,
    Directory,
};

// How another program holds the file at the name open, if it does. (A read-only file would refuse
// writes as one held without write sharing does, but not under Wine to a user with root's rights.)
enum class Guard { None, HeldSharingWrites, HeldRefusingWrites };

struct RefusedReplaceCase {
    const char* name;
    DWORD error;
    AtTheName left;
    Guard guard;
    // The saved file is the old one or the temporary file that carried its attributes.
    bool keepsAttributes;
};

void PrintTo(const RefusedReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedReplace : public testing::TestWithParam<RefusedReplaceCase> {
protected:
    static constexpr DWORD Hidden = FILE_ATTRIBUTE_HIDDEN;

    bool save()
    {
        const RefusedReplaceCase& c = GetParam();
        test_support::WriteFileBytes(path_, "old");
        EXPECT_TRUE(SetFileAttributesW(path_.c_str(), Hidden));
        AtomicFileCalls calls;
        calls.replaceFile = [this, &c](LPCWSTR replaced, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID) {
            if (c.left != AtTheName::OldFile) {
                DeleteFileW(replaced);
            }
            if (c.left == AtTheName::OtherFile) {
                test_support::WriteFileBytes(replaced, "other");
            }
            if (c.left == AtTheName::Directory) {
                CreateDirectoryW(replaced, nullptr);
            }
            if (c.left == AtTheName::OldFile || c.left == AtTheName::OtherFile) {
                guard(replaced);
            }
            SetLastError(c.error);
            return FALSE;
        };
        calls.moveFile = [this, &c](LPCWSTR existing, LPCWSTR target, DWORD flags) {
            if (c.left == AtTheName::OtherFileBeforeTheRename) {
                test_support::WriteFileBytes(target, "other");
                guard(target);
            }
            return MoveFileExW(existing, target, flags);
        };
        return WriteFileAtomically(path_.wstring(), "new", calls);
    }

    test_support::TempDir dir_;
    const std::filesystem::path path_ = dir_ / "data.bin";

private:
    void guard(LPCWSTR name)
    {
        const Guard guard = GetParam().guard;
        if (guard == Guard::None) {
            return;
        }
        otherHolder_ = HoldOpen(name, guard == Guard::HeldSharingWrites ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                                        : FILE_SHARE_READ);
        EXPECT_TRUE(otherHolder_.valid()) << test_support::Win32ErrorText(GetLastError());
    }

    UniqueHandle otherHolder_;
};

std::string CaseName(const testing::TestParamInfo<RefusedReplaceCase>& info)
{
    return info.param.name;
}

class RefusedReplaceTest : public RefusedReplace {};

TEST_P(RefusedReplaceTest, TheNewBytesAreSavedAndNoTemporaryFileStays)
{
    EXPECT_TRUE(save());
    EXPECT_EQ(test_support::ReadFileBytes(path_), "new");
    EXPECT_EQ(test_support::DirectoryEntries(dir_.path()), Entries{L"data.bin"});
    if (GetParam().keepsAttributes) {
        EXPECT_EQ(GetFileAttributesW(path_.c_str()) & Hidden, Hidden);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedReplaceTest,
    testing::Values(
        RefusedReplaceCase{"OldFileKept", ERROR_UNABLE_TO_REMOVE_REPLACED, AtTheName::OldFile, Guard::None, true},
        RefusedReplaceCase{"OldFileRemoved", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, AtTheName::Nothing, Guard::None, true},
        RefusedReplaceCase{"OldFileRemovedWithoutBackup", ERROR_UNABLE_TO_MOVE_REPLACEMENT, AtTheName::Nothing,
                           Guard::None, true},
        RefusedReplaceCase{"NameRetaken", ERROR_UNABLE_TO_MOVE_REPLACEMENT, AtTheName::OtherFile, Guard::None, false},
        RefusedReplaceCase{"NameRetakenBeforeTheRename", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                           AtTheName::OtherFileBeforeTheRename, Guard::HeldSharingWrites, false}),
    CaseName);

// The bytes can be put nowhere at the name: the save fails and what stands there stays as it
// was. Where the old file may have gone, the temporary file keeps the only copy of the new bytes;
// where the old file is still there, it keeps the old ones and the temporary file goes.
class UnsavedBytesTest : public RefusedReplace {};

TEST_P(UnsavedBytesTest, TheTemporaryFileStaysOnlyAsTheOnlyCopy)
{
    const AtTheName left = GetParam().left;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(save());
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    if (left == AtTheName::Directory) {
        EXPECT_TRUE(std::filesystem::is_directory(path_));
    } else {
        EXPECT_EQ(test_support::ReadFileBytes(path_), left == AtTheName::OldFile ? "old" : "other");
    }
    Entries entries = test_support::DirectoryEntries(dir_.path());
    std::erase(entries, std::filesystem::path(L"data.bin"));
    if (left == AtTheName::OldFile) {
        EXPECT_EQ(entries, Entries{});
        return;
    }
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(test_support::ReadFileBytes(dir_ / entries.front()), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UnsavedBytesTest,
    testing::Values(
        RefusedReplaceCase{"OldFileRemovedNameTakenByADirectory", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                           AtTheName::Directory, Guard::None, true},
        RefusedReplaceCase{"OldFileRemovedWithoutBackupNameTakenByADirectory", ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                           AtTheName::Directory, Guard::None, true},
        RefusedReplaceCase{"OldFileRemovedNameRetakenRefusingWrites", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                           AtTheName::OtherFile, Guard::HeldRefusingWrites, false},
        RefusedReplaceCase{"OldFileRemovedWithoutBackupNameRetakenRefusingWrites", ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                           AtTheName::OtherFile, Guard::HeldRefusingWrites, false},
        RefusedReplaceCase{"NameRetakenBeforeTheRenameRefusingWrites", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2,
                           AtTheName::OtherFileBeforeTheRename, Guard::HeldRefusingWrites, false},
        RefusedReplaceCase{"OldFileKeptRefusingWrites", ERROR_UNABLE_TO_REMOVE_REPLACED, AtTheName::OldFile,
                           Guard::HeldRefusingWrites, true}),
    CaseName);

// A disk with no free cluster: a write fills what the file already holds and no more, and the
// file cannot grow.
AtomicFileCalls FullDisk()
{
    AtomicFileCalls calls;
    calls.writeFile = [](HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
        LARGE_INTEGER position{};
        LARGE_INTEGER end{};
        SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
        if (!GetFileSizeEx(file, &end)) {
            end.QuadPart = 0;
        }
        const DWORD fits = static_cast<DWORD>(std::clamp<LONGLONG>(end.QuadPart - position.QuadPart, 0, size));
        if (!WriteFile(file, buffer, fits, written, nullptr)) {
            return FALSE;
        }
        if (fits < size) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return TRUE;
    };
    calls.setEndOfFile = [](HANDLE file) {
        LARGE_INTEGER position{};
        LARGE_INTEGER end{};
        SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
        if (GetFileSizeEx(file, &end) && position.QuadPart > end.QuadPart) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return SetEndOfFile(file);
    };
    return calls;
}

// A device that refuses every write before its first byte.
AtomicFileCalls FailingWrites()
{
    AtomicFileCalls calls;
    calls.writeFile = [](HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
        *written = 0;
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    };
    return calls;
}

struct DiskFault {
    const char* name;
    AtomicFileCalls (*calls)();
    DWORD error;
};

void PrintTo(const DiskFault& fault, std::ostream* os)
{
    *os << fault.name;
}

// How the file stands: replaced through a temporary file, or written in place.
enum class Standing { Plain, HeldOpen, HardLinked };

std::string StandingName(Standing standing)
{
    switch (standing) {
    case Standing::Plain:
        return "Plain";
    case Standing::HeldOpen:
        return "HeldOpen";
    case Standing::HardLinked:
        return "HardLinked";
    }
    return {};
}

void PrintTo(Standing standing, std::ostream* os)
{
    *os << StandingName(standing);
}

class FailedWriteTest : public testing::TestWithParam<std::tuple<DiskFault, Standing>> {};

// Whichever road the save takes, a write that fails leaves the old text whole, with nothing after
// it and no temporary file beside it.
TEST_P(FailedWriteTest, TheFileKeepsItsOldBytes)
{
    const auto& [fault, standing] = GetParam();
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old text");
    Entries expectedEntries{L"data.bin"};
    UniqueHandle holder;
    if (standing == Standing::HeldOpen) {
        holder = HoldOpen(path);
        ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
    }
    if (standing == Standing::HardLinked) {
        ASSERT_TRUE(CreateHardLinkW((dir / "other name.bin").c_str(), path.c_str(), nullptr));
        expectedEntries.push_back(L"other name.bin");
    }

    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically(path.wstring(), "a much longer new text", fault.calls()));
    EXPECT_EQ(GetLastError(), fault.error);
    EXPECT_EQ(test_support::ReadFileBytes(path), "old text");
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expectedEntries);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteTest,
                         testing::Combine(testing::Values(DiskFault{"DiskFull", FullDisk, ERROR_DISK_FULL},
                                                          DiskFault{"WriteRefused", FailingWrites, ERROR_WRITE_FAULT}),
                                          testing::Values(Standing::Plain, Standing::HeldOpen, Standing::HardLinked)),
                         [](const testing::TestParamInfo<std::tuple<DiskFault, Standing>>& info) {
                             return std::get<0>(info.param).name + StandingName(std::get<1>(info.param));
                         });

} // namespace
