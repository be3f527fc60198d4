#pragma once

// The whole start-up as a user gets it: a staged installation with a sealed configuration,
// config.ini and the recording telemetry library and main client, under a company name of the
// test's own, so its data root and registry key are the test's alone.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfigFixture.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LogLines.h"
#include "StagedLauncher.h"
#include "TelemetryStandin.h"
#include "TestSupport.h"

namespace test_support {

class LauncherFullRunTest : public StagedLauncherTest {
protected:
    void SetUp() override
    {
        StagedLauncherTest::SetUp();
        company_ = "LauncherE2E-" + std::to_string(GetCurrentProcessId());
        removeUserData();
        config_ = ValidConfigJson();
        config_["App"]["Company"] = company_;
        config_["App"]["CPS"] = "";
        WriteSealedConfig(appDir_, config_.dump());
        WriteFileBytes(configIni(), "[ZEV]\r\nchannel=\r\nprimary_game=from-ini\r\n");
        std::filesystem::copy_file(HostPath(TELEMETRY_STANDIN_DLL_PATH), appDir_ / L"telemetry.dll");
    }

    void TearDown() override { removeUserData(); }

    // The data root and registry key of the test's own company, gone before and after each test.
    void removeUserData() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(GetRoamingAppDataDirectory()) / Utf8ToWide(company_),
                                    ignored);
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + Utf8ToWide(company_)).c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + Utf8ToWide(company_)).c_str());
    }

    std::filesystem::path configIni() const { return launcherDir_ / L"config.ini"; }
    std::filesystem::path dataRoot() const
    {
        return std::filesystem::path(GetRoamingAppDataDirectory()) / Utf8ToWide(company_) / L"ZEV" / L"1_1";
    }
    std::filesystem::path logFile() const { return dataRoot() / L"logs" / L"launcher.log"; }
    std::string registryPath() const { return "Software\\" + company_ + "\\ZEV\\1_1"; }

    // The messages of launcher.log, each without its time, process and level prefix.
    std::vector<std::string> logMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : Lines(ReadFileBytes(logFile()))) {
            messages.push_back(MessageOf(line));
        }
        return messages;
    }

    // The run that every failure road must still give the user: the main client started with the
    // argument tail, exit code 0.
    void expectChildStarted(const std::wstring& tail)
    {
        EXPECT_EQ(runWithTail(tail), 0u);
        EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(tail));
    }

    std::string company_;
    nlohmann::json config_;
};

} // namespace test_support
