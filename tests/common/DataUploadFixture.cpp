#include "DataUploadFixture.h"

#include "ConfigFixture.h"
#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/RegistryManager.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/StringUtils.h"

using launcher_common::RegistryManager;

void DataUploadFixture::SetUp()
{
    // Recording starts first, so lines written during SetUp are kept as well.
    logs = test_support::RecordLogs();
    // Removal comes before publishing, so values left by an earlier run cannot reach the record.
    company_.remove();
    test_support::InstallTelemetryStandin(appDir().path(), TELEMETRY_STANDIN_PATH);
    publish(config());
    // Runs after publish, since the model it takes comes from the configuration just published.
    ASSERT_TRUE(RegistryManager::instance().initialize(launcher_common::AppConfigManager::getModel()));
    launcher_common::TelemetryManager::instance().initEnv("modules", 0, 1);
}

void DataUploadFixture::TearDown()
{
    RegistryManager::instance().close();
    company_.remove();
}

const test_support::TempDir& DataUploadFixture::appDir()
{
    return test_support::LastingAppDir();
}

std::string DataUploadFixture::company()
{
    return test_support::TestCompany(L"co").name();
}

nlohmann::json DataUploadFixture::config()
{
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["Company"] = company();
    return config;
}

void DataUploadFixture::publish(const nlohmann::json& config)
{
    test_support::PublishConfig(appDir().path(), config);
    // Registry values are read again after every publish, so the second publish in prepareSources
    // picks up "uapc" written after the first.
    launcher_common::AppConfigManager::loadRegistryValues(RegistryManager::instance().getRootKey());
}

void DataUploadFixture::setAreaValue(const std::string& name, const std::string& text, const std::string& subKey)
{
    ASSERT_TRUE(RegistryManager::instance().setStringValue(name, text, subKey)) << name;
}

void DataUploadFixture::deleteAreaValue(const std::string& name)
{
    RegistryManager::instance().getRootKey().deleteValue(name);
}

void DataUploadFixture::prepareSources()
{
    setAreaValue("Source", "source-1");
    setAreaValue("uapc", "abc");
    setAreaValue("uapc_md5", "def");
    setAreaValue("InstallPath", WideToUtf8(appDir().path().wstring()));
    setAreaValue("DeviceID", "device-1-1", "1_1");
    ASSERT_EQ(sdkKey.setDeviceId(L"sdk-device"), ERROR_SUCCESS);
    publish(config());
}

std::vector<test_support::TelemetryCall> DataUploadFixture::telemetryCalls() const
{
    return test_support::TelemetryCalls(appDir().path());
}

std::vector<std::string> DataUploadFixture::sentTexts() const
{
    std::vector<std::string> texts;
    for (const test_support::TelemetryCall& call : telemetryCalls()) {
        // Only Telemetry_ReportToLogUpload calls count; each must have five fields with the fixed
        // service name, "0" and "true", and field 2 is the record text.
        if (call.at(0) == "Telemetry_ReportToLogUpload") {
            EXPECT_EQ(call.size(), 5u);
            EXPECT_EQ(call.at(1), "data-upload-service");
            EXPECT_EQ(call.at(3), "0");
            EXPECT_EQ(call.at(4), "true");
            texts.push_back(call.at(2));
        }
    }
    return texts;
}

std::vector<nlohmann::json> DataUploadFixture::sentRecords() const
{
    std::vector<nlohmann::json> records;
    for (const std::string& text : sentTexts()) {
        records.push_back(nlohmann::json::parse(text));
    }
    return records;
}

std::vector<std::string> DataUploadFixture::messagesFrom(const std::string& function) const
{
    std::vector<std::string> messages;
    for (const test_support::LogRecord& record : *logs) {
        if (record.function == function) {
            messages.push_back(record.message);
        }
    }
    return messages;
}
