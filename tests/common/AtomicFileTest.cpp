#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"
#include "LauncherCommon/Common/FinalPath.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ChildProcess.h"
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
    calls.renameFile = [&renameError](HANDLE file, LPCWSTR target) {
        CreateDirectoryW(target, nullptr);
        const BOOL renamed = RenameOpenFile(file, target);
        renameError = GetLastError();
        return renamed;
    };
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WriteFileAtomically((dir / "taken").wstring(), "new", calls));
    EXPECT_NE(renameError, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), renameError);
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{L"folder", L"taken"}));
}

// The name the save gives its temporary file, learnt from the rename.
std::filesystem::path TemporaryNameOfASave(const std::filesystem::path& path)
{
    std::filesystem::path temporary;
    AtomicFileCalls calls;
    calls.renameFile = [&temporary](HANDLE file, LPCWSTR target) {
        temporary = std::filesystem::path(GetFinalPath(file, VOLUME_NAME_DOS)).filename();
        return RenameOpenFile(file, target);
    };
    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "first", calls));
    return temporary;
}

// Saves that ended before their rename left temporary files beside the file ("<name>.<process
// id>.<count>.tmp"): the next save removes them, but not one that a save still running holds, nor
// files of other names.
TEST(AtomicFileTest, TemporaryFilesOfSavesThatEndedAreRemoved)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    const std::filesystem::path ownName = TemporaryNameOfASave(path);
    const std::wstring own = ownName.wstring();
    ASSERT_TRUE(own.starts_with(L"data.bin.") && own.ends_with(L".tmp")) << ownName;

    const Entries abandoned{L"data.bin.1234.0.tmp", L"data.bin.99.17.tmp", own};
    const Entries others{L"data.bin.tmp", L"data.bin.x.1.tmp", L"data.bin.1.2.3.tmp", L"other.bin.1.0.tmp",
                         L"data.bin.5.1.tmp.bak"};
    for (const auto& name : abandoned) {
        test_support::WriteFileBytes(dir / name, "abandoned");
    }
    for (const auto& name : others) {
        test_support::WriteFileBytes(dir / name, "other");
    }
    const std::filesystem::path running = L"data.bin.4321.0.tmp";
    test_support::WriteFileBytes(dir / running, "running");
    const UniqueHandle runningSave(CreateFileW((dir / running).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(runningSave.valid()) << test_support::Win32ErrorText(GetLastError());

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    Entries expected = others;
    expected.push_back(running);
    expected.push_back(L"data.bin");
    std::sort(expected.begin(), expected.end());
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected);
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

// A relative path is taken from the current directory once: the file there is replaced.
TEST(AtomicFileTest, RelativePathIsReplacedUnderItsFullPath)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old");
    const std::uint64_t identity = FileIndex(path);
    std::wstring renamedTo;
    AtomicFileCalls calls;
    calls.renameFile = [&renamedTo](HANDLE file, LPCWSTR target) {
        renamedTo = target;
        return RenameOpenFile(file, target);
    };

    {
        const CurrentDirectory inside(dir.path());
        EXPECT_TRUE(WriteFileAtomically(L"data.bin", "new", calls));
    }
    EXPECT_TRUE(renamedTo.ends_with(path.wstring())) << WideToUtf8(renamedTo);
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_NE(FileIndex(path), identity);
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

// Wine's own call, which makes a Unix link, where the system's makes none.
using UnixFileName = char*(__cdecl*)(LPCWSTR);

// A symbolic link at `link` that leads to `target`: the system's own where it makes one, else,
// under Wine, a Unix link, which Wine shows as a plain file. False when neither can be made.
bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target)
{
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) {
        return false;
    }
    const auto unixPath = [unixFileName](const std::filesystem::path& path) {
        char* name = unixFileName(path.c_str());
        const std::string text = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return Utf8ToWide(text);
    };
    // Wine starts a Unix program without giving a handle to wait for: the link is there once it
    // can be opened.
    std::wstring commandLine = L"ln -s \"" + unixPath(target) + L"\" \"" + unixPath(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    const UniqueHandle started(process.hProcess);
    const UniqueHandle thread(process.hThread);
    for (int tries = 0; tries < 1000 && GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; ++tries) {
        Sleep(10);
    }
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file a link leads to is saved, so the link keeps leading to it and the new file is made
// beside it.
TEST(AtomicFileTest, SymbolicLinkIsWrittenThrough)
{
    test_support::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    const auto target = dir / "real" / "data.bin";
    const auto link = dir / "link.bin";
    test_support::WriteFileBytes(target, "old");
    if (!MakeSymbolicLink(link, target)) {
        GTEST_SKIP() << "this system makes no symbolic link here";
    }

    EXPECT_TRUE(WriteFileAtomically(link.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(target), "new");
    EXPECT_EQ(FileIndex(link), FileIndex(target)) << "the link leads to the saved file";
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{L"link.bin", L"real"}));
    EXPECT_EQ(test_support::DirectoryEntries(dir / "real"), Entries{L"data.bin"});
}

