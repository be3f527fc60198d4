/*
 * Tests AppConfigManager's shared configuration. initialize reads the sealed app.conf.dat from a
 * directory, maps and validates it, and publishes the model that getModel, the channel and
 * environment predicates and buildSingletonName read. The fixture seals text into a temporary
 * directory and records log lines for each call. Further groups cover validateModel's order of
 * required fields, the environment flag as a freshly started process sees it, and
 * syncConfigIniValues reconciling config.ini with the published model in both directions. They
 * also cover loadRegistryValues reading UAPC and the singleton name, which is composed once and
 * then kept. Tests that read the model publish their own configuration first, because the model
 * outlives each test.
 */
#include "LauncherCommon/Base/AppConfigManager.h"

#include <windows.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "AppConfigFields.h"
#include "ChildProcess.h"
#include "ConfigFixture.h"
#include "LauncherCommon/Common/IniFile.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "RecordingLogHandler.h"
#include "RegistryTestKey.h"
#include "TestSupport.h"

using launcher_common::AppConfig;
using launcher_common::AppConfigManager;
using test_support::LogRecord;

namespace {

// The environment variable initialize consults for App.EnvironmentFlag; the tests set and remove
// it with _putenv_s or SetEnvironmentVariableW.
constexpr const char* kFlagVariable = "pz3kq8vn0dwa7ty2mh6rc4bl1xs9ufeg";

// Keeps only the text, so a whole sequence of lines compares in one expectation.
std::vector<std::string> Messages(const std::vector<LogRecord>& records)
{
    std::vector<std::string> messages;
    for (const LogRecord& record : records) {
        messages.push_back(record.message);
    }
    return messages;
}

class AppConfigManagerTest : public ::testing::Test {
protected:
    // Seals the text into the test's application directory and runs initialize on it.
    bool initializeWith(const std::string& plaintext)
    {
        // Recording starts after the file is written, so only initialize's own lines are captured;
        // the directory goes to initialize as UTF-8.
        test_support::WriteSealedConfig(dir_.path(), plaintext);
        logs_ = test_support::RecordLogs();
        return AppConfigManager::initialize(WideToUtf8(dir_.path().wstring()));
    }

    test_support::TempDir dir_;
    std::shared_ptr<std::vector<LogRecord>> logs_;
};

} // namespace

TEST_F(AppConfigManagerTest, PublishesAValidConfigurationAndFixesTheApplicationDirectory)
{
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["UAPC"] = "ignored";
    ASSERT_TRUE(initializeWith(config.dump()));
    EXPECT_TRUE(logs_->empty());
    const AppConfig& model = AppConfigManager::getModel();
    EXPECT_EQ(model.App.Region, "cn");
    EXPECT_EQ(model.App.Company, "LauncherTestCo");
    EXPECT_EQ(model.App.Product, "ZEV");
    EXPECT_EQ(model.App.UAPC, "");
    EXPECT_EQ(model.APM.AppKey, "apm-key");
    EXPECT_EQ(model.App.WebApiBaseUrl, "https://api.example.test");
    // A successful initialize also fixes the application directory to the one it was given.
    EXPECT_EQ(GetApplicationDirectory(), dir_.path().wstring());
}

TEST_F(AppConfigManagerTest, TextThatIsNoConfigurationObjectPublishesNothing)
{
    const std::string valid = test_support::ValidConfigJson().dump();
    // Truncated JSON, a second value after the object, trailing text, an array, a bare number and
    // a leading comment. None maps to an object, so the model stays at defaults and validation's
    // first check, Region, is what fails.
    for (const std::string& text : {std::string("{\"App\":"), valid + " {}", valid + " x", std::string("[1,2]"),
                                    std::string("42"), std::string("// c\n") + valid}) {
        SCOPED_TRACE(text.substr(0, 20));
        EXPECT_FALSE(initializeWith(text));
        EXPECT_EQ(Messages(*logs_), (std::vector<std::string>{"Missing or invalid app config field:model.App.Region",
                                                              "Invalid app config data"}));
        // The field line comes from validateModel, and initialize's own line follows it.
        EXPECT_EQ(logs_->back().function, "launcher_common::AppConfigManager::initialize");
        EXPECT_EQ(logs_->front().function, "launcher_common::AppConfigManager::validateModel");
        EXPECT_EQ(AppConfigManager::getModel().App.Product, "ZEV");
        EXPECT_TRUE(AppConfigManager::getModel().App.Region.empty());
    }
}

