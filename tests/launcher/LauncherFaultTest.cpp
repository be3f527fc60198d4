// Faults from outside, met by launcher.exe started as a user starts it from a staged installation:
// a data tree or log file it cannot make or open, a log writer that cannot keep up, files of a swap
// held by another process, registry values of the wrong type, a telemetry library without some of
// its exports. In each the main client still starts with the right exit code, what was there
// before is kept, and the run neither hangs nor crashes.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "DeviceSdkKey.h"
#include "FrozenThreadRun.h"
#include "FullRunFixture.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/UniqueRegKey.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "RegistryTestKey.h"
#include "TelemetryStandin.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using launcher_common::UniqueHandle;
using test_support::BytesOf;
using nlohmann::json;
using test_support::kEndBanner;
using test_support::kStartBanner;
using test_support::TelemetryCall;
using test_support::WideBytes;

class LauncherFaultTest : public test_support::LauncherFullRunTest {
protected:
    bool logHas(const std::string& text) const
    {
        for (const std::string& logged : logTexts()) {
            if (logged == text) {
                return true;
            }
        }
        return false;
    }

    // A run that got through every step of the start-up: it logged to its end and configured the
    // telemetry library.
    void expectWholeRunLogged() const
    {
        const std::vector<std::string> texts = logTexts();
        ASSERT_GE(texts.size(), 7u);
        EXPECT_EQ(texts[6], kStartBanner);
        EXPECT_EQ(texts.back(), kEndBanner);
        expectTelemetryConfigured();
    }

    void expectTelemetryConfigured() const
    {
        const auto calls = test_support::TelemetryCalls(appDir_);
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[0][0], "Telemetry_InitEnv");
        EXPECT_EQ(calls[1][0], "Telemetry_SetConfig");
        EXPECT_EQ(calls[2][0], "Telemetry_StartLogUploadService");
        EXPECT_EQ(calls[3][0], "Telemetry_StartKibanaService");
    }

    fs::path tempDir() const { return appDir_ / L"temp"; }

    void writeRequest(const json& request) const
    {
        test_support::WriteFileBytes(appDir_ / L"app.replace.req.dat", request.dump());
    }

    json response() const { return json::parse(test_support::ReadFileBytes(appDir_ / L"app.replace.resp.dat")); }
};

// A key of the registry area, created for a test with the access to set values.
launcher_common::UniqueRegKey CreateKey(const std::string& path)
{
    HKEY created = nullptr;
    EXPECT_WIN32_OK(RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(path).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &created, nullptr));
    return launcher_common::UniqueRegKey(created);
}

struct RegistryData {
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RegistryData&) const = default;
};

void PrintTo(const RegistryData& data, std::ostream* out)
{
    *out << "type " << data.type << ", " << data.bytes.size() << " bytes";
}

RegistryData QueryData(HKEY key, const std::wstring& name)
{
    RegistryData data;
    DWORD size = 0;
    EXPECT_WIN32_OK(RegQueryValueExW(key, name.c_str(), nullptr, &data.type, nullptr, &size));
    data.bytes.assign(size, '\0');
    EXPECT_WIN32_OK(RegQueryValueExW(key, name.c_str(), nullptr, &data.type,
                                     reinterpret_cast<BYTE*>(data.bytes.data()), &size));
    return data;
}

// Sets the value to exactly these bytes. The system completes a text value whose last character is
// not NUL when a NUL follows it in memory; a character after the data keeps it from doing so.
LSTATUS SetExactValue(HKEY key, const std::wstring& name, const RegistryData& data)
{
    const std::string buffer = data.bytes + "!!";
    return RegSetValueExW(key, name.c_str(), 0, data.type, reinterpret_cast<const BYTE*>(buffer.data()),
                          static_cast<DWORD>(data.bytes.size()));
}

} // namespace

