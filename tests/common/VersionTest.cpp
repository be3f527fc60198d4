#include "LauncherCommon/Common/Version.h"

#include <windows.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

using launcher_common::Version;

TEST(VersionTest, TextFormJoinsTheFourComponents)
{
    EXPECT_EQ(Version(3, 7, 0, 12).toString(), "3.7.0.12");
    EXPECT_EQ(Version().toString(), "0.0.0.0");
    EXPECT_EQ(Version(-1, 0, 0, 2147483647).toString(), "-1.0.0.2147483647");
}

TEST(VersionTest, ParseTakesEveryNonDigitAsSeparator)
{
    struct Case {
        const char* text;
        Version expected;
    };
    // Traces: "-1.2" reads 1 then 2, since '-' is only a separator. "1.2.3.4.5" drops the 5, and
    // "007.08" gives 7 and 8. Components that are never read stay 0. In "1.12345678901.3" the
    // second run overflows, so parsing stops after the 1. "2147483648" is one past the int maximum
    // and leaves every component 0.
    const Case cases[] = {
        {"", Version()},
        {"no digits here", Version()},
        {"1.2", Version(1, 2, 0, 0)},
        {"1.2.3.4.5", Version(1, 2, 3, 4)},
        {"x1-2_3/4", Version(1, 2, 3, 4)},
        {"-1.2", Version(1, 2, 0, 0)},
        {"1..2", Version(1, 2, 0, 0)},
        {"007.08", Version(7, 8, 0, 0)},
        {"3.12.0.2187", Version(3, 12, 0, 2187)},
        {"1.2147483647", Version(1, 2147483647, 0, 0)},
        // A number beyond the int range ends the parse; what came before stays.
        {"1.12345678901.3", Version(1, 0, 0, 0)},
        {"2147483648", Version()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Version::parse(c.text).toString(), c.expected.toString()) << "text: " << c.text;
    }
}

TEST(VersionTest, ComparesComponentsAsNumbers)
{
    // 3 < 10 holds only numerically; compared as text, "3" would sort after "10".
    EXPECT_TRUE(Version(1, 2, 3, 4) < Version(1, 2, 10, 0));
    EXPECT_FALSE(Version(1, 2, 10, 0) < Version(1, 2, 3, 4));
    EXPECT_FALSE(Version(1, 2, 3, 4) < Version(1, 2, 3, 4));
    EXPECT_TRUE(Version(1, 2, 3, 4) == Version::parse("1.2.3.4"));
    EXPECT_FALSE(Version(1, 2, 3, 4) == Version(1, 2, 3, 5));
}

TEST(VersionTest, ReadNextNumberSkipsToTheNextDigitRun)
{
    std::istringstream in("v12-x34");
    int number = -1;
    ASSERT_TRUE(ReadNextNumber(in, number));
    EXPECT_EQ(number, 12);
    ASSERT_TRUE(ReadNextNumber(in, number));
    EXPECT_EQ(number, 34);
    // Nothing left: the stream fails and the number stays as it was.
    EXPECT_FALSE(ReadNextNumber(in, number));
    EXPECT_EQ(number, 34);

    std::istringstream tooLarge("99999999999");
    // A digit run that overflows int fails just like an exhausted stream, and 34 stays in place.
    EXPECT_FALSE(ReadNextNumber(tooLarge, number));
    EXPECT_EQ(number, 34);
}

namespace {

// Expects exactly one error line of GetFileVersion: the given text followed by the path.
void ExpectOneErrorLine(const std::vector<test_support::LogRecord>& records, const std::string& text,
                        const std::wstring& path, const char* function)
{
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 4);
    EXPECT_EQ(records[0].fileName, "Version.cpp");
    EXPECT_EQ(records[0].function, function);
    // The message is the fixed text followed directly by the path converted to UTF-8, with no
    // separator added.
    EXPECT_EQ(records[0].message, text + WideToUtf8(path));
}

// kMissing covers paths rejected before any version data is read; kNoResource comes once the file
// exists but the query for the version-info size fails.
constexpr char kMissing[] = "The path is empty or the file doesn't exist: path=";
constexpr char kNoResource[] = "Failed to get the size of the file version info. Path = ";

} // namespace

