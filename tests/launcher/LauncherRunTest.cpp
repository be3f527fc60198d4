// Whole runs of launcher.exe as a user starts it, from a staged installation: the launcher
// directory with launcher.exe, the version directory with the recording ZEV.exe stand-in.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"
#include "StagedLauncher.h"
#include "VersionResource.h"

namespace {

namespace fs = std::filesystem;
using launcher_common::UniqueHandle;
using nlohmann::json;

using LauncherRunTest = test_support::StagedLauncherTest;

// The argument tail reaches the main client character for character, after its quoted path.
TEST_F(LauncherRunTest, ChildGetsTailVerbatim)
{
    const std::wstring tails[] = {
        L"url=\"zev://launch?game=zev&region=os&name=a b\"",
        L"data=eyJhIjoxfQ== --update \"two words\" \"a \\\"quoted\\\" one\"",
        L"plain  double  blanks kept ",
        L"",
    };
    for (const auto& tail : tails) {
        SCOPED_TRACE(WideToUtf8(tail));
        ResetEvent(done_.get());
        fs::remove(recordPath_);
        EXPECT_EQ(runWithTail(tail), 0u);
        const json record = waitForRecord();
        EXPECT_EQ(record["command_line"], childCommandLine(tail));
        EXPECT_EQ(record["working_directory"], WideToUtf8(launcherDir_.wstring()));
        EXPECT_EQ(record["QT_PLUGIN_PATH"], "");
        EXPECT_EQ(record["QT_QPA_PLATFORM_PLUGIN_PATH"], "");
    }
}

// The stand-in waits for an event before it records; the launcher ends all the same.
TEST_F(LauncherRunTest, DoesNotWaitForTheChild)
{
    const UniqueHandle hold(CreateEventW(nullptr, TRUE, FALSE, holdName_.c_str()));
    ASSERT_TRUE(hold.valid());
    SetEnvironmentVariableW(L"ZEV_STANDIN_HOLD_EVENT", holdName_.c_str());
    EXPECT_EQ(runWithTail(L"url=zev://x"), 0u);
    EXPECT_FALSE(fs::exists(recordPath_)) << "the child finished before it was released";
    SetEvent(hold.get());
    EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(L"url=zev://x"));
}

// [2-0] box (which returns at once without a display), then -1.
TEST_F(LauncherRunTest, MissingMainClientEndsWithMinusOne)
{
    fs::remove(appDir_ / L"ZEV.exe");
    EXPECT_EQ(runWithTail(L"url=zev://x"), static_cast<DWORD>(-1));
    EXPECT_FALSE(fs::exists(recordPath_));
}

// Without its own version the launcher cannot tell its application directory: it ends with -1
// after the [1-2] box, before the swap and the launch.
TEST_F(LauncherRunTest, VersionWithoutFixedInfoEndsBeforeSwapAndLaunch)
{
    ASSERT_TRUE(WriteVersionResourceWithoutFixedInfo(launcherDir_ / L"launcher.exe"));
    fs::create_directories(appDir_ / L"temp");
    test_support::WriteFileBytes(appDir_ / L"temp" / L"core.dll", "new core");
    const std::string request = R"({"need_replace_file_list":[{"name":"core.dll"}]})";
    test_support::WriteFileBytes(appDir_ / L"app.replace.req.dat", request);

    EXPECT_EQ(runWithTail(L"url=zev://x"), static_cast<DWORD>(-1));
    EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"app.replace.req.dat"), request);
    EXPECT_FALSE(fs::exists(appDir_ / L"core.dll"));
    EXPECT_FALSE(fs::exists(appDir_ / L"app.replace.resp.dat"));
    EXPECT_FALSE(fs::exists(recordPath_));
}

// Pending components are in place and answered before the main client starts: the client itself
// records what it finds when it starts.
TEST_F(LauncherRunTest, SwapsComponentsBeforeLaunch)
{
    SetEnvironmentVariableW(L"ZEV_STANDIN_READ_FILES",
                            L"core.dll|plugins\\render.dll|app.replace.req.dat|app.replace.resp.dat");
    fs::create_directories(appDir_ / L"temp" / L"plugins");
    test_support::WriteFileBytes(appDir_ / L"core.dll", "old core");
    test_support::WriteFileBytes(appDir_ / L"temp" / L"core.dll", "new core");
    test_support::WriteFileBytes(appDir_ / L"temp" / L"plugins" / L"render.dll", "new render");
    test_support::WriteFileBytes(appDir_ / L"app.replace.req.dat",
                                 R"({"id":"e2e","need_replace_file_list":[{"name":"core.dll"},)"
                                 R"({"name":"plugins\\render.dll"}]})");
    EXPECT_EQ(runWithTail(L""), 0u);
    const json found = waitForRecord()["files"];
    EXPECT_EQ(found["core.dll"], "new core");
    EXPECT_EQ(found["plugins\\render.dll"], "new render");
    EXPECT_TRUE(found["app.replace.req.dat"].is_null());
    ASSERT_TRUE(found["app.replace.resp.dat"].is_string());
    EXPECT_EQ(json::parse(found["app.replace.resp.dat"].get<std::string>())["id"], "e2e");

    EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"core.dll"), "new core");
    EXPECT_EQ(test_support::ReadFileBytes(appDir_ / L"plugins" / L"render.dll"), "new render");
    EXPECT_FALSE(fs::exists(appDir_ / L"app.replace.req.dat"));
    const json response = json::parse(test_support::ReadFileBytes(appDir_ / L"app.replace.resp.dat"));
    EXPECT_EQ(response["id"], "e2e");
    EXPECT_EQ(response["reportData"]["result"], 0);
}

} // namespace
