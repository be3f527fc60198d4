/*
 * Builds sealed app.conf.dat contents for tests and publishes them. The signing key is the private
 * key file named by LAUNCHER_CONFIG_TEST_PRIVATE_KEY, read through HostPath. SealConfigText
 * encrypts with the build's AES key text and signs. SignConfigBody signs arbitrary bytes so that
 * tests can feed malformed bodies. WriteSealedConfig stores sealed text in a directory, and
 * PublishConfig then loads it through AppConfigManager::initialize.
 */
#include "ConfigFixture.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/AppConfigCrypto.h"
#include "LauncherCommon/Common/Crypto.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "TestSupport.h"

namespace test_support {

nlohmann::json ValidConfigJson()
{
    return {
        {"_meta_ver", "1"},
        {"App",
         {{"Region", "cn"},
          {"Language", "zh-cn"},
          {"Company", "LauncherTestCo"},
          {"ProductDisplayName", "ZEV Test"},
          {"Standalone", false},
          {"Channel", "1"},
          {"SubChannel", "1"},
          {"LauncherId", "launcher-test-id"},
          {"CPS", "test-cps"},
          {"PrimaryGame", ""},
          {"ClientEnv", "production"},
          {"WebApiBaseUrl", "https://api.example.test/"}}},
        {"Launcher", {{"PlatApp", "plat-app"}}},
        {"H5Log", {{"Url", "h5log-service"}}},
        {"DataUpload", {{"Url", "data-upload-service"}}},
        {"APM", {{"AppId", "apm-id"}, {"AppKey", "apm-key"}}},
        {"Updater", {{"AppId", "updater-id"}, {"AppKey", "updater-key"}}},
    };
}

namespace {

const std::string& PrivateKey()
{
    // Read once per process on first use; later calls reuse the same bytes.
    static const std::string key = ReadFileBytes(HostPath(LAUNCHER_CONFIG_TEST_PRIVATE_KEY));
    return key;
}

} // namespace

std::string SealConfigText(const std::string& plaintext)
{
    const std::vector<uint8_t> sealed = SealAppConfig(std::vector<uint8_t>(plaintext.begin(), plaintext.end()),
                                                      launcher_common::Details::kConfigAesKeyText, PrivateKey());
    // An empty result means sealing failed. The test is marked failed but still receives the empty
    // text.
    EXPECT_FALSE(sealed.empty()) << "cannot sign with " << LAUNCHER_CONFIG_TEST_PRIVATE_KEY;
    return std::string(sealed.begin(), sealed.end());
}

std::string SignConfigBody(const std::string& ivAndCiphertext)
{
    const std::vector<uint8_t> signature = Crypto::RsaSign(PrivateKey(), ivAndCiphertext);
    // A 2048-bit RSA key gives a 256-byte signature. Any other size fails the test, but the text
    // is still returned.
    EXPECT_EQ(signature.size(), 256u) << "cannot sign with " << LAUNCHER_CONFIG_TEST_PRIVATE_KEY;
    // Layout: the signature bytes, then the initialisation vector and ciphertext unchanged.
    return std::string(signature.begin(), signature.end()) + ivAndCiphertext;
}

void WriteSealedConfig(const std::filesystem::path& dir, const std::string& plaintext)
{
    WriteFileBytes(dir / launcher_common::Details::kConfigFileName, SealConfigText(plaintext));
}

void PublishConfig(const std::filesystem::path& dir, const nlohmann::json& config)
{
    // dump() without indentation gives compact JSON, which is sealed as is.
    WriteSealedConfig(dir, config.dump());
    // ASSERT_TRUE in a void function returns only from PublishConfig, so the calling test goes on
    // unless it checks for failure.
    ASSERT_TRUE(launcher_common::AppConfigManager::initialize(WideToUtf8(dir.wstring())));
}

} // namespace test_support
