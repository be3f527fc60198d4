/*
 * Tests launcher_common::from_json, the mapping from parsed JSON onto AppConfig. A table of cases
 * is parsed without exceptions and mapped into a default or filled model. The result is compared
 * member by member with a default model changed as each case says. The fixture records log lines
 * and turns each type-mismatch debug line into "key|reason", so each case also states which keys
 * were refused and in what order. The cases show that a wrong-typed key is skipped with a line
 * while its neighbours still map, that App's Product, UAPC and EnvironmentFlag are not read, and
 * how any JSON number or boolean becomes an int32 LoginMode.
 */
#include "LauncherCommon/Base/AppConfigManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppConfigFields.h"
#include "LauncherCommon/Common/Log.h"
#include "RecordingLogHandler.h"

using launcher_common::AppConfig;
using launcher_common::AppSection;
using nlohmann::json;
using namespace app_config_test;

namespace {

class AppConfigJsonTest : public ::testing::Test {
protected:
    // A fresh recording per test, so lines left by an earlier test are not counted here.
    void SetUp() override { records_ = test_support::RecordLogs(); }

    // The debug lines written so far, each checked for level, source file and function, as
    // "key|reason" with the reason after the library's "[json.exception.type_error.302] ".
    std::vector<std::string> takeFieldErrors()
    {
        // Each line must be head, key, middle, reason. The key is what stands between head and the
        // first middle.
        const std::string head = "Failed to convert value of [";
        const std::string middle = "] from json to type, error:[json.exception.type_error.302] ";
        std::vector<std::string> errors;
        for (const test_support::LogRecord& record : *records_) {
            EXPECT_EQ(record.level, LogLevel::Debug) << record.message;
            EXPECT_EQ(record.fileName, "AppConfigManager.h") << record.message;
            EXPECT_EQ(record.function, "launcher_common::from_json") << record.message;
            const std::size_t keyEnd = record.message.find(middle);
            // An unexpected line fails the test but the loop goes on, so every stray line is
            // reported.
            if (!record.message.starts_with(head) || keyEnd == std::string::npos) {
                ADD_FAILURE() << "unexpected line: " << record.message;
                continue;
            }
            errors.push_back(record.message.substr(head.size(), keyEnd - head.size()) + "|" +
                             record.message.substr(keyEnd + middle.size()));
        }
        // Cleared so the next table row starts with no lines; MapsConfigurationText calls this
        // once per row.
        records_->clear();
        return errors;
    }

    std::shared_ptr<std::vector<test_support::LogRecord>> records_;
};

struct MappingCase {
    const char* name;
    // Parsed as the configuration manager does: no exceptions, so malformed text is discarded.
    const char* text;
    // What the mapped model holds, as changes to the defaults.
    std::function<void(AppConfig&)> expected;
    // Expected lines as "key|reason", in the order they are logged.
    std::vector<std::string> fieldErrors;
    // Map into a model that already holds a value in every member.
    bool intoFilledModel = false;
};

// Leaves a default-constructed model, the expectation for every case whose input maps nothing.
void Defaults(AppConfig&) {}

// Every key of the configuration, each with a value of its own type.
constexpr const char* kFullDocument = R"({
  "_meta_ver": "_meta_ver",
  "App": {"Region": "App.Region", "Language": "App.Language", "Company": "App.Company",
          "ProductDisplayName": "App.ProductDisplayName", "StartMenuDirName": "App.StartMenuDirName",
          "Standalone": true, "Channel": "App.Channel", "SubChannel": "App.SubChannel",
          "LauncherId": "App.LauncherId", "CPS": "App.CPS", "PrimaryGame": "App.PrimaryGame",
          "ClientEnv": "App.ClientEnv", "EnableBetaLogin": true, "WebApiBaseUrl": "App.WebApiBaseUrl",
          "ThirdPartyLogin": {"first": true, "second": false}},
  "FE": {"BridgeName": "FE.BridgeName", "PackageKey": "FE.PackageKey"},
  "Launcher": {"LogDebugMode": true, "PlatApp": "Launcher.PlatApp", "Win7PatchUrl": "Launcher.Win7PatchUrl",
               "Win7PatchMd5": "Launcher.Win7PatchMd5", "Win7PatchEnable": true, "LoginMode": 42,
               "EnableMultiAccount": true},
  "ABTest": {"Url": "ABTest.Url"},
  "Box": {"Url": "Box.Url"},
  "H5Log": {"Url": "H5Log.Url"},
  "DataUpload": {"Url": "DataUpload.Url"},
  "APM": {"AppId": "APM.AppId", "AppKey": "APM.AppKey"},
  "Updater": {"AppId": "Updater.AppId", "AppKey": "Updater.AppKey", "ReportUrl": "Updater.ReportUrl"},
  "Epic": {"EnablePay": true, "ProductId": "Epic.ProductId", "SandboxId": "Epic.SandboxId",
           "DeploymentId": "Epic.DeploymentId", "CredentialsId": "Epic.CredentialsId",
           "CredentialsSecret": "Epic.CredentialsSecret"}
})";

