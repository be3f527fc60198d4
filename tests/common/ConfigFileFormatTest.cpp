#include "LauncherCommon/Base/ConfigFileFormat.h"

#include <gtest/gtest.h>

#include <regex>

#include "LauncherCommon/Common/Crypto.h"

using launcher_common::Details::kConfigAesKeyText;
using launcher_common::Details::kConfigFileName;
using launcher_common::Details::kConfigPublicKeyPem;

// Installations and the tools that produce the file rely on this name.
TEST(ConfigFileFormatTest, FileNameIsFixed)
{
    EXPECT_EQ(kConfigFileName, L"app.conf.dat");
}

TEST(ConfigFileFormatTest, AesKeyTextIsBase64OfAnAes256Key)
{
    EXPECT_EQ(kConfigAesKeyText.size(), 44u);
    EXPECT_EQ(Crypto::Base64Decode(kConfigAesKeyText).size(), 32u);
}

// Whatever key the build was configured with, it is embedded in the one 450-character form.
TEST(ConfigFileFormatTest, PublicKeyIsAnRsa2048PemWithSixtyFourCharacterLines)
{
    EXPECT_EQ(kConfigPublicKeyPem.size(), 450u);
    const std::regex shape("-----BEGIN PUBLIC KEY-----\n(?:[A-Za-z0-9+/]{64}\n){6}[A-Za-z0-9+/]{7}[A-Za-z0-9+/=]\n"
                           "-----END PUBLIC KEY-----");
    EXPECT_TRUE(std::regex_match(kConfigPublicKeyPem, shape)) << kConfigPublicKeyPem;
    // RSA encryption under the key gives one block of the modulus size: 2048 bits.
    EXPECT_EQ(Crypto::RsaEncrypt(kConfigPublicKeyPem, std::string("probe")).size(), 256u);
}
