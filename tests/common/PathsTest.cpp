#include "LauncherCommon/Common/Paths.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/UniqueRegKey.h"
#include "RegistryTestKey.h"
#include "TestSupport.h"

using launcher_common::UniqueHandle;

namespace {

std::filesystem::path Probe()
{
    return test_support::HostPath(LAUNCHER_PROBE_PATH);
}

// GetApplicationDirectory of a fresh process for each request in turn.
std::vector<std::wstring> ApplicationDirectoryAnswers(const std::vector<std::string>& requests)
{
    std::wstring arguments = L"appdir";
    for (const std::string& request : requests) {
        std::wstring hex = L" x";
        for (const unsigned char byte : request) {
            constexpr wchar_t kDigits[] = L"0123456789abcdef";
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
        arguments += hex;
    }
    return test_support::AskProgram(Probe(), arguments);
}

// A file and directories made below a temporary directory deeper than its own clean-up reaches,
// removed deepest first when the test ends, also when it stops early.
struct DeepPaths {
    ~DeepPaths()
    {
        if (!file.empty()) {
            DeleteFileW(file.c_str());
        }
        for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory) {
            RemoveDirectoryW(directory->c_str());
        }
    }

    std::vector<std::wstring> directories;
    std::wstring file;
};

} // namespace

TEST(PathsTest, ModulePathAndNameOfThisProcess)
{
    const std::wstring& path = GetModulePath();
    EXPECT_EQ(std::filesystem::path(path), test_support::ExecutableDirectory() / L"launcher_common_tests.exe");
    EXPECT_EQ(GetModuleName(), "launcher_common_tests.exe");
    EXPECT_EQ(&GetModulePath(), &path);
}

TEST(PathsTest, FirstApplicationDirectoryRequestWins)
{
    const std::string version = "C:\\Games\\ZEV\\3.12.0.2187";
    EXPECT_EQ(ApplicationDirectoryAnswers({version, "", "D:\\Other"}),
              std::vector<std::wstring>(3, L"C:\\Games\\ZEV\\3.12.0.2187"));

    const std::string nonAscii = "C:\\Spiele\\\xC3\x9C" "ber \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\\1.0";
    const std::wstring nonAsciiWide = L"C:\\Spiele\\\u00dcber \u65e5\u672c \U0001F600\\1.0";
    EXPECT_EQ(ApplicationDirectoryAnswers({nonAscii, "C:\\x"}), std::vector<std::wstring>(2, nonAsciiWide));
}

TEST(PathsTest, EmptyFirstRequestGivesTheExecutablesDirectory)
{
    const std::wstring directory = Probe().parent_path().wstring();
    ASSERT_NE(directory.back(), L'\\');
    EXPECT_EQ(ApplicationDirectoryAnswers({"", "C:\\Games\\ZEV\\3.12.0.2187", ""}),
              std::vector<std::wstring>(3, directory));
}

TEST(PathsTest, ExecutableInTheRootOfADriveKeepsTheRootSeparator)
{
    const std::filesystem::path copy = L"C:\\launcher-probe-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    // A copy that a killed earlier run of the same process id left behind is overwritten.
    ASSERT_TRUE(CopyFileW(Probe().c_str(), copy.c_str(), FALSE)) << test_support::Win32ErrorText(GetLastError());
    const std::vector<std::wstring> answers = test_support::AskProgram(copy, L"appdir x");
    DeleteFileW(copy.c_str());
    EXPECT_EQ(answers, std::vector<std::wstring>{L"C:\\"});
}

TEST(PathsTest, IllFormedDirectoryFixesNothing)
{
    // A lone lead byte and an encoded surrogate are not UTF-8; the next request still decides.
    EXPECT_EQ(ApplicationDirectoryAnswers({"C:\\bad\xC3(", "C:\\bad\xED\xA0\x80", "C:\\good"}),
              (std::vector<std::wstring>{L"", L"", L"C:\\good"}));
}

TEST(PathsTest, ModuleNameAndVersionOfAnotherExecutable)
{
    test_support::TempDir dir;
    const std::filesystem::path copy = dir / L"pr\u00f8be-\u00fc.exe";
    ASSERT_TRUE(CopyFileW(Probe().c_str(), copy.c_str(), TRUE)) << test_support::Win32ErrorText(GetLastError());
    std::vector<std::wstring> answers = test_support::AskProgram(copy, L"module");
    answers.resize(3);
    EXPECT_EQ(answers, (std::vector<std::wstring>{copy.wstring(), L"pr\u00f8be-\u00fc.exe", L"65535.32768.1.2"}));
}