// The file's access control list in text form; empty when it cannot be read.
std::wstring PermissionsText(const std::filesystem::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    std::wstring permissions;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        permissions = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return permissions;
}

bool SetPermissions(const std::filesystem::path& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    const bool set = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
                     SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return set;
}

// Permissions set on the file itself would not come with a new file made beside it: the file is
// written in place and keeps them.
TEST(AtomicFileTest, FileWithPermissionsOfItsOwnKeepsThem)
{
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    const auto plain = dir / "plain.bin";
    test_support::WriteFileBytes(path, "old text");
    test_support::WriteFileBytes(plain, "a file as any other");
    const std::wstring inherited = PermissionsText(plain);
    if (!SetPermissions(path, L"D:P(A;;FA;;;WD)") || PermissionsText(path).empty() ||
        PermissionsText(path) == inherited) {
        GTEST_SKIP() << "this file system keeps no permissions of a file's own";
    }
    const std::wstring own = PermissionsText(path);
    const std::uint64_t identity = FileIndex(path);

    EXPECT_TRUE(WriteFileAtomically(path.wstring(), "new"));
    EXPECT_EQ(test_support::ReadFileBytes(path), "new");
    EXPECT_EQ(FileIndex(path), identity);
    EXPECT_EQ(PermissionsText(path), own);
    EXPECT_TRUE(WriteFileAtomically(plain.wstring(), "replaced"));
    EXPECT_EQ(PermissionsText(plain), inherited);
    Entries entries = test_support::DirectoryEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Entries{L"data.bin", L"plain.bin"}));
}

// What the rename meets, brought about by another program just before it. The name leads to the
// old file or to the new one at every moment; where the rename is refused, the file at the name
// is written in place or left as it was, and the temporary file goes either way.
enum class AtTheName {
    // Held open sharing deletion too: the system refuses to replace an open file.
    OldFileHeldSharingDeletion,
    // Held open refusing writes as well: nothing can be saved.
    OldFileHeldRefusingWrites,
    Removed,
    // Another program's new file, closed again.
    OtherFile,
    Directory,
};

struct RenameCase {
    const char* name;
    AtTheName left;
    bool saved;
    // The file that stands at the name at the end is the one that stood there before the rename.
    bool sameFile;
};

