#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DeviceSdkKey.h"
#include "RecordingLogHandler.h"
#include "RegistryTestKey.h"
#include "TelemetryStandin.h"
#include "TestCompany.h"
#include "TestSupport.h"

// What the data-upload record is gathered from, as start-up leaves it: a published configuration
// whose Company is the test's own, the registry area it names below HKCU\Software (removed in
// SetUp and TearDown), the device SDK key moved aside, and the recording telemetry.dll in the
// application directory with its environment handed over. Every log record is kept.
class DataUploadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // For the life of the process: the telemetry library stays loaded until exit.
    static const test_support::TempDir& appDir();
    // The test's own Company, the first component below HKCU\Software.
    static std::string company();
    // The test configuration with the test's own Company.
    static nlohmann::json config();
    // Publishes a configuration (again, into the same application directory) and reads App.UAPC
    // from the registry area, as start-up does.
    static void publish(const nlohmann::json& config);
    // Sets a text value of the registry area, at its root or in a sub key (created when missing).
    static void setAreaValue(const std::string& name, const std::string& text, const std::string& subKey = {});
    static void deleteAreaValue(const std::string& name);
    // The usual sources of the record: "Source" source-1, "uapc" abc, "uapc_md5" def,
    // "InstallPath" the application directory, sub key 1_1 with "DeviceID" device-1-1, the SDK's
    // device id sdk-device; then the configuration is published again to read "uapc".
    void prepareSources();

    std::vector<test_support::TelemetryCall> telemetryCalls() const;
    // The records the library received through Telemetry_ReportToLogUpload, as sent and parsed.
    std::vector<std::string> sentTexts() const;
    std::vector<nlohmann::json> sentRecords() const;

    // The messages of the kept log records that a function wrote.
    std::vector<std::string> messagesFrom(const std::string& function) const;

    std::shared_ptr<std::vector<test_support::LogRecord>> logs;
    test_support::DeviceSdkKey sdkKey;

private:
    test_support::TestCompany company_{L"co"};
};
