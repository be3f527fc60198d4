#pragma once

// The whole start-up as a user gets it: a staged installation with a sealed configuration,
// config.ini and the recording telemetry library and main client, under a company name of the
// test's own, so its data root and registry key are the test's alone.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfigFixture.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LogLines.h"
#include "StagedLauncher.h"
#include "TelemetryStandin.h"
#include "TestCompany.h"
#include "TestSupport.h"

namespace test_support {

class LauncherFullRunTest : public StagedLauncherTest {
protected:
    void SetUp() override
    {
        StagedLauncherTest::SetUp();
        company_.remove();
        config_ = ValidConfigJson();
        config_["App"]["Company"] = company_.name();
        config_["App"]["CPS"] = "";
        WriteSealedConfig(appDir_, config_.dump());
        WriteFileBytes(configIni(), "[ZEV]\r\nchannel=\r\nprimary_game=from-ini\r\n");
        InstallTelemetryStandin(appDir_, TELEMETRY_STANDIN_PATH);
    }

    void TearDown() override { company_.remove(); }

    std::filesystem::path configIni() const { return launcherDir_ / L"config.ini"; }
    std::filesystem::path dataRoot() const { return company_.roamingDir() / L"ZEV" / channelDir_; }
    std::filesystem::path logFile() const { return dataRoot() / L"logs" / L"launcher.log"; }
    std::string registryPath() const
    {
        return WideToUtf8(company_.keyPath() + L"\\ZEV\\" + channelDir_);
    }

    // The messages of launcher.log, each without its time, process and level prefix.
    std::vector<std::string> logMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : Lines(ReadFileBytes(logFile()))) {
            messages.push_back(MessageOf(line));
        }
        return messages;
    }

    // The texts of this run's log records, without their prefixes.
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& message : logMessages()) {
            texts.push_back(TextOf(message));
        }
        return texts;
    }

    // The run that every failure road must still give the user: the main client started with the
    // argument tail, exit code 0.
    void expectChildStarted(const std::wstring& tail)
    {
        EXPECT_EQ(runWithTail(tail), 0u);
        EXPECT_EQ(waitForRecord()["command_line"], childCommandLine(tail));
    }

    // Ready for one more run: no record of the main client or the telemetry library left.
    void forgetLastRun()
    {
        ResetEvent(done_.get());
        std::filesystem::remove(recordPath_);
        std::filesystem::remove(appDir_ / L"telemetry-record.txt");
    }

    // Ready for one more case: no data root or registry key either.
    void startOver()
    {
        company_.remove();
        forgetLastRun();
    }

    // Its data root and registry key are gone before and after each test.
    TestCompany company_{L"e2e"};
    // The channel component of the data root and the key path, Channel_SubChannel as the run
    // takes them after reconciling config.ini.
    std::wstring channelDir_ = L"1_1";
    nlohmann::json config_;
};

} // namespace test_support