TEST_F(AppConfigManagerTest, LoadFailureIsLoggedAfterTheLoadersLine)
{
    logs_ = test_support::RecordLogs();
    EXPECT_FALSE(AppConfigManager::initialize(WideToUtf8(dir_.path().wstring())));
    // The loader names the missing file by its full UTF-8 path, then initialize adds its own line.
    const std::string path = WideToUtf8((dir_.path() / L"app.conf.dat").wstring());
    EXPECT_EQ(Messages(*logs_),
              (std::vector<std::string>{"File not exists:" + path, "Failed to parse app config data"}));
    EXPECT_TRUE(AppConfigManager::getModel().App.Region.empty());
}

TEST_F(AppConfigManagerTest, FailedInitializeKeepsTheModelPublishedBeforeWithItsFlag)
{
    ASSERT_EQ(_putenv_s(kFlagVariable, "1"), 0);
    ASSERT_TRUE(initializeWith(test_support::ValidConfigJson().dump()));
    ASSERT_TRUE(AppConfigManager::getModel().App.EnvironmentFlag);
    const app_config_test::FieldList published = app_config_test::Fields(AppConfigManager::getModel());
    // A run that got as far as the flag would now turn it off.
    ASSERT_EQ(_putenv_s(kFlagVariable, ""), 0);

    nlohmann::json emptyLanguage = test_support::ValidConfigJson();
    emptyLanguage["App"]["Region"] = "eu";
    emptyLanguage["App"]["Language"] = "";
    std::string changedByte = test_support::SealConfigText(test_support::ValidConfigJson().dump());
    // Flips one bit inside the sealed data, which the signature check must reject.
    changedByte[300] = static_cast<char>(changedByte[300] ^ 0x01);
    // Each case fails at a different stage: validation, JSON parsing, the signature check, or
    // finding the file.
    const struct {
        const char* road;
        std::string file; // empty: no file
    } cases[] = {
        {"a required field empty", test_support::SealConfigText(emptyLanguage.dump())},
        {"text that is no JSON", test_support::SealConfigText("{\"App\":")},
        {"a changed byte", changedByte},
        {"no file", ""},
    };
    const std::filesystem::path file = dir_.path() / L"app.conf.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        // Removed each time, so the "no file" case really has none and the others start clean.
        std::filesystem::remove(file);
        if (!c.file.empty()) {
            test_support::WriteFileBytes(file, c.file);
        }
        EXPECT_FALSE(AppConfigManager::initialize(WideToUtf8(dir_.path().wstring())));
        // The whole field list, flag included, must equal the model published before the failures.
        EXPECT_EQ(app_config_test::Fields(AppConfigManager::getModel()), published);
    }
}

TEST(AppConfigManagerValidation, FirstEmptyRequiredFieldIsTheOneLogged)
{
    const struct {
        // Member pointers let one loop fill and then empty each required App field, listed in the
        // order validation checks them.
        std::string launcher_common::AppSection::*field;
        const char* tail;
    } required[] = {
        {&launcher_common::AppSection::Region, "model.App.Region"},
        {&launcher_common::AppSection::Language, "model.App.Language"},
        {&launcher_common::AppSection::Company, "model.App.Company"},
        {&launcher_common::AppSection::Product, "model.App.Product"},
        {&launcher_common::AppSection::Channel, "model.App.Channel"},
        {&launcher_common::AppSection::SubChannel, "model.App.SubChannel"},
        {&launcher_common::AppSection::LauncherId, "model.App.LauncherId"},
        {&launcher_common::AppSection::WebApiBaseUrl, "model.App.WebApiBaseUrl"},
    };
    // For each start position, that field and all later ones are emptied, yet only the first is
    // logged, so validation stops at the first failure. With first = 2, Company through
    // WebApiBaseUrl are empty and only "model.App.Company" is reported.
    for (std::size_t first = 0; first < std::size(required); ++first) {
        SCOPED_TRACE(required[first].tail);
        AppConfig model;
        for (const auto& r : required) {
            model.App.*r.field = "x";
        }
        // Every field from the first one on is empty: only the first is reported.
        for (std::size_t i = first; i < std::size(required); ++i) {
            model.App.*required[i].field = "";
        }
        auto logs = test_support::RecordLogs();
        EXPECT_FALSE(AppConfigManager::validateModel(model));
        EXPECT_EQ(Messages(*logs), std::vector<std::string>{std::string("Missing or invalid app config field:") +
                                                            required[first].tail});
    }
}