void PrintTo(const RenameCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenameMeetsTest : public testing::TestWithParam<RenameCase> {};

TEST_P(RenameMeetsTest, TheNameLeadsToTheOldOrTheNewBytes)
{
    const RenameCase& c = GetParam();
    test_support::TempDir dir;
    const auto path = dir / "data.bin";
    test_support::WriteFileBytes(path, "old text");
    UniqueHandle otherHolder;
    std::uint64_t before = 0;
    AtomicFileCalls calls;
    calls.renameFile = [&](HANDLE file, LPCWSTR target) {
        switch (c.left) {
        case AtTheName::OldFileHeldSharingDeletion:
            otherHolder = HoldOpen(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            break;
        case AtTheName::OldFileHeldRefusingWrites:
            otherHolder = HoldOpen(target, FILE_SHARE_READ | FILE_SHARE_DELETE);
            break;
        case AtTheName::Removed:
            DeleteFileW(target);
            break;
        case AtTheName::OtherFile:
            DeleteFileW(target);
            test_support::WriteFileBytes(target, "other");
            break;
        case AtTheName::Directory:
            DeleteFileW(target);
            CreateDirectoryW(target, nullptr);
            break;
        }
        if (c.left != AtTheName::Removed && c.left != AtTheName::Directory) {
            before = FileIndex(target);
        }
        return RenameOpenFile(file, target);
    };

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WriteFileAtomically(path.wstring(), "new", calls), c.saved);
    if (!c.saved) {
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    }
    if (c.left == AtTheName::Directory) {
        EXPECT_TRUE(std::filesystem::is_directory(path));
    } else {
        EXPECT_EQ(test_support::ReadFileBytes(path), c.saved ? "new" : "old text");
    }
    if (before != 0) {
        EXPECT_EQ(FileIndex(path) == before, c.sameFile);
    }
    EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"data.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Races, RenameMeetsTest,
    testing::Values(RenameCase{"OldFileHeldSharingDeletion", AtTheName::OldFileHeldSharingDeletion, true, true},
                    RenameCase{"OldFileHeldRefusingWrites", AtTheName::OldFileHeldRefusingWrites, false, true},
                    RenameCase{"Removed", AtTheName::Removed, true, false},
                    RenameCase{"OtherFile", AtTheName::OtherFile, true, false},
                    RenameCase{"Directory", AtTheName::Directory, false, false}),
    test_support::CaseName<RenameCase>);

std::wstring Hex(const std::string& bytes)
{
    static constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring hex;
    for (const unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// The bytes as a reader that drops NUL bytes (the INI reader) takes them.
std::string WithoutNuls(std::string bytes)
{
    std::erase(bytes, '\0');
    return bytes;
}

struct EndedSaveCase {
    const char* name;
    std::string oldBytes;
    std::string newBytes;
    // Another program holds the file open sharing reading and writing: it is written in place.
    bool heldOpen;
};

void PrintTo(const EndedSaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndedSaveTest : public testing::TestWithParam<EndedSaveCase> {};

// A save in another process ended just before each of its steps that change the disk, one run a
// step: the file then reads as the old text or the new one, and the next save gives it exactly
// the new bytes with nothing beside it.
TEST_P(EndedSaveTest, TheFileReadsAsTheOldOrTheNewTextAfterAnEndAtAnyStep)
{
    const EndedSaveCase& c = GetParam();
    const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    unsigned steps = 0;
    for (unsigned endAt = 1; steps == 0 || endAt <= steps; ++endAt) {
        SCOPED_TRACE("ended before step " + std::to_string(endAt));
        test_support::TempDir dir;
        const auto path = dir / "config.ini";
        test_support::WriteFileBytes(path, c.oldBytes);
        UniqueHandle holder;
        if (c.heldOpen) {
            holder = HoldOpen(path);
            ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
        }
        test_support::TempDir answersDir;
        const auto answers = answersDir / "answers.txt";
        const long exitCode = test_support::RunProgram(probe, L"\"" + answers.wstring() + L"\" save \"" +
                                                                  path.wstring() + L"\" " + Hex(c.newBytes) + L" " +
                                                                  std::to_wstring(endAt));
        if (exitCode == 0) {
            // Fewer steps than endAt: the whole save ran, and tells how many steps it has.
            const std::vector<std::wstring> lines = test_support::ReadAnswers(answers);
            ASSERT_EQ(lines.size(), 2U);
            EXPECT_EQ(lines[1], L"saved");
            steps = static_cast<unsigned>(std::stoul(lines[0]));
            ASSERT_GT(steps, 0U);
            EXPECT_EQ(test_support::ReadFileBytes(path), c.newBytes);
            continue;
        }
        ASSERT_EQ(exitCode, 9);
        const std::string left = WithoutNuls(test_support::ReadFileBytes(path));
        EXPECT_TRUE(left == c.oldBytes || left == c.newBytes) << "left: " << left;

        EXPECT_TRUE(WriteFileAtomically(path.wstring(), c.newBytes));
        EXPECT_EQ(test_support::ReadFileBytes(path), c.newBytes);
        EXPECT_EQ(test_support::DirectoryEntries(dir.path()), Entries{L"config.ini"});
    }
}

// Neither text begins with the other, so neither is the other cut short or followed by its tail.
const std::string kLongText = "[zev]\r\nchannel=7\r\nsub_channel=2\r\ncps=abc\r\nprimary_game=mine";
const std::string kShortText = "[zev]\r\nchannel=8";

INSTANTIATE_TEST_SUITE_P(Roads, EndedSaveTest,
                         testing::Values(EndedSaveCase{"ReplacedByALongerText", kShortText, kLongText, false},
                                         EndedSaveCase{"ReplacedByAShorterText", kLongText, kShortText, false},
                                         EndedSaveCase{"InPlaceByALongerText", kShortText, kLongText, true},
                                         EndedSaveCase{"InPlaceByAShorterText", kLongText, kShortText, true}),
                         test_support::CaseName<EndedSaveCase>);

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