// A directory of the data tree that cannot be made ends the start-up before the registry area and
// the log; the pending swap is still made and answered and the main client starts.
TEST_F(LauncherFaultTest, DataTreeDirectoryThatCannotBeMadeStillSwapsAndStartsTheClient)
{
    for (const wchar_t* blocked : {L"logs", L"cache", L"modules"}) {
        SCOPED_TRACE(WideToUtf8(blocked));
        startOver();
        fs::create_directories(dataRoot());
        test_support::WriteFileBytes(dataRoot() / blocked, "a file in the way");
        fs::create_directories(tempDir());
        test_support::WriteFileBytes(tempDir() / L"core.dll", "new core");
        writeRequest({{"id", "tree"}, {"need_replace_file_list", {{{"name", "core.dll"}}}}});

        expectChildStarted(L"url=zev://x");
        EXPECT_EQ(test_support::ReadFileBytes(dataRoot() / blocked), "a file in the way");
        EXPECT_FALSE(fs::exists(logFile()));
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(registryPath()).c_str(), 0, KEY_READ, &opened),
                  ERROR_FILE_NOT_FOUND)
            << "the registry area comes after the data tree";
        launcher_common::UniqueRegKey(opened).reset();
        EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"core.dll"), "new core");
        EXPECT_EQ(response()["reportData"]["result"], 0);
    }
}

// A registry area that cannot be created (the company's key is volatile, and a volatile key takes
// no lasting child) ends the start-up after the data tree and before the log: no launcher.log, no
// registry value read, no telemetry library loaded; the main client still starts.
TEST_F(LauncherFaultTest, RegistryAreaThatCannotBeCreatedStopsBeforeTheLogAndStillStartsTheClient)
{
    HKEY created = nullptr;
    EXPECT_WIN32_OK(RegCreateKeyExW(HKEY_CURRENT_USER, company_.keyPath().c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                    KEY_CREATE_SUB_KEY, nullptr, &created, nullptr));
    const launcher_common::UniqueRegKey companyKey(created);
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKeyExW(companyKey.get(), L"ZEV", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE)
        << "the system gives a volatile key a lasting child";
    launcher_common::UniqueRegKey(child).reset();

    expectChildStarted(L"url=zev://x");
    EXPECT_TRUE(fs::is_directory(dataRoot() / L"modules")) << "the data tree comes before the registry area";
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_TRUE(test_support::KeyExists(company_.keyPath()));
    EXPECT_FALSE(test_support::KeyExists(company_.keyPath() + L"\\ZEV"));
    EXPECT_FALSE(fs::exists(appDir_ / L"telemetry-record.txt")) << "the start-up went on to the telemetry library";
}

// The default games directory is a convenience: a file in its place is no reason to stop.
TEST_F(LauncherFaultTest, GamesDirectoryThatCannotBeMadeDoesNotStopTheStartUp)
{
    test_support::WriteFileBytes(launcherDir_ / L"games", "a file in the way");
    expectChildStarted(L"");
    expectWholeRunLogged();
    EXPECT_EQ(test_support::ReadFileBytes(launcherDir_ / L"games"), "a file in the way");
}