TEST(AppConfigManagerValidation, PrimaryGameIsRequiredOnlyForStandaloneBetweenLauncherIdAndUrl)
{
    // Product is left at its default "ZEV", which already counts as present.
    AppConfig model;
    for (auto* field : {&model.App.Region, &model.App.Language, &model.App.Company, &model.App.Channel,
                        &model.App.SubChannel, &model.App.LauncherId}) {
        *field = "x";
    }
    auto logs = test_support::RecordLogs();
    // Not standalone: the missing PrimaryGame is not reported, only the URL.
    EXPECT_FALSE(AppConfigManager::validateModel(model));
    EXPECT_EQ(Messages(*logs), std::vector<std::string>{"Missing or invalid app config field:model.App.WebApiBaseUrl"});

    model.App.Standalone = true;
    logs = test_support::RecordLogs();
    // Standalone: PrimaryGame is reported while the URL is still empty, so it is checked before
    // the URL.
    EXPECT_FALSE(AppConfigManager::validateModel(model));
    EXPECT_EQ(Messages(*logs), std::vector<std::string>{"Missing or invalid app config field:model.App.PrimaryGame"});

    model.App.WebApiBaseUrl = "u";
    model.App.Standalone = false;
    // Passes with PrimaryGame empty once the model is not standalone.
    EXPECT_TRUE(AppConfigManager::validateModel(model));
}

TEST(AppConfigManagerValidation, OneTrailingSlashOfTheUrlIsRemovedAfterTheEmptinessTest)
{
    const std::pair<std::string, std::string> cases[] = {
        {"https://a/", "https://a"}, {"https://a//", "https://a/"}, {"https://a", "https://a"}, {"/", ""}};
    for (const auto& [url, published] : cases) {
        AppConfig model;
        for (auto* field : {&model.App.Region, &model.App.Language, &model.App.Company, &model.App.Channel,
                            &model.App.SubChannel, &model.App.LauncherId}) {
            *field = "x";
        }
        model.App.WebApiBaseUrl = url;
        EXPECT_TRUE(AppConfigManager::validateModel(model)) << url;
        EXPECT_EQ(model.App.WebApiBaseUrl, published) << url;
    }
}

TEST_F(AppConfigManagerTest, EnvironmentVariableWithAValueSetsTheFlag)
{
    ASSERT_EQ(_putenv_s(kFlagVariable, "1"), 0);
    ASSERT_TRUE(initializeWith(test_support::ValidConfigJson().dump()));
    EXPECT_TRUE(AppConfigManager::getModel().App.EnvironmentFlag);
}

TEST_F(AppConfigManagerTest, EnvironmentFlagIsOffWithoutTheVariable)
{
    // The existing comment notes this removes the variable; no initialize in this test sees it.
    ASSERT_EQ(_putenv_s(kFlagVariable, ""), 0); // removes it
    ASSERT_TRUE(initializeWith(test_support::ValidConfigJson().dump()));
    EXPECT_FALSE(AppConfigManager::getModel().App.EnvironmentFlag);
}