// App is replaced as a whole, so its members without a key come out at their defaults.
void FullDocumentModel(AppConfig& config)
{
    // The full document leaves out Product, UAPC and EnvironmentFlag. They come out at their
    // defaults: Product "ZEV", UAPC empty and the flag off. Every other member matches
    // FilledConfig.
    config = FilledConfig();
    config.App.Product = "ZEV";
    config.App.UAPC.clear();
    config.App.EnvironmentFlag = false;
}

void LoginMode(AppConfig& config, std::int32_t value)
{
    config.Launcher.LoginMode = value;
}

const std::vector<MappingCase> kCases = {
    {"full document", kFullDocument, FullDocumentModel, {}},
    {"empty object", "{}", Defaults, {}},
    {"top level array", R"([{"App": {"Region": "eu"}}])", Defaults, {}},
    {"top level string", R"("text")", Defaults, {}},
    {"top level number", "5", Defaults, {}},
    {"top level null", "null", Defaults, {}},
    {"malformed text", R"({"App": {"Region": "eu"})", Defaults, {}},
    {"trailing text", R"({"App": {"Region": "eu"}} x)", Defaults, {}},
    {"App null, other sections read", R"({"App": null, "FE": {"BridgeName": "b"}})",
     [](AppConfig& c) { c.FE.BridgeName = "b"; }, {}},
    {"App array", R"({"App": [{"Region": "eu"}]})", Defaults, {}},
    {"Region number, next keys still read", R"({"App": {"Region": 5, "Language": "en"}})",
     [](AppConfig& c) { c.App.Language = "en"; }, {"Region|type must be string, but is number"}},
    {"Region null", R"({"App": {"Region": null}})", Defaults, {"Region|type must be string, but is null"}},
    {"keys match case", R"({"App": {"region": "eu"}, "app": {"Region": "eu"}, "Other": 1})", Defaults, {}},
    {"Standalone number", R"({"App": {"Standalone": 1}})", Defaults, {"Standalone|type must be boolean, but is number"}},
    {"Standalone string", R"({"App": {"Standalone": "true"}})", Defaults,
     {"Standalone|type must be boolean, but is string"}},
    {"_meta_ver object", R"({"_meta_ver": {}})", Defaults, {"_meta_ver|type must be string, but is object"}},
    {"Product and UAPC ignored", R"({"App": {"Product": "XYZ", "UAPC": "u", "EnvironmentFlag": true}})", Defaults, {}},
    {"LoginMode 7.9", R"({"Launcher": {"LoginMode": 7.9}})", [](AppConfig& c) { LoginMode(c, 7); }, {}},
    {"LoginMode -7.9", R"({"Launcher": {"LoginMode": -7.9}})", [](AppConfig& c) { LoginMode(c, -7); }, {}},
    {"LoginMode true", R"({"Launcher": {"LoginMode": true}})", [](AppConfig& c) { LoginMode(c, 1); }, {}},
    {"LoginMode false", R"({"Launcher": {"LoginMode": false}})", Defaults, {}},
    {"LoginMode 4294967298", R"({"Launcher": {"LoginMode": 4294967298}})", [](AppConfig& c) { LoginMode(c, 2); }, {}},
    {"LoginMode -1", R"({"Launcher": {"LoginMode": -1}})", [](AppConfig& c) { LoginMode(c, -1); }, {}},
    {"LoginMode 2147483648", R"({"Launcher": {"LoginMode": 2147483648}})",
     [](AppConfig& c) { LoginMode(c, INT32_MIN); }, {}},
    {"LoginMode largest unsigned", R"({"Launcher": {"LoginMode": 18446744073709551615}})",
     [](AppConfig& c) { LoginMode(c, -1); }, {}},
    {"LoginMode -4294967297", R"({"Launcher": {"LoginMode": -4294967297}})", [](AppConfig& c) { LoginMode(c, -1); }, {}},
    {"LoginMode 1e12 clamped", R"({"Launcher": {"LoginMode": 1e12}})", [](AppConfig& c) { LoginMode(c, INT32_MAX); }, {}},
    {"LoginMode -1e12 clamped", R"({"Launcher": {"LoginMode": -1e12}})", [](AppConfig& c) { LoginMode(c, INT32_MIN); }, {}},
    {"LoginMode 1e300 clamped", R"({"Launcher": {"LoginMode": 1e300}})", [](AppConfig& c) { LoginMode(c, INT32_MAX); }, {}},
    {"LoginMode just below the top", R"({"Launcher": {"LoginMode": 2147483647.9}})",
     [](AppConfig& c) { LoginMode(c, INT32_MAX); }, {}},
    {"LoginMode string", R"({"Launcher": {"LoginMode": "5", "EnableMultiAccount": true}})",
     [](AppConfig& c) { c.Launcher.EnableMultiAccount = true; }, {"LoginMode|type must be number, but is string"}},
    {"LoginMode null", R"({"Launcher": {"LoginMode": null}})", Defaults, {"LoginMode|type must be number, but is null"}},
    {"ThirdPartyLogin booleans", R"({"App": {"ThirdPartyLogin": {"b": false, "a": true}}})",
     [](AppConfig& c) { c.App.ThirdPartyLogin = {{"a", true}, {"b", false}}; }, {}},
    {"ThirdPartyLogin with a number is dropped whole", R"({"App": {"ThirdPartyLogin": {"a": true, "b": 1, "c": true}}})",
     Defaults, {"ThirdPartyLogin|type must be boolean, but is number"}},
    {"ThirdPartyLogin array", R"({"App": {"ThirdPartyLogin": [true]}})", Defaults,
     {"ThirdPartyLogin|type must be object, but is array"}},
    {"ThirdPartyLogin empty object", R"({"App": {"ThirdPartyLogin": {}}})", Defaults, {}},
    {"one-Url sections log their own key", R"({"Box": {"Url": 1}, "H5Log": {"Url": "h"}, "DataUpload": {"Url": false}})",
     [](AppConfig& c) { c.H5Log.Url = "h"; },
     {"Url|type must be string, but is number", "Url|type must be string, but is boolean"}},
    {"AppId of APM and Updater", R"({"APM": {"AppId": 1}, "Updater": {"AppKey": [], "ReportUrl": "r"}})",
     [](AppConfig& c) { c.Updater.ReportUrl = "r"; },
     {"AppId|type must be string, but is number", "AppKey|type must be string, but is array"}},
    {"lines in reading order", R"({"Epic": {"EnablePay": "y"}, "Launcher": {"LoginMode": "5"}, "App": {"CPS": 1}})",
     Defaults,
     {"CPS|type must be string, but is number", "LoginMode|type must be number, but is string",
      "EnablePay|type must be boolean, but is string"}},
    {"filled model, empty object", "{}", Defaults, {}, true},
    {"filled model, non-object", "[]", Defaults, {}, true},
    {"filled model, App replaced whole", R"({"App": {"Region": "r"}})",
     [](AppConfig& c) { c.App.Region = "r"; }, {}, true},
};

} // namespace