// launcher.log that cannot be opened (another process holds it without sharing, or a reader holds
// it sharing reading only, or a directory stands in its place) leaves the run without a log and
// nothing else: the steps after the log still run, the main client starts, and what was there is
// untouched. Once the way is free, the next run logs after the earlier lines.
TEST_F(LauncherFaultTest, LogFileThatCannotBeOpenedLeavesOnlyTheLogOut)
{
    const std::string earlier = "[earlier run]:kept\r\n";
    const struct {
        const char* name;
        bool directory;
        DWORD sharing;
    } cases[] = {
        {"held without sharing", false, 0},
        {"held by a reader sharing only reading", false, FILE_SHARE_READ},
        {"a directory in its place", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        fs::create_directories(logFile().parent_path());
        UniqueHandle holder;
        if (c.directory) {
            fs::create_directory(logFile());
        } else {
            test_support::WriteFileBytes(logFile(), earlier);
            holder.reset(CreateFileW(logFile().c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());
        }

        expectChildStarted(L"url=zev://x");
        holder.reset();
        expectTelemetryConfigured();
        launcher_common::WinRegistry key;
        EXPECT_EQ(key.open(HKEY_CURRENT_USER, registryPath(), launcher_common::WinRegistry::Read), ERROR_SUCCESS);
        if (c.directory) {
            EXPECT_TRUE(fs::is_empty(logFile()));
            continue;
        }
        EXPECT_EQ(test_support::ReadFileBytes(logFile()), earlier);
        EXPECT_FALSE(fs::exists(logFile().parent_path() / L"launcher.1.log"));

        forgetLastRun();
        expectChildStarted(L"");
        const std::string text = test_support::ReadFileBytes(logFile());
        EXPECT_EQ(text.find(earlier), 0u);
        EXPECT_NE(text.find(kEndBanner), std::string::npos);
    }
}

// A log viewer holds launcher.log open (sharing reading and writing, not deletion) when the run
// takes it past its 20 MiB: the rotation cannot rename the file, which is the logging library's to
// handle. The run goes on, ends its log and starts the main client.
TEST_F(LauncherFaultTest, LogHeldByAViewerAtRotationDoesNotStopTheRun)
{
    fs::create_directories(logFile().parent_path());
    test_support::WriteFileBytes(logFile(), std::string(20971520 - 2, 'e') + "\r\n");
    UniqueHandle viewer(CreateFileW(logFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(viewer.valid()) << test_support::Win32ErrorText(GetLastError());

    expectChildStarted(L"");
    viewer.reset();
    const std::vector<std::string> lines = test_support::Lines(test_support::ReadFileBytes(logFile()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(test_support::MessageOf(lines.back()), kEndBanner);
}

// A log writer that cannot keep up: the log's writer thread is held from its creation, so its
// queue of 8192 records fills, while a swap request of 1500 files that never arrived logs 9000
// failed moves. The launcher waits for room instead of dropping records: while the writer is held
// it does not get to the launch; once the writer runs, every record reaches the file in order and
// the main client starts.
TEST_F(LauncherFaultTest, LogWriterThatCannotKeepUpHoldsTheRunAndLosesNoRecord)
{
    constexpr int kItems = 1500;
    constexpr int kPasses = 6;
    constexpr DWORD kHeldMs = 3000;
    json request = {{"id", "burst"}, {"need_replace_file_list", json::array()}};
    for (int i = 0; i < kItems; ++i) {
        request["need_replace_file_list"].push_back({{"name", "missing-" + std::to_string(i) + ".dll"}});
    }
    writeRequest(request);

    test_support::FrozenThreadRun run(launcherPath(), L"", root_.path());
    ASSERT_TRUE(run.waitForFrozenThread(test_support::kHangGuardMs)) << "the launcher started no thread";
    EXPECT_NE(WaitForSingleObject(done_.get(), kHeldMs), WAIT_OBJECT_0) << "launched past a full log queue";
    EXPECT_FALSE(run.waitForEnd(0));
    EXPECT_EQ(test_support::ReadFileBytes(logFile()), "") << "the held thread is not the log's writer";
    run.thaw();
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(L""));

    const std::string dir = WideToUtf8(appDir_.wstring());
    std::vector<std::string> expected;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int i = 0; i < kItems; ++i) {
            const std::string name = "missing-" + std::to_string(i) + ".dll";
            expected.push_back("[" + std::to_string(pass) + "] move " + dir + "\\temp\\" + name + " to " + dir +
                               "\\" + name + " failed: ");
        }
    }
    std::vector<std::string> moves;
    const std::vector<std::string> texts = logTexts();
    for (const std::string& text : texts) {
        if (text.find("] move ") != std::string::npos) {
            moves.push_back(text.substr(0, text.find(" failed: ") + 9));
        }
    }
    // Compared one by one: a difference in 9000 lines is shown where it starts.
    EXPECT_EQ(moves.size(), expected.size());
    const auto [got, wanted] = std::mismatch(moves.begin(), moves.end(), expected.begin(), expected.end());
    EXPECT_TRUE(got == moves.end() && wanted == expected.end())
        << "record " << (got - moves.begin()) << " is " << (got == moves.end() ? "missing" : *got) << ", expected "
        << (wanted == expected.end() ? "none" : *wanted);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), kEndBanner);
    EXPECT_EQ(response()["failed_replace_file_list"].size(), static_cast<std::size_t>(kItems));
}

// A swap request of about 40 KB cut short: the parser gives up at its end, and the exception it
// throws unwinds through the partly built document. Under the debugging interface, with the held
// thread let go at once, the run ends as an ordinary start does: the main client starts and the
// exit code is 0.
TEST_F(LauncherFaultTest, MalformedRequestRunUnderTheDebuggingInterfaceEndsAsWithout)
{
    json request = {{"id", "cut"}, {"need_replace_file_list", json::array()}};
    for (int i = 0; i < 1500; ++i) {
        request["need_replace_file_list"].push_back({{"name", "missing-" + std::to_string(i) + ".dll"}});
    }
    const std::string text = request.dump();
    test_support::WriteFileBytes(appDir_ / L"app.replace.req.dat", text.substr(0, text.size() - 3));

    test_support::FrozenThreadRun run(launcherPath(), L"", root_.path());
    run.thaw();
    ASSERT_EQ(run.exitCode(), 0);
    EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(L""));
}

