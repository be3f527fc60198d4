/*
 * Exercises the RegistryManager singleton against a throwaway Company key. initialize builds the
 * product's area key from a published configuration. Typed getters and setters then read and write
 * values in that area, or in sub-keys below it. The fixture publishes a configuration,
 * initializes, and clears the recorded log. Each failure check can then demand exactly one error
 * line from RegistryManager.cpp, at error level and naming the failing method. The tests cover the
 * path each configuration yields, reuse of an existing area, failed and repeated initialize, type
 * mismatches, round trips, and calls after close.
 */
#include "LauncherCommon/Base/RegistryManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "LauncherCommon/Common/Log.h"
#include "ProductArea.h"
#include "RecordingLogHandler.h"

using launcher_common::AppConfig;
using launcher_common::RegistryManager;
using test_support::LogRecord;
using namespace product_area_test;

namespace {

// A getter or setter call as a test writes it, and the one error line it must write.
struct FailureCase {
    // Label streamed after each expectation, so a failing case names itself.
    const char* what;
    // Runs one manager call and returns its result, which must be false. The lambdas capture the
    // test's outputs by reference, so the test can check them after all cases have run.
    std::function<bool(RegistryManager&)> call;
    // Fully qualified method name that the log record must carry.
    const char* function;
    const char* line;
};

// Every helper works on the one RegistryManager instance, so the initialize state from earlier in
// a test carries into its later calls.
class RegistryManagerTest : public ProductAreaTest {
protected:
    // The registry path below HKEY_CURRENT_USER of the area of the default test configuration.
    std::wstring areaPath() const { return company_.keyPath() + L"\\ZEV\\1_1"; }

    // Publishes the configuration and opens the registry area from it.
    void initialize(const nlohmann::json& config)
    {
        // Publishing first makes this configuration the model that initialize reads. Clearing the
        // records afterwards keeps any lines written while initializing out of the later checks.
        ASSERT_TRUE(RegistryManager::instance().initialize(installation_.publish(config)));
        records_->clear();
    }

    void expectFailures(const std::vector<FailureCase>& cases)
    {
        for (const FailureCase& c : cases) {
            // Cleared for each case, so the size check counts only that call's lines.
            records_->clear();
            EXPECT_FALSE(c.call(RegistryManager::instance())) << c.what;
            // ASSERT inside this void helper returns from the helper. A case that logs zero or two
            // lines therefore ends the loop before its field checks read the wrong record.
            ASSERT_EQ(records_->size(), 1u) << c.what;
            EXPECT_EQ(records_->back().message, c.line) << c.what;
            EXPECT_EQ(records_->back().function, c.function) << c.what;
            EXPECT_EQ(records_->back().level, LogLevel::Error) << c.what;
            EXPECT_EQ(records_->back().fileName, "RegistryManager.cpp") << c.what;
        }
    }

    const LogRecord& onlyError() const
    {
        EXPECT_EQ(records_->size(), 1u);
        // Returned when nothing was logged. Callers can then read its fields after the size
        // expectation has failed, instead of touching an empty vector.
        static const LogRecord none;
        return records_->empty() ? none : records_->back();
    }
};

// Runs the path test once for each entry of kAreaCases.
class RegistryAreaPathTest : public RegistryManagerTest, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(RegistryAreaPathTest, CreatesTheWholeChainBelowSoftware)
{
    const AreaCase& c = GetParam();
    const std::wstring companyKey = company_.keyPath();
    // SetUp removed the Company, so every key found afterwards was made by this initialize.
    ASSERT_FALSE(KeyExists(companyKey));

    const AppConfig& config = installation_.publish(AreaConfig(company_.name(), c.clientEnv, c.standalone));
    ASSERT_TRUE(RegistryManager::instance().initialize(config));

    // For example, the Beta case must yield Company\ZEV\beta\1_1, and StandaloneBeta must yield
    // Company\ZEV\beta\standalone\1_1\game-a\launcher-test-id, with every key in between.
    EXPECT_TRUE(KeyExists(companyKey + L"\\" + c.belowCompany));
    EXPECT_NE(RegistryManager::instance().getRootKey().handle(), nullptr);
    EXPECT_TRUE(records_->empty());
    // The root key is the area itself: a value written through it lies there.
    ASSERT_TRUE(RegistryManager::instance().setStringValue("probe", "here"));
    wchar_t text[16] = {};
    // RegGetValueW takes the buffer size in bytes. Sixteen wide characters give 32 bytes, which is
    // enough for the 10 bytes of "here" and its terminator.
    DWORD size = sizeof(text);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (companyKey + L"\\" + c.belowCompany).c_str(), L"probe", RRF_RT_REG_SZ,
                           nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"here");
}