TEST_F(AppConfigJsonTest, MapsConfigurationText)
{
    for (const MappingCase& row : kCases) {
        SCOPED_TRACE(row.name);
        // Without exceptions, malformed text parses to a discarded value, which from_json treats
        // like any non-object: defaults and no line.
        const json source = json::parse(row.text, nullptr, false);
        // For filled rows the expectation still starts from defaults, so those rows prove that
        // keys absent from the text reset their members instead of keeping the filled values.
        AppConfig config = row.intoFilledModel ? FilledConfig() : AppConfig{};
        launcher_common::from_json(source, config);

        AppConfig expected;
        row.expected(expected);
        ExpectSameConfig(config, expected);
        // The lines are taken per row, which also clears them before the next row maps.
        EXPECT_EQ(takeFieldErrors(), row.fieldErrors);
    }
}

TEST_F(AppConfigJsonTest, JsonLibraryConversionFindsTheMapping)
{
    // get<AppConfig> reaches launcher_common::from_json through argument-dependent lookup. Product
    // has no key here yet reads "ZEV", its default.
    const AppConfig config = json::parse(R"({"App": {"Region": "eu"}, "Launcher": {"LoginMode": 3}})").get<AppConfig>();
    EXPECT_EQ(config.App.Region, "eu");
    EXPECT_EQ(config.App.Product, "ZEV");
    EXPECT_EQ(config.Launcher.LoginMode, 3);
}

TEST_F(AppConfigJsonTest, MappingIntoFilledAppSectionKeepsMembersWithoutKey)
{
    const AppConfig filled = FilledConfig();
    AppConfig expected;
    expected.App.Region = "r";
    expected.App.Product = filled.App.Product;
    expected.App.UAPC = filled.App.UAPC;
    expected.App.EnvironmentFlag = filled.App.EnvironmentFlag;

    AppConfig config;
    config.App = filled.App;
    // Mapping App alone resets the members it reads. Region takes "r", the rest of the read
    // members fall to their defaults, and the "p" and "u" given for Product and UAPC are ignored,
    // so those keep the filled values.
    json::parse(R"({"Region": "r", "Product": "p", "UAPC": "u"})").get_to(config.App);
    ExpectSameConfig(config, expected);

    // A value that is not an object resets the read members the same way, without a line.
    expected.App.Region.clear();
    config.App = filled.App;
    json(nullptr).get_to(config.App);
    ExpectSameConfig(config, expected);
    // Neither mapping above logs a line, even for the null value.
    EXPECT_TRUE(takeFieldErrors().empty());
}