// A file of the swap held by another process (the target open, as a running program's module is;
// the source open without delete sharing) fails in every one of the six passes; the others are
// moved, the request is answered with the failure and removed, the held file's old and new
// versions both stay, and the main client starts.
TEST_F(LauncherFaultTest, SwapFileHeldOpenIsRetriedAnsweredAndTheClientStillStarts)
{
    const struct {
        const char* name;
        bool holdSource;
        DWORD sharing;
        const char* failCode;
    } cases[] = {
        {"target in use", false, FILE_SHARE_READ, "5"},
        {"source without delete sharing", true, FILE_SHARE_READ | FILE_SHARE_WRITE, "32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        fs::create_directories(tempDir());
        test_support::WriteFileBytes(appDir_ / L"core.dll", "old core");
        test_support::WriteFileBytes(tempDir() / L"core.dll", "new core");
        test_support::WriteFileBytes(appDir_ / L"render.dll", "old render");
        test_support::WriteFileBytes(tempDir() / L"render.dll", "new render");
        writeRequest({{"id", "held"},
                      {"gameBiz", "biz"},
                      {"need_replace_file_list",
                       {{{"name", "core.dll"}, {"md5", "m1"}, {"download_url", "u1"}}, {{"name", "render.dll"}}}}});
        const fs::path held = c.holdSource ? tempDir() / L"core.dll" : appDir_ / L"core.dll";
        UniqueHandle holder(
            CreateFileW(held.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid()) << test_support::Win32ErrorText(GetLastError());

        expectChildStarted(L"");
        holder.reset();
        EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"core.dll"), "old core");
        EXPECT_EQ(test_support::ReadFileBytes(tempDir() / L"core.dll"), "new core");
        EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"render.dll"), "new render");
        EXPECT_FALSE(fs::exists(appDir_ / L"app.replace.req.dat"));

        const json answer = response();
        EXPECT_EQ(answer["id"], "held");
        EXPECT_EQ(answer["gameBiz"], "biz");
        EXPECT_EQ(answer["need_replace_file_list"],
                  json::parse(R"([{"download_url":"u1","md5":"m1","name":"core.dll"},)"
                              R"({"download_url":"","md5":"","name":"render.dll"}])"));
        EXPECT_EQ(answer["reportData"]["result"], 1);
        EXPECT_EQ(answer["reportData"]["failCode"], c.failCode);
        ASSERT_EQ(answer["failed_replace_file_list"].size(), 1u);
        const json& failed = answer["failed_replace_file_list"][0];
        EXPECT_EQ(failed["name"], "core.dll");
        EXPECT_EQ(failed["md5"], "m1");
        EXPECT_EQ(failed["download_url"], "u1");
        EXPECT_EQ(std::to_string(failed["fail_err_code"].get<int>()), c.failCode);

        std::vector<std::string> passes;
        bool answered = false;
        for (const std::string& text : logTexts()) {
            if (text.find("] move ") != std::string::npos) {
                passes.push_back(text.substr(0, 3));
                EXPECT_NE(text.find("core.dll failed: "), std::string::npos) << text;
            }
            answered = answered ||
                       text == "replace file failed: " + test_support::ReadFileBytes(appDir_ / L"app.replace.resp.dat");
        }
        EXPECT_EQ(passes, (std::vector<std::string>{"[0]", "[1]", "[2]", "[3]", "[4]", "[5]"}));
        EXPECT_TRUE(answered);
        expectWholeRunLogged();
    }
}