TEST_F(AppConfigManagerTest, EnvironmentFlagNeedsAValueInTheProcessEnvironment)
{
    // Each case in a fresh process started with the variable in that state, as a user's shell
    // would start the launcher: the run-time library reads the block the process was given.
    test_support::WriteSealedConfig(dir_.path(), test_support::ValidConfigJson().dump());
    const std::wstring variable = Utf8ToWide(kFlagVariable);
    const struct {
        const wchar_t* value; // null: not set
        const wchar_t* seen;
        const wchar_t* flag;
    } cases[] = {
        {nullptr, L"absent", L"false"},
        {L"", L"=", L"false"},
        {L"0", L"=0", L"true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seen);
        // Set in this process's environment so the child started below inherits it.
        SetEnvironmentVariableW(variable.c_str(), c.value);
        // The probe is run as "config <dir> <variable>" and answers three lines: how it saw the
        // variable, whether initialise succeeded, and the flag.
        const std::vector<std::wstring> answers = test_support::AskProgram(
            test_support::HostPath(LAUNCHER_PROBE_PATH), L"config \"" + dir_.path().wstring() + L"\" " + variable);
        // Removed again, so later tests and children do not inherit it.
        SetEnvironmentVariableW(variable.c_str(), nullptr);
        // A variable that is set but empty leaves the flag off, while "0" turns it on: any
        // non-empty value counts, whatever its text.
        EXPECT_EQ(answers, (std::vector<std::wstring>{c.seen, L"initialised", c.flag}));
    }
}

namespace {

// config.ini reconciliation against a published configuration.
class ConfigIniSyncTest : public AppConfigManagerTest {
protected:
    // Channel, SubChannel, CPS and PrimaryGame get values that can be told apart from the INI's
    // values in the expectations.
    void publish(const std::string& channel, const std::string& subChannel, const std::string& cps = "model-cps")
    {
        nlohmann::json config = test_support::ValidConfigJson();
        config["App"]["Channel"] = channel;
        config["App"]["SubChannel"] = subChannel;
        config["App"]["CPS"] = cps;
        config["App"]["PrimaryGame"] = "model-game";
        ASSERT_TRUE(initializeWith(config.dump()));
    }

    // config.ini inside the test's directory, passed to syncConfigIniValues as a wide path.
    std::wstring ini() const { return (dir_.path() / L"config.ini").wstring(); }
    std::string iniText() const { return test_support::ReadFileBytes(ini()); }
    void writeIni(const std::string& text) const { test_support::WriteFileBytes(ini(), text); }
};

} // namespace

TEST_F(ConfigIniSyncTest, Channel1SubChannel3LeavesTheFileAlone)
{
    // Channel "1" with SubChannel "3" makes sync do nothing, not even create the file.
    publish("1", "3");
    AppConfigManager::syncConfigIniValues(ini());
    EXPECT_FALSE(std::filesystem::exists(ini()));
}

TEST_F(ConfigIniSyncTest, MissingFileIsCreatedWithTheFourKeysFromTheModel)
{
    publish("7", "2", "");
    logs_ = test_support::RecordLogs();
    AppConfigManager::syncConfigIniValues(ini());
    // A successful create logs nothing.
    EXPECT_TRUE(logs_->empty());
    IniFile written(ini());
    EXPECT_EQ(written.getValue("ZEV", "channel"), "7");
    // Keys go into a section named after the product, and cps is written even when its value is
    // empty.
    EXPECT_EQ(written.getValue("ZEV", "sub_channel"), "2");
    EXPECT_TRUE(written.hasKey("ZEV", "cps"));
    EXPECT_EQ(written.getValue("ZEV", "cps"), "");
    EXPECT_EQ(written.getValue("ZEV", "primary_game"), "model-game");
}

TEST_F(ConfigIniSyncTest, CompleteFileWinsAndIsNotRewritten)
{
    // Files the INI writer would not give back byte for byte: only the manager's own check can
    // leave them alone.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"as the writer writes it", "[zev]\r\nCHANNEL = 1\r\nsub_channel=3\r\ncps=ini-cps\r\nprimary_game=ini-game\r\n"},
        {"LF line ends", "[ZEV]\nchannel=1\nsub_channel=3\ncps=ini-cps\nprimary_game=ini-game\n"},
        {"a key given twice", "[ZEV]\r\nchannel=2\r\nsub_channel=3\r\ncps=ini-cps\r\nprimary_game=ini-game\r\n"
                              "channel=1\r\n"},
        {"a line that is neither key nor comment",
         "[ZEV]\r\n# edited by hand\r\nchannel=1\r\nsub_channel=3\r\ncps=ini-cps\r\nprimary_game=ini-game\r\n"},
    };
    // The cases show that the section name and keys match without regard to case, that spaces
    // around "=" are allowed, and that a key given twice takes its last value, as Channel "1"
    // shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        publish("7", "2");
        writeIni(c.text);
        // Setting an old time first makes a rewrite visible through LastWriteTime even when it
        // writes the same bytes.
        const std::uint64_t old = 0x01D00000ULL << 32; // 2014
        ASSERT_TRUE(test_support::SetLastWriteTime(ini(), old));
        AppConfigManager::syncConfigIniValues(ini());

        EXPECT_EQ(iniText(), c.text);
        EXPECT_EQ(test_support::LastWriteTime(ini()), old);

        // A complete file flows the other way: its values replace the published model's.
        const auto& app = AppConfigManager::getModel().App;
        EXPECT_EQ(app.Channel, "1");
        EXPECT_EQ(app.SubChannel, "3");
        EXPECT_EQ(app.CPS, "ini-cps");
        EXPECT_EQ(app.PrimaryGame, "ini-game");
        // The INI made this the special channel; nothing validates it again.
        EXPECT_TRUE(AppConfigManager::isChannel1SubChannel3());
    }
}

