#pragma once

// A staged installation of the start-up program, as a user has it: the launcher directory with
// launcher.exe, the version directory with the recording ZEV.exe stand-in. Tests start
// launcher.exe from it as a user would and read what the stand-in recorded.
#include <windows.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"

namespace test_support {

namespace fs = std::filesystem;

class StagedLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(appDir_);
        fs::copy_file(HostPath(LAUNCHER_EXE_PATH), launcherDir_ / L"launcher.exe");
        fs::copy_file(HostPath(ZEV_STANDIN_EXE_PATH), appDir_ / L"ZEV.exe");
        // The launcher hands its environment on, so the stand-in finds the event names here.
        const std::wstring suffix = std::to_wstring(GetCurrentProcessId());
        const std::wstring doneName = L"Local\\zev-standin-done-" + suffix;
        holdName_ = L"Local\\zev-standin-hold-" + suffix;
        done_.reset(CreateEventW(nullptr, TRUE, FALSE, doneName.c_str()));
        ASSERT_TRUE(done_.valid());
        SetEnvironmentVariableW(L"ZEV_STANDIN_DONE_EVENT", doneName.c_str());
        // Values from elsewhere that the launcher must empty for its child.
        SetEnvironmentVariableW(L"QT_PLUGIN_PATH", L"C:\\elsewhere\\plugins");
        SetEnvironmentVariableW(L"QT_QPA_PLATFORM_PLUGIN_PATH", L"C:\\elsewhere\\platforms");
    }

    std::wstring launcherPath() const { return (launcherDir_ / L"launcher.exe").wstring(); }

    // Starts the launcher with the given argument tail from a directory of its own and waits for
    // it to end; gives its exit code.
    DWORD runWithTail(const std::wstring& tail)
    {
        return static_cast<DWORD>(RunProgram(launcherPath(), tail, root_.path()));
    }

    nlohmann::json waitForRecord()
    {
        EXPECT_EQ(WaitForSingleObject(done_.get(), kHangGuardMs), WAIT_OBJECT_0)
            << "ZEV.exe never recorded";
        return nlohmann::json::parse(ReadFileBytes(recordPath_));
    }

    std::string childCommandLine(const std::wstring& tail) const
    {
        return WideToUtf8(L"\"" + (appDir_ / L"ZEV.exe").wstring() + L"\" " + tail);
    }

    TempDir root_;
    fs::path launcherDir_ = root_ / L"launcher";
    fs::path appDir_ = launcherDir_ / L"" LAUNCHER_PRODUCT_VERSION;
    fs::path recordPath_ = appDir_ / L"zev-record.json";
    std::wstring holdName_;
    launcher_common::UniqueHandle done_;
};

} // namespace test_support
