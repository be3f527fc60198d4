/*
 * Tests sealing and opening of the signed, encrypted configuration file. SealAppConfig lays a file
 * out as RSA signature, then IV, then AES ciphertext, and DecryptAppConfig checks the signature
 * with a public key before it decrypts. SignedFile builds files with a valid signature over any
 * content, so a test can reach the decryption step with ciphertext that sealing would never
 * produce. The tests separate two outcomes: rejected or too-short input gives an empty result,
 * while a verified file that cannot be decrypted throws a std::exception.
 */
#include "LauncherCommon/Common/AppConfigCrypto.h"

#include <gtest/gtest.h>

#include <botan/cipher_mode.h>

#include "LauncherCommon/Common/Crypto.h"
#include "TestKeys.h"

using test_support::Bytes;
using test_support::OtherKeyPair;
using test_support::TestKeyPair;

namespace {

const std::string& kAesKeyText = test_support::kTestAesKeyText;
// A fixed IV used only for hand-built files; sealed files carry the IV that sealing picked for
// them.
const std::vector<uint8_t> kIv(16, 0x42);

// A file with a valid signature over any IV and ciphertext, well-formed or not.
std::vector<uint8_t> SignedFile(const std::vector<uint8_t>& ciphertext)
{
    std::vector<uint8_t> signedPart = kIv;
    signedPart.insert(signedPart.end(), ciphertext.begin(), ciphertext.end());
    // The signature covers IV and ciphertext together and is placed first, giving the signature,
    // IV, ciphertext layout that the offsets in the tests below rely on.
    std::vector<uint8_t> file = Crypto::RsaSign(TestKeyPair().privatePem, signedPart);
    file.insert(file.end(), signedPart.begin(), signedPart.end());
    return file;
}

std::vector<uint8_t> Decrypt(const std::vector<uint8_t>& file)
{
    // Opens with the public half of the same test pair that signs, so only the content decides the
    // outcome.
    return DecryptAppConfig(file, kAesKeyText, TestKeyPair().publicPem);
}

} // namespace

TEST(AppConfigCryptoTest, SealedFileDecryptsToItsTextInBothForms)
{
    const auto text = Bytes("{\"App\":{\"Product\":\"ZEV\",\"Channel\":\"Kanal \xc3\xbc\"}}\r\n");
    const auto file = SealAppConfig(text, kAesKeyText, TestKeyPair().privatePem);
    // Padding always adds one to sixteen bytes, so the ciphertext is the next whole block above
    // the text length. For example, a 20-byte text gives (20 / 16 + 1) * 16 = 32 bytes, and a
    // 32-byte text gives 48.
    ASSERT_EQ(file.size(), kAppConfigHeaderSize + (text.size() / 16 + 1) * 16);
    EXPECT_EQ(Decrypt(file), text);
    // The pointer-and-size overload must give the same text as the vector overload.
    EXPECT_EQ(DecryptAppConfig(file.data(), file.size(), kAesKeyText, TestKeyPair().publicPem), text);
    // A fresh IV every time.
    EXPECT_NE(SealAppConfig(text, kAesKeyText, TestKeyPair().privatePem), file);
}

TEST(AppConfigCryptoTest, AnyChangedByteFromTheIvOnOrInTheSignatureRejectsTheFile)
{
    const auto file = SealAppConfig(Bytes("{\"App\":{\"Region\":\"eu\"}}"), kAesKeyText, TestKeyPair().privatePem);
    // Flipping the low bit at every offset past the signature slot covers each IV and ciphertext
    // byte. Every such change must break the signature check.
    for (size_t offset = kAppConfigSignatureSize; offset < file.size(); ++offset) {
        auto changed = file;
        changed[offset] ^= 0x01;
        EXPECT_TRUE(Decrypt(changed).empty()) << "offset " << offset;
    }
    // The first, a middle and the last byte of the signature slot. The slot is 256 bytes, since
    // the 273-byte file below has a 272-byte header, of which 16 bytes are IV.
    for (size_t offset : {size_t{0}, size_t{128}, size_t{255}}) {
        auto changed = file;
        changed[offset] ^= 0x80;
        EXPECT_TRUE(Decrypt(changed).empty()) << "offset " << offset;
    }
    // A wrong public key and an empty key text both reject the file quietly, with an empty result
    // rather than a throw.
    EXPECT_TRUE(DecryptAppConfig(file, kAesKeyText, OtherKeyPair().publicPem).empty());
    EXPECT_TRUE(DecryptAppConfig(file, kAesKeyText, "").empty());
}