TEST_F(ConfigIniSyncTest, EmptyValuesAreFilledFromTheModelAndSaved)
{
    publish("4", "5");
    // An empty channel and the missing cps and primary_game are filled from the model. The
    // non-empty sub_channel is kept and copied into the model, and the leading comment and the
    // other section survive the save.
    writeIni("; kept\r\n[ZEV]\r\nchannel=\r\nsub_channel=8\r\n[other]\r\nx=1\r\n");
    AppConfigManager::syncConfigIniValues(ini());

    IniFile written(ini());
    EXPECT_EQ(written.getValue("ZEV", "channel"), "4");
    EXPECT_EQ(written.getValue("ZEV", "sub_channel"), "8");
    EXPECT_EQ(written.getValue("ZEV", "cps"), "model-cps");
    EXPECT_EQ(written.getValue("ZEV", "primary_game"), "model-game");
    EXPECT_EQ(written.getValue("other", "x"), "1");
    // rfind at position 0 checks that the file still begins with the comment line.
    EXPECT_EQ(iniText().rfind("; kept\r\n", 0), 0u);
    EXPECT_EQ(AppConfigManager::getModel().App.SubChannel, "8");
    EXPECT_EQ(AppConfigManager::getModel().App.Channel, "4");
}

TEST_F(ConfigIniSyncTest, FailedSaveIsLoggedAndTheValuesStay)
{
    publish("4", "5");
    // A directory where the file must go: it can be neither read nor replaced.
    std::filesystem::create_directory(ini());
    logs_ = test_support::RecordLogs();
    AppConfigManager::syncConfigIniValues(ini());
    // The failure gives exactly one line.
    EXPECT_EQ(Messages(*logs_), std::vector<std::string>{"Failed to update config.ini file"});
    // The model keeps its published values.
    EXPECT_EQ(AppConfigManager::getModel().App.Channel, "4");
}

namespace {

class RegistryValuesTest : public ::testing::Test {
protected:
    // The test key is created afresh for each test, with a raw handle held open on it.
    void SetUp() override { ASSERT_EQ(key_.recreate(KEY_ALL_ACCESS, raw_), ERROR_SUCCESS); }
    void TearDown() override
    {
        // The raw handle is closed before the key is removed.
        raw_.reset();
        key_.remove();
    }

    // Loads App.UAPC from the test key and gives the info line.
    std::string load(launcher_common::WinRegistry& registry)
    {
        auto logs = test_support::RecordLogs();
        AppConfigManager::loadRegistryValues(registry);
        // Each load writes exactly one info line, carrying the registry result code and the value.
        EXPECT_EQ(logs->size(), 1u);
        return logs->empty() ? std::string() : logs->front().message;
    }

    test_support::RegistryTestKey key_{L"AppConfigManager"};
    launcher_common::UniqueRegKey raw_;
};

} // namespace