INSTANTIATE_TEST_SUITE_P(Configurations, RegistryAreaPathTest, testing::ValuesIn(kAreaCases),
                         test_support::CaseName<AreaCase>);

TEST_F(RegistryManagerTest, OpensAnAreaAnEarlierRunCreated)
{
    HKEY earlier = nullptr;
    // An area key made directly through the system, as an earlier run would leave it. initialize
    // must open this key rather than replace it, so the value written here stays readable.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, areaPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &earlier,
                              nullptr),
              ERROR_SUCCESS);
    const wchar_t uapc[] = L"abc_";
    // sizeof counts the terminator: five wide characters, 10 bytes, are stored as REG_SZ.
    RegSetValueExW(earlier, L"uapc", 0, REG_SZ, reinterpret_cast<const BYTE*>(uapc), sizeof(uapc));
    RegCloseKey(earlier);

    initialize(AreaConfig(company_.name()));
    std::string text;
    ASSERT_TRUE(RegistryManager::instance().getStringValue("uapc", text));
    EXPECT_EQ(text, "abc_");
}

TEST_F(RegistryManagerTest, ASecondInitializeTouchesNothing)
{
    initialize(AreaConfig(company_.name()));
    // Gone behind the manager's back: a second initialize neither notices nor re-creates it.
    company_.remove();
    // This returns true even though its configuration names another area. Neither the removed area
    // nor the beta path comes back.
    EXPECT_TRUE(RegistryManager::instance().initialize(installation_.publish(AreaConfig(company_.name(), "beta"))));
    EXPECT_FALSE(KeyExists(areaPath()));
    EXPECT_FALSE(KeyExists(company_.keyPath() + L"\\ZEV\\beta"));
}

TEST_F(RegistryManagerTest, StandaloneWithoutPrimaryGameCreatesNothing)
{
    // A copy of the published model, so the edits below leave what AppConfigManager holds
    // unchanged.
    AppConfig config = installation_.publish(AreaConfig(company_.name()));
    records_->clear();
    // Standalone areas end in the primary game's name, as the standalone cases show. With
    // PrimaryGame empty, initialize refuses before any key is created, not even the Company.
    config.App.Standalone = true;
    config.App.PrimaryGame.clear();

    EXPECT_FALSE(RegistryManager::instance().initialize(config));
    EXPECT_EQ(onlyError().level, LogLevel::Error);
    EXPECT_EQ(onlyError().function, "launcher_common::RegistryManager::initialize");
    EXPECT_FALSE(KeyExists(company_.keyPath()));
    EXPECT_EQ(RegistryManager::instance().getRootKey().handle(), nullptr);
}

TEST_F(RegistryManagerTest, AChainThatCannotBeCreatedFailsWithTheCode)
{
    AppConfig config = installation_.publish(AreaConfig(company_.name()));
    records_->clear();
    config.App.Product = std::string(300, 'p'); // longer than a key name may be

    EXPECT_FALSE(RegistryManager::instance().initialize(config));
    // The number after the colon is the code the system returned when creating the over-long
    // chain.
    EXPECT_EQ(onlyError().message, "Failed to create/open root registry key  space:87");
    EXPECT_EQ(onlyError().function, "launcher_common::RegistryManager::initialize");
    // A failed initialize leaves no root key open. The later initialize then succeeds, unlike the
    // second initialize after a success, which does nothing.
    EXPECT_EQ(RegistryManager::instance().getRootKey().handle(), nullptr);
    // A failed initialize may be tried again.
    EXPECT_TRUE(RegistryManager::instance().initialize(installation_.publish(AreaConfig(company_.name()))));
}