// Values of the registry area of a type the launcher does not read them as: each is reported in
// the log and read as absent, the run goes on to its end, and the value stays as it was.
TEST_F(LauncherFaultTest, RegistryAreaValuesOfTheWrongTypeAreReportedAndKept)
{
    const std::uint32_t number = 0x00410041;
    const std::uint64_t wide = 0x0042004200420042ULL;
    const struct {
        const char* subKey;
        const wchar_t* name;
        RegistryData data;
        const char* logged;
    } cases[] = {
        {"", L"uapc", {REG_DWORD, BytesOf(number)}, "Read UAPC from registry result:13, value:"},
        {"", L"uapc", {REG_BINARY, "abc_"}, "Read UAPC from registry result:13, value:"},
        {"", L"uapc", {REG_SZ, WideBytes(L"no-end")}, "Read UAPC from registry result:13, value:"},
        {"", L"Source", {REG_BINARY, "\x01\x02\x03"}, "Failed to read registry value:Source, error:13"},
        {"", L"Source", {REG_MULTI_SZ, WideBytes(std::wstring(L"a\0b\0\0", 5))},
         "Failed to read registry value:Source, error:13"},
        {"", L"InstallPath", {REG_DWORD, BytesOf(number)}, "Failed to read registry value:InstallPath, error:13"},
        {"", L"InstallPath", {REG_QWORD, BytesOf(wide)}, "Failed to read registry value:InstallPath, error:13"},
        {"", L"uapc_md5", {REG_NONE, ""}, "Failed to read registry value:uapc_md5, error:13"},
        {"1_2", L"DeviceID", {REG_DWORD, BytesOf(number)}, "Failed to read registry value:DeviceID, error:13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name) + " as type " + std::to_string(c.data.type));
        startOver();
        const std::string keyPath = registryPath() + (*c.subKey ? "\\" + std::string(c.subKey) : "");
        {
            const launcher_common::UniqueRegKey key = CreateKey(keyPath);
            EXPECT_WIN32_OK(SetExactValue(key.get(), c.name, c.data));
        }

        expectChildStarted(L"url=zev://x");
        expectWholeRunLogged();
        EXPECT_TRUE(logHas(c.logged)) << c.logged;
        const launcher_common::UniqueRegKey key = CreateKey(keyPath);
        EXPECT_EQ(QueryData(key.get(), c.name), c.data) << "the launcher changed the value";
    }
}

// The device SDK's id in a form its reader does not expect (another type, no terminator, too long,
// empty) costs the run nothing.
TEST_F(LauncherFaultTest, DeviceSdkIdOfTheWrongTypeDoesNotStopTheRun)
{
    const test_support::DeviceSdkKey sdk;
    const std::uint32_t number = 0x00410041;
    const std::uint64_t wide = 0xD800D800D800D800ULL;
    const RegistryData cases[] = {
        {REG_DWORD, BytesOf(number)},
        {REG_QWORD, BytesOf(wide)},
        {REG_BINARY, "\x01\x02\x03"},
        {REG_SZ, WideBytes(L"no-end")},
        {REG_MULTI_SZ, WideBytes(std::wstring(L"a\0b\0\0", 5))},
        {REG_SZ, WideBytes(std::wstring(2000, L'x'))},
        {REG_NONE, ""},
    };
    for (const RegistryData& data : cases) {
        SCOPED_TRACE("type " + std::to_string(data.type) + ", " + std::to_string(data.bytes.size()) + " bytes");
        startOver();
        // As for the registry area: a character after the data keeps the system from completing it.
        const std::string buffer = data.bytes + "!!";
        EXPECT_WIN32_OK(sdk.setDeviceIdData(data.type, buffer.data(), static_cast<DWORD>(data.bytes.size())));
        expectChildStarted(L"");
        expectWholeRunLogged();
    }
}

// A telemetry.dll without Telemetry_InitEnv is not used at all; one without another export skips
// only that call; a file that is no library at all is reported. The run goes on to its end.
TEST_F(LauncherFaultTest, TelemetryLibraryWithoutSomeExportsDoesOnlyWhatItCan)
{
    const std::string notALibrary = "MZ but nothing of a library after it";
    const struct {
        const char* name;
        const char* builtPath;
        std::vector<std::string> calls;
        bool failedToLoad;
    } cases[] = {
        {"without Telemetry_InitEnv", TELEMETRY_STANDIN_NO_INIT_ENV_PATH, {"(unloaded)"}, false},
        {"without Telemetry_StartKibanaService",
         TELEMETRY_STANDIN_NO_KIBANA_START_PATH,
         {"Telemetry_InitEnv", "Telemetry_SetConfig", "Telemetry_StartLogUploadService", "(unloaded)"},
         false},
        {"not a library", nullptr, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        fs::remove(appDir_ / L"telemetry.dll");
        if (c.builtPath) {
            test_support::InstallTelemetryStandin(appDir_, c.builtPath);
        } else {
            test_support::WriteFileBytes(appDir_ / L"telemetry.dll", notALibrary);
        }

        expectChildStarted(L"url=zev://x");
        std::vector<std::string> calls;
        for (const TelemetryCall& call : test_support::TelemetryCalls(appDir_)) {
            calls.push_back(call[0]);
        }
        EXPECT_EQ(calls, c.calls);
        const std::vector<std::string> texts = logTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), kEndBanner);
        EXPECT_EQ(logHas("Failed to load telemetry.dll"), c.failedToLoad);
    }
}