TEST(VersionTest, FileThatIsNotThereOrNoFileGivesZeroAndSaysSo)
{
    test_support::TempDir dir;
    test_support::WriteFileBytes(dir / L"notes.txt", "no version resource in here");
    struct Case {
        std::wstring path;
        const char* line;
    };
    // A directory and a name with characters Windows forbids get the same missing-file line as an
    // absent path. An existing text file passes that check and fails at the version-info size
    // instead.
    const Case cases[] = {
        {L"", kMissing},
        {(dir / L"missing.exe").wstring(), kMissing},
        {(dir / L"no such dir" / L"missing.exe").wstring(), kMissing},
        {dir.path().wstring(), kMissing},
        {L"C:\\bad<name>.exe", kMissing},
        {(dir / L"notes.txt").wstring(), kNoResource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        // A new recorder for each pass keeps earlier cases' lines out of the single-line check.
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetFileVersion(c.path).toString(), "0.0.0.0");
        ExpectOneErrorLine(*records, c.line, c.path, "launcher_common::GetFileVersion");
    }
}

// A status query that fails for another reason than absence is a failure like the others: 0.0.0.0
// and one line with the system's error, nothing thrown. Wine takes the attributes of no pipe name,
// and answers every other failed query with "not found", so a query of the test's own fails too.
TEST(VersionTest, StatusThatCannotBeQueriedGivesZeroAndSaysSo)
{
    const std::wstring pipe = L"\\\\.\\pipe\\launcher-no-such-pipe";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_FALSE(GetFileAttributesExW(pipe.c_str(), GetFileExInfoStandard, &data));
    // The expected code is whatever this platform returns for the pipe, because the message embeds
    // it.
    const DWORD pipeError = GetLastError();
    // This injected StatusFunction fails every path with access denied, so the existing launcher
    // file reaches the status-failure branch.
    const launcher_common::StatusFunction denied = [](const std::filesystem::path&, std::error_code& error) {
        error.assign(ERROR_ACCESS_DENIED, std::system_category());
        return std::filesystem::file_status(std::filesystem::file_type::none);
    };
    const std::wstring launcher = test_support::HostPath(LAUNCHER_EXE_PATH).wstring();
    struct Case {
        std::wstring path;
        launcher_common::StatusFunction query;
        DWORD error;
    } cases[] = {
        {pipe, launcher_common::QueryLinkedFileStatus, pipeError},
        {launcher, denied, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        // Those two codes go to the missing-path message instead, so the status-failure line would
        // not appear.
        if (c.error == ERROR_FILE_NOT_FOUND || c.error == ERROR_PATH_NOT_FOUND) {
            continue; // This platform calls a missing pipe a missing file.
        }
        const auto records = test_support::RecordLogs();
        EXPECT_EQ(launcher_common::GetFileVersion(c.path, c.query).toString(), "0.0.0.0");
        ExpectOneErrorLine(*records, "Failed to query the file status (error " + std::to_string(c.error) + "). Path = ",
                           c.path, "launcher_common::GetFileVersion");
    }
}

TEST(VersionTest, ExecutableWithoutResourceGivesZero)
{
    // This test program carries no version resource.
    const auto records = test_support::RecordLogs();
    EXPECT_EQ(GetModuleVersion().toString(), "0.0.0.0");
    ExpectOneErrorLine(*records, kNoResource, GetModulePath(), "launcher_common::GetFileVersion");
}

TEST(VersionTest, ReadsTheProductVersionNotTheFileVersion)
{
    const Version version = launcher_common::GetFileVersion(test_support::HostPath(LAUNCHER_EXE_PATH).wstring());
    EXPECT_EQ(version.toString(), Version::parse(LAUNCHER_PRODUCT_VERSION).toString());
    // The launcher's file version differs from its product version, so this shows the other field
    // wasn't read.
    EXPECT_FALSE(version == Version::parse(LAUNCHER_FILE_VERSION));
}

TEST(VersionTest, ComponentsWithTheTopBitSetStayPositive)
{
    // 65535 and 32768 have the top bit of a 16-bit half set; read as signed 16-bit numbers they
    // would come out as -1 and -32768.
    EXPECT_EQ(launcher_common::GetFileVersion(test_support::HostPath(LAUNCHER_PROBE_PATH).wstring()).toString(),
              "65535.32768.1.2");
}

TEST(VersionTest, SystemVersionIsThatOfTheLoadedNtdll)
{
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW returns 0 on failure, which leaves an empty path for the assert below.
    path.resize(GetModuleFileNameW(GetModuleHandleW(L"ntdll"), path.data(), MAX_PATH));
    ASSERT_FALSE(path.empty());
    const auto records = test_support::RecordLogs();
    const Version version = launcher_common::GetSystemVersion();
    EXPECT_FALSE(version == Version());
    EXPECT_TRUE(version == launcher_common::GetFileVersion(path));
    EXPECT_TRUE(records->empty());
}