TEST_F(RegistryManagerTest, GettersReportMissingValuesAndSubKeys)
{
    initialize(AreaConfig(company_.name()));
    // Creates the sub-key "present", so its case fails on the missing value rather than on a
    // missing sub-key.
    ASSERT_TRUE(RegistryManager::instance().setStringValue("other", "x", "present"));
    records_->clear();

    // The outputs start with sentinel values, so the checks after the cases prove that a failed
    // read leaves them untouched.
    std::string text = "kept";
    std::vector<std::uint8_t> bytes = {7};
    std::uint32_t number32 = 7;
    std::uint64_t number64 = 7;
    // The string getter's message for a missing sub-key also names the value, which the other
    // getters' messages do not.
    expectFailures({
        {"string in root", [&](RegistryManager& m) { return m.getStringValue("missing", text); },
         "launcher_common::RegistryManager::getStringValue", "Failed to read registry value:missing, error:2"},
        {"string in sub key", [&](RegistryManager& m) { return m.getStringValue("missing", text, "present"); },
         "launcher_common::RegistryManager::getStringValue", "Failed to read registry value:missing, error:2"},
        {"string, no sub key", [&](RegistryManager& m) { return m.getStringValue("name", text, "absent"); },
         "launcher_common::RegistryManager::getStringValue",
         "Failed to open registry sub key: absent for name: name, error:2"},
        {"binary in root", [&](RegistryManager& m) { return m.getBinaryValue("missing", bytes); },
         "launcher_common::RegistryManager::getBinaryValue", "Failed to read registry value:missing, error:2"},
        {"binary, no sub key", [&](RegistryManager& m) { return m.getBinaryValue("name", bytes, "absent"); },
         "launcher_common::RegistryManager::getBinaryValue", "Failed to open registry sub key:absent, error:2"},
        {"uint32 in root", [&](RegistryManager& m) { return m.getUint32Value("missing", number32); },
         "launcher_common::RegistryManager::getUint32Value", "Failed to read registry value:missing, error:2"},
        {"uint32, no sub key", [&](RegistryManager& m) { return m.getUint32Value("name", number32, "absent"); },
         "launcher_common::RegistryManager::getUint32Value", "Failed to open registry sub key:absent, error:2"},
        {"uint64 in root", [&](RegistryManager& m) { return m.getUint64Value("missing", number64); },
         "launcher_common::RegistryManager::getUint64Value", "Failed to read registry value:missing, error:2"},
        {"uint64, no sub key", [&](RegistryManager& m) { return m.getUint64Value("name", number64, "absent"); },
         "launcher_common::RegistryManager::getUint64Value", "Failed to open registry sub key:absent, error:2"},
    });
    // "kept" also shows that a failed string read neither clears nor partly fills its output.
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{7});
    EXPECT_EQ(number32, 7u);
    EXPECT_EQ(number64, 7u);
    EXPECT_FALSE(KeyExists(areaPath() + L"\\absent")) << "getters never create a sub key";
}

// Each getter checks the stored type. A value of another type fails even when its size would fit,
// as the case reading four binary bytes as a uint32 shows.
TEST_F(RegistryManagerTest, AValueOfAnotherTypeIsNotRead)
{
    initialize(AreaConfig(company_.name()));
    const std::uint8_t four[] = {1, 2, 3, 4};
    ASSERT_TRUE(RegistryManager::instance().setStringValue("text", "abcdefgh"));
    ASSERT_TRUE(RegistryManager::instance().setBinaryValue("four", four, sizeof(four)));
    // The DWORD lives in the sub-key "sub", so the mismatch is also checked on the sub-key path.
    ASSERT_TRUE(RegistryManager::instance().setUint32Value("number", 5, "sub"));

    std::vector<std::uint8_t> bytes = {7};
    std::uint32_t number32 = 7;
    std::uint64_t number64 = 7;
    std::string text = "kept";
    expectFailures({
        {"binary from text", [&](RegistryManager& m) { return m.getBinaryValue("text", bytes); },
         "launcher_common::RegistryManager::getBinaryValue", "Failed to read registry value:text, error:13"},
        {"uint32 from 4 binary bytes", [&](RegistryManager& m) { return m.getUint32Value("four", number32); },
         "launcher_common::RegistryManager::getUint32Value", "Failed to read registry value:four, error:13"},
        {"uint64 from a DWORD", [&](RegistryManager& m) { return m.getUint64Value("number", number64, "sub"); },
         "launcher_common::RegistryManager::getUint64Value", "Failed to read registry value:number, error:13"},
        {"string from a DWORD", [&](RegistryManager& m) { return m.getStringValue("number", text, "sub"); },
         "launcher_common::RegistryManager::getStringValue", "Failed to read registry value:number, error:13"},
        // 18 bytes of text do not fit a DWORD: the system answers first.
        {"uint32 from text", [&](RegistryManager& m) { return m.getUint32Value("text", number32); },
         "launcher_common::RegistryManager::getUint32Value", "Failed to read registry value:text, error:234"},
    });
    // A type mismatch is detected before anything is copied out.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{7}) << "the outputs stay as they were";
    EXPECT_EQ(number32, 7u);
    EXPECT_EQ(number64, 7u);
    EXPECT_EQ(text, "kept");
}