TEST(AppConfigCryptoTest, InputOfTheHeaderSizeOrLessGivesNothing)
{
    const auto file = SealAppConfig(Bytes("{}"), kAesKeyText, TestKeyPair().privatePem);
    // Covers sizes up to and including exactly the signature size and exactly the header size;
    // none leaves a ciphertext byte.
    for (size_t size : {size_t{0}, size_t{16}, kAppConfigSignatureSize, kAppConfigHeaderSize}) {
        EXPECT_TRUE(DecryptAppConfig(file.data(), size, kAesKeyText, TestKeyPair().publicPem).empty()) << size;
    }
    // A null pointer with a nonzero size must also come back empty.
    EXPECT_TRUE(DecryptAppConfig(nullptr, 300, kAesKeyText, TestKeyPair().publicPem).empty());

    // A valid signature over the IV alone: still no ciphertext to decrypt.
    const auto ivOnly = SignedFile({});
    ASSERT_EQ(ivOnly.size(), kAppConfigHeaderSize);
    // Seeded non-empty, so the empty check below proves Decrypt returned an empty vector rather
    // than leaving the variable untouched.
    std::vector<uint8_t> result(1, 0x01);
    EXPECT_NO_THROW(result = Decrypt(ivOnly));
    EXPECT_TRUE(result.empty());
}

TEST(AppConfigCryptoTest, EmptyTextGivesAnEmptyResultLikeARejectedFile)
{
    const auto file = SealAppConfig({}, kAesKeyText, TestKeyPair().privatePem);
    // Even empty text seals to one full block of padding.
    ASSERT_EQ(file.size(), kAppConfigHeaderSize + 16);
    std::vector<uint8_t> result;
    // The caller cannot tell this empty plaintext from a rejected file.
    EXPECT_NO_THROW(result = Decrypt(file));
    EXPECT_TRUE(result.empty());
}

// A verified file that cannot be decrypted throws; callers catch it as a std::exception.
TEST(AppConfigCryptoTest, VerifiedFileThatCannotBeDecryptedThrowsAStdException)
{
    // 273 bytes: a one-byte ciphertext.
    const auto oneByte = SignedFile({0x17});
    ASSERT_EQ(oneByte.size(), kAppConfigHeaderSize + 1);
    EXPECT_THROW(Decrypt(oneByte), std::exception);

    // 17 bytes is not a whole number of 16-byte blocks.
    EXPECT_THROW(Decrypt(SignedFile(std::vector<uint8_t>(17, 0x17))), std::exception);

    // Whole blocks whose last plaintext byte is zero: never valid PKCS#7 padding.
    auto raw = Botan::Cipher_Mode::create_or_throw("AES-256/CBC/NoPadding", Botan::Cipher_Dir::Encryption);
    raw->set_key(Crypto::Base64Decode(kAesKeyText));
    raw->start(kIv);
    // Two zero blocks are encrypted without padding, so decrypting them yields plaintext ending in
    // a zero byte, which the padding check refuses.
    Botan::secure_vector<uint8_t> block(32, 0);
    raw->finish(block);
    EXPECT_THROW(Decrypt(SignedFile({block.begin(), block.end()})), std::exception);

    // A key text that is no AES-256 key, behind a valid signature.
    const auto file = SealAppConfig(Bytes("{}"), kAesKeyText, TestKeyPair().privatePem);
    // The signature verifies first, so a bad AES key surfaces as a throw, not as an empty result.
    EXPECT_THROW(DecryptAppConfig(file, "AAAA", TestKeyPair().publicPem), std::exception);
}

TEST(AppConfigCryptoTest, SealingNeedsAPrivateKeyThatFillsTheSignatureSlot)
{
    const auto text = Bytes("{}");
    // An empty key text and a public key give an empty file rather than a throw.
    EXPECT_TRUE(SealAppConfig(text, kAesKeyText, "").empty());
    EXPECT_TRUE(SealAppConfig(text, kAesKeyText, TestKeyPair().publicPem).empty());
    // A 1024-bit key signs in fewer bytes than the slot holds, so sealing refuses it.
    EXPECT_TRUE(SealAppConfig(text, kAesKeyText, TestKeyPair(1024).privatePem).empty());
    // A bad AES key with a good private key throws instead.
    EXPECT_THROW(SealAppConfig(text, "AAAA", TestKeyPair().privatePem), std::exception);
}
