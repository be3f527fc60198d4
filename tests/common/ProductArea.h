#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ConfigFixture.h"
#include "RecordingLogHandler.h"
#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RegistryTestKey.h"
#include "TestCompany.h"
#include "TestSupport.h"

// What the data-directory tree and the registry area tests share: the product's place built from
// one configuration, and a published configuration of the test's own.
namespace product_area_test {

// One way the configuration shapes the product's place below Company.
struct AreaCase {
    const char* name;
    const char* clientEnv;
    bool standalone;
    const wchar_t* belowCompany;
};

inline const AreaCase kAreaCases[] = {
    {"Production", "production", false, L"ZEV\\1_1"},
    {"Pre", "pre", false, L"ZEV\\1_1"},
    {"Beta", "beta", false, L"ZEV\\beta\\1_1"},
    {"OtherEnvironment", "qa", false, L"ZEV\\qa\\1_1"},
    {"EnvironmentCaseMatters", "Production", false, L"ZEV\\Production\\1_1"},
    {"NoEnvironment", "", false, L"ZEV\\1_1"},
    {"StandaloneProduction", "production", true, L"ZEV\\standalone\\1_1\\game-a\\launcher-test-id"},
    {"StandaloneBeta", "beta", true, L"ZEV\\beta\\standalone\\1_1\\game-a\\launcher-test-id"},
};

inline void PrintTo(const AreaCase& areaCase, std::ostream* out)
{
    *out << areaCase.name;
}

using test_support::TestCompany;
using test_support::KeyExists;

// The configuration of a case for the test's Company.
inline nlohmann::json AreaConfig(const std::string& company, const char* clientEnv = "production",
                                 bool standalone = false)
{
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["Company"] = company;
    config["App"]["ClientEnv"] = clientEnv;
    config["App"]["Standalone"] = standalone;
    config["App"]["PrimaryGame"] = standalone ? "game-a" : "";
    return config;
}

// An installation in a temporary folder: the launcher directory with the version directory in it,
// which is made the process's application directory when the first configuration is published.
struct Installation {
    test_support::TempDir launcherDir;
    std::filesystem::path appDir = launcherDir / "1.2.3.4";

    const launcher_common::AppConfig& publish(const nlohmann::json& config) const
    {
        std::filesystem::create_directories(appDir);
        test_support::PublishConfig(appDir, config);
        return launcher_common::AppConfigManager::getModel();
    }
};

// A test of the product's place: its Company, removed before and after the test, an installation,
// and the log lines written meanwhile.
class ProductAreaTest : public ::testing::Test {
protected:
    void SetUp() override { company_.remove(); }
    void TearDown() override { company_.remove(); }

    TestCompany company_{L"area"};
    Installation installation_;
    std::shared_ptr<std::vector<test_support::LogRecord>> records_ = test_support::RecordLogs();
};

} // namespace product_area_test