TEST(PathsTest, ModulePathLongerThanTheOldLimit)
{
    // Wine's CreateProcessW refuses a program path longer than MAX_PATH (error 2, with or without
    // the \\?\ prefix), while its loader runs one. So the probe is started through the loader,
    // a Unix process that cannot be waited for, and reports back through a named event.
    const std::wstring loader = L"Z:\\usr\\bin\\wine";
    if (GetFileAttributesW(loader.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no Wine loader to start a program with a long path";
    }
    test_support::TempDir dir;
    const std::wstring prefix = L"\\\\?\\";
    DeepPaths made;
    std::wstring deep = dir.path().wstring();
    while (deep.size() < 300) {
        deep += L"\\a-directory-name-of-forty-characters-xx";
        ASSERT_TRUE(CreateDirectoryW((prefix + deep).c_str(), nullptr)) << test_support::Win32ErrorText(GetLastError());
        made.directories.push_back(prefix + deep);
    }
    const std::wstring program = deep + L"\\probe.exe";
    ASSERT_TRUE(CopyFileW(Probe().c_str(), (prefix + program).c_str(), TRUE))
        << test_support::Win32ErrorText(GetLastError());
    made.file = prefix + program;

    const std::wstring eventName = L"launcher-probe-done-" + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(done.valid());
    ASSERT_TRUE(SetEnvironmentVariableW(L"LAUNCHER_PROBE_DONE_EVENT", eventName.c_str()));
    const std::filesystem::path answers = dir / L"answers.txt";
    std::wstring commandLine = L"wine \"" + program + L"\" \"" + answers.wstring() + L"\" module";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(loader.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << test_support::Win32ErrorText(GetLastError());
    // The loader is a Unix process: its handles tell nothing about the probe.
    const UniqueHandle loaderThread(process.hThread);
    const UniqueHandle loaderProcess(process.hProcess);
    ASSERT_EQ(WaitForSingleObject(done.get(), test_support::kHangGuardMs), WAIT_OBJECT_0)
        << "the probe never answered";

    const std::vector<std::wstring> lines = test_support::ReadAnswers(answers);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_GT(lines[0].size(), 300u);
    EXPECT_EQ(lines[0], program);
    EXPECT_EQ(lines[1], L"probe.exe");
    EXPECT_EQ(lines[2], L"65535.32768.1.2");

    // The probe may still be ending, and its program cannot be deleted before it has.
    const UniqueHandle probe(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(lines[3]))));
    if (probe.valid()) {
        WaitForSingleObject(probe.get(), test_support::kHangGuardMs);
    }
}

TEST(PathsTest, ShellFoldersAndTemporaryDirectory)
{
    using Query = const std::wstring& (*)();
    const Query folders[] = {&GetLocalAppDataDirectory,   &GetRoamingAppDataDirectory, &GetCommonAppDataDirectory,
                             &GetProfileDirectory,        &GetProgramFilesX86Directory, &GetStartupDirectory};
    for (const Query folder : folders) {
        const std::wstring& path = folder();
        SCOPED_TRACE(WideToUtf8(path));
        ASSERT_GT(path.size(), 3u);
        EXPECT_NE(path.back(), L'\\');
        EXPECT_EQ(&folder(), &path);
    }
    EXPECT_TRUE(GetRoamingAppDataDirectory().ends_with(L"\\AppData\\Roaming"));
    EXPECT_TRUE(GetLocalAppDataDirectory().ends_with(L"\\AppData\\Local"));
    EXPECT_EQ(GetRoamingAppDataDirectory().rfind(GetProfileDirectory(), 0), 0u);

    const std::wstring& temp = GetTempDirectory();
    EXPECT_EQ(temp.back(), L'\\');
    EXPECT_EQ(std::filesystem::path(temp), std::filesystem::temp_directory_path() / L"");
}

namespace {

// The shell reads a user's folders below HKEY_CURRENT_USER. Pointing that root, for this process
// only, at a throwaway key (removed in SetUp and TearDown) lets a folder name a directory that is
// not there, without touching the user's real settings.
class ShellFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const LSTATUS status = testKey_.recreate(KEY_ALL_ACCESS, root_);
        ASSERT_EQ(status, ERROR_SUCCESS) << test_support::Win32ErrorText(status);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, root_.get()), ERROR_SUCCESS);
    }

    void TearDown() override
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        root_.reset();
        testKey_.remove();
    }

    void setFolder(const wchar_t* name, const std::wstring& directory)
    {
        const std::wstring bytes = directory + L'\0';
        const LSTATUS status = RegSetKeyValueW(
            root_.get(), L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", name,
            REG_EXPAND_SZ, bytes.data(), static_cast<DWORD>(bytes.size() * sizeof(wchar_t)));
        ASSERT_EQ(status, ERROR_SUCCESS) << test_support::Win32ErrorText(status);
    }

private:
    const test_support::RegistryTestKey testKey_{L"ShellFolders"};
    launcher_common::UniqueRegKey root_;
};

} // namespace

TEST_F(ShellFolderTest, UnresolvedFolderIsEmptyAndAskedForAgain)
{
    test_support::TempDir dir;
    const std::wstring startup = (dir / L"StartUp").wstring();
    setFolder(L"StartUp", startup);
    // The folder is not created on request, so a missing one does not resolve.
    EXPECT_EQ(GetStartupDirectory(), L"");
    ASSERT_TRUE(CreateDirectoryW(startup.c_str(), nullptr)) << test_support::Win32ErrorText(GetLastError());
    EXPECT_EQ(GetStartupDirectory(), startup);
}