TEST_F(RegistryValuesTest, UapcLosesOneTrailingUnderscore)
{
    const std::pair<std::string, std::string> cases[] = {
        {"abc_", "abc"}, {"abc__", "abc_"}, {"abc", "abc"}, {"_", ""}};
    for (const auto& [stored, published] : cases) {
        launcher_common::WinRegistry registry;
        ASSERT_EQ(registry.open(HKEY_CURRENT_USER, WideToUtf8(key_.path()), launcher_common::WinRegistry::ReadWrite),
                  ERROR_SUCCESS);
        ASSERT_EQ(registry.setStringValue("uapc", stored), ERROR_SUCCESS);
        EXPECT_EQ(load(registry), "Read UAPC from registry result:0, value:" + published);
        EXPECT_EQ(AppConfigManager::getModel().App.UAPC, published);
    }
}

TEST_F(RegistryValuesTest, MissingValueLeavesUapcEmptyAndLogsTheCode)
{
    launcher_common::WinRegistry registry;
    ASSERT_EQ(registry.open(HKEY_CURRENT_USER, WideToUtf8(key_.path()), launcher_common::WinRegistry::Read),
              ERROR_SUCCESS);
    // Result 2 is the Windows code for a value that does not exist.
    EXPECT_EQ(load(registry), "Read UAPC from registry result:2, value:");
    EXPECT_EQ(AppConfigManager::getModel().App.UAPC, "");
}

TEST(AppConfigManagerPredicates, CompareThePublishedTextExactly)
{
    test_support::TempDir dir;
    nlohmann::json config = test_support::ValidConfigJson();
    // "Production" with a capital letter is not taken as production, so the predicates compare
    // text exactly, case included.
    config["App"]["ClientEnv"] = "Production";
    config["App"]["Region"] = "global";
    test_support::PublishConfig(dir.path(), config);
    EXPECT_FALSE(AppConfigManager::isProduction());
    EXPECT_FALSE(AppConfigManager::isPre());
    EXPECT_FALSE(AppConfigManager::isBeta());
    EXPECT_TRUE(AppConfigManager::isGlobal());
    EXPECT_FALSE(AppConfigManager::isChannel1SubChannel3());
}

TEST(AppConfigManagerSingletonName, StandaloneOtherEnvironmentAndTheCache)
{
    test_support::TempDir dir;
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["Standalone"] = true;
    config["App"]["PrimaryGame"] = "game";
    config["App"]["ClientEnv"] = "pre";
    test_support::PublishConfig(dir.path(), config);
    // Product, a fixed identifier, Region, Channel and SubChannel, then for this standalone model
    // the primary game and further parts, and last the non-production environment "pre".
    const std::string expected = "ZEV-44a769b2-e317-4166-8896-325fbd1e0741-cn-1-1-game-launcher-test-id-pre";
    EXPECT_EQ(AppConfigManager::buildSingletonName(), expected);

    // Composed once: a later configuration does not change it.
    config["App"]["Region"] = "eu";
    test_support::PublishConfig(dir.path(), config);
    // The name is composed on the first call and then kept, so the Region "eu" published since
    // does not show.
    EXPECT_EQ(AppConfigManager::buildSingletonName(), expected);
}

TEST(AppConfigManagerSingletonName, ProductionHasNoEnvironmentAndEmptyEnvironmentEndsInADash)
{
    test_support::TempDir dir;
    nlohmann::json config = test_support::ValidConfigJson();
    config["App"]["ClientEnv"] = "";
    test_support::PublishConfig(dir.path(), config);
    // An empty environment is not production, so the name gets the "-" separator with nothing
    // after it.
    EXPECT_EQ(AppConfigManager::buildSingletonName(), "ZEV-44a769b2-e317-4166-8896-325fbd1e0741-cn-1-1-");
}

TEST(AppConfigManagerSingletonName, ProductionNameEndsWithTheSubChannel)
{
    test_support::TempDir dir;
    test_support::PublishConfig(dir.path(), test_support::ValidConfigJson());
    // The environment in ValidConfigJson is treated as production, so no environment part follows
    // SubChannel.
    EXPECT_EQ(AppConfigManager::buildSingletonName(), "ZEV-44a769b2-e317-4166-8896-325fbd1e0741-cn-1-1");
}