TEST_F(RegistryManagerTest, SettersWriteWhatGettersRead)
{
    initialize(AreaConfig(company_.name()));
    RegistryManager& registry = RegistryManager::instance();
    const std::uint8_t blob[] = {0, 1, 0xFE, 0xFF};
    // The empty sub-key writes in the area itself. The second pass creates both levels of the
    // sub-key on its first setter call.
    for (const std::string subKey : {"", "made\\deeper"}) {
        const std::string text = "Gr\xC3\xBC\xC3\x9F" "e " + subKey; // UTF-8 both ways
        ASSERT_TRUE(registry.setStringValue("s", text, subKey)) << subKey;
        ASSERT_TRUE(registry.setBinaryValue("b", blob, sizeof(blob), subKey)) << subKey;
        ASSERT_TRUE(registry.setUint32Value("d", 0xDEADBEEFu, subKey)) << subKey;
        ASSERT_TRUE(registry.setUint64Value("q", 0x0123456789ABCDEFull, subKey)) << subKey;

        std::string readText;
        std::vector<std::uint8_t> readBytes;
        std::uint32_t read32 = 0;
        std::uint64_t read64 = 0;
        EXPECT_TRUE(registry.getStringValue("s", readText, subKey));
        EXPECT_TRUE(registry.getBinaryValue("b", readBytes, subKey));
        EXPECT_TRUE(registry.getUint32Value("d", read32, subKey));
        EXPECT_TRUE(registry.getUint64Value("q", read64, subKey));
        EXPECT_EQ(readText, text);
        EXPECT_EQ(readBytes, std::vector<std::uint8_t>(std::begin(blob), std::end(blob)));
        EXPECT_EQ(read32, 0xDEADBEEFu);
        EXPECT_EQ(read64, 0x0123456789ABCDEFull);
    }
    // The setters create missing sub-keys, unlike the getters, which fail on them.
    EXPECT_TRUE(KeyExists(areaPath() + L"\\made\\deeper"));
    // subKeys lists only the direct children of the area: "made", not "made\deeper", and nothing
    // from the root pass.
    EXPECT_THAT(registry.subKeys(), testing::ElementsAre("made"));
    EXPECT_TRUE(records_->empty());
}

// A volatile sub-key would lose its values at logoff; the system lets only a lasting key have a
// lasting child.
TEST_F(RegistryManagerTest, SubKeysTheSettersMakeLast)
{
    // The values are written through the setter, so "made\deeper" is created by the manager, not
    // by the test.
    initialize(AreaConfig(company_.name()));
    ASSERT_TRUE(RegistryManager::instance().setUint32Value("v", 1, "made\\deeper"));
    launcher_common::WinRegistry child;
    EXPECT_WIN32_OK(child.create(HKEY_CURRENT_USER, WideToUtf8(areaPath()) + "\\made\\deeper\\lasting",
                                 launcher_common::WinRegistry::Read, false));
}

TEST_F(RegistryManagerTest, AfterCloseEveryValueOperationFails)
{
    initialize(AreaConfig(company_.name()));
    RegistryManager& registry = RegistryManager::instance();
    // Closing an area that is already closed still reports success.
    EXPECT_EQ(registry.close(), ERROR_SUCCESS);
    EXPECT_EQ(registry.close(), ERROR_SUCCESS) << "nothing left to close";
    // After close, initialize returns true but leaves the root handle empty, so every value call
    // below has no key to work on.
    EXPECT_TRUE(registry.initialize(launcher_common::AppConfigManager::getModel())) << "initialize does not reopen";
    EXPECT_EQ(registry.getRootKey().handle(), nullptr);
    records_->clear();

    const std::uint8_t byte = 1;
    std::string text;
    // Reads and writes in the root fail at the value. Setters given a sub-key fail while creating
    // that sub-key, before any value is written.
    expectFailures({
        {"read in root", [&](RegistryManager& m) { return m.getStringValue("v", text); },
         "launcher_common::RegistryManager::getStringValue", "Failed to read registry value:v, error:6"},
        {"write in root", [&](RegistryManager& m) { return m.setStringValue("v", "x"); },
         "launcher_common::RegistryManager::setStringValue", "Failed to write registry value:v, error:6"},
        {"binary in sub key", [&](RegistryManager& m) { return m.setBinaryValue("v", &byte, 1, "sub"); },
         "launcher_common::RegistryManager::setBinaryValue", "Failed to create/open registry sub key:sub, error:6"},
        {"uint32 in sub key", [&](RegistryManager& m) { return m.setUint32Value("v", 1, "sub"); },
         "launcher_common::RegistryManager::setUint32Value", "Failed to create/open registry sub key:sub, error:6"},
        {"uint64 in sub key", [&](RegistryManager& m) { return m.setUint64Value("v", 1, "sub"); },
         "launcher_common::RegistryManager::setUint64Value", "Failed to create/open registry sub key:sub, error:6"},
    });
}

} // namespace
