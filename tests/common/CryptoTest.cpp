/*
 * Checks the Crypto helpers: Base64 against known vectors, upper-case MD5 digests, AES-256-CBC
 * round trips with padding, and RSA signing, verification, encryption and decryption. The AES
 * tests share one key text and a fixed IV; the RSA tests take keys from TestKeyPair and use
 * OtherKeyPair as the wrong key. Error handling differs by family. Base64 and AES throw
 * std::exception, RsaVerify gives false, and RsaEncrypt, RsaDecrypt and RsaSign give an empty
 * result.
 */
#include "LauncherCommon/Common/Crypto.h"

#include <gtest/gtest.h>

#include <regex>

#include "TestKeys.h"

using namespace std::string_literals;
using test_support::Bytes;
using test_support::OtherKeyPair;
using test_support::TestKeyPair;

namespace {

const std::string& kAesKeyText = test_support::kTestAesKeyText;
// 16 bytes, one AES block; its value only has to be the same for encryption and decryption.
const std::vector<uint8_t> kIv(16, 0x5a);

} // namespace

TEST(CryptoBase64Test, EncodesAndDecodesTheStandardVectors)
{
    // The last pair encodes bytes above 0x7F to '/' characters, which holds for the standard
    // alphabet and not the URL-safe one.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe?>", "//4/Pg=="},
    };
    for (const auto& [plain, encoded] : cases) {
        const auto bytes = Bytes(plain);
        // The byte-vector and char-pointer overloads must give the same text.
        EXPECT_EQ(Crypto::Base64Encode(bytes.data(), bytes.size()), encoded) << plain;
        EXPECT_EQ(Crypto::Base64Encode(plain.data(), plain.size()), encoded) << plain;
        EXPECT_EQ(Crypto::Base64Decode(encoded), bytes) << encoded;
    }
}

TEST(CryptoBase64Test, DecodingIgnoresWhiteSpaceAndThrowsOnOtherCharacters)
{
    // Spaces, CR LF and tab are skipped, while '*', which is outside the alphabet, throws.
    EXPECT_EQ(Crypto::Base64Decode(" Zm9v\r\nYmFy\t"), Bytes("foobar"));
    EXPECT_THROW(Crypto::Base64Decode("Zm9v*mFy"), std::exception);
}

TEST(CryptoMd5Test, GivesUpperCaseDigestsAndNothingForAnEmptyInput)
{
    // Empty input gives an empty string, not the digest of zero bytes, and so does a null pointer
    // even with a length of 5.
    EXPECT_EQ(Crypto::Md5Hex(std::string()), "");
    EXPECT_EQ(Crypto::Md5Hex(std::vector<uint8_t>()), "");
    EXPECT_EQ(Crypto::Md5Hex(nullptr, 5), "");
    EXPECT_EQ(Crypto::Md5Hex(std::string("abc")), "900150983CD24FB0D6963F7D28E17F72");
    const auto fox = Bytes("The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(Crypto::Md5Hex(fox), "9E107D9D372BB6826BD81D3542A419D6");
    EXPECT_EQ(Crypto::Md5Hex(fox.data(), fox.size()), "9E107D9D372BB6826BD81D3542A419D6");
    // A single zero byte is not empty input, so it must give a full 32-digit upper-case digest.
    EXPECT_TRUE(std::regex_match(Crypto::Md5Hex(std::string(1, '\0')), std::regex("[0-9A-F]{32}")));
}

TEST(CryptoAesTest, DecryptsWhatWasEncryptedWithPaddingAddedAndRemoved)
{
    for (const std::string& plain : {std::string(), std::string("x"), std::string(16, 'b'), std::string(100, 'c')}) {
        const auto bytes = Bytes(plain);
        const auto ciphertext = Crypto::AesEncrypt(bytes.data(), bytes.size(), kAesKeyText, kIv);
        // Padding always adds 1 to 16 bytes: sizes 0 and 1 give 16, 16 gives 32, and 100 gives 7
        // blocks, or 112.
        EXPECT_EQ(ciphertext.size(), (plain.size() / 16 + 1) * 16) << plain.size();
        EXPECT_EQ(Crypto::AesDecrypt(ciphertext, kAesKeyText, kIv), bytes) << plain.size();
        EXPECT_EQ(Crypto::AesDecrypt(ciphertext.data(), ciphertext.size(), kAesKeyText, kIv), bytes);
    }
}

TEST(CryptoAesTest, KeyTextWithWhiteSpaceDecodesAsIfItWereAbsent)
{
    const auto bytes = Bytes("{\"App\":{}}");
    const auto ciphertext = Crypto::AesEncrypt(bytes.data(), bytes.size(), kAesKeyText, kIv);
    const std::string spaced = "Rw7mT2xq9Lp Z4vKc8NbY1sHd\r\n6JfG3aUe0Qi\tW5oXrEtM=\n";
    // Decryption succeeds only because white space in the key text is skipped before Base64
    // decoding, as in the earlier test.
    EXPECT_EQ(Crypto::AesDecrypt(ciphertext, spaced, kIv), bytes);
}

TEST(CryptoAesTest, EveryErrorIsThrownAsAStdException)
{
    const auto bytes = Bytes("configuration text");
    const auto ciphertext = Crypto::AesEncrypt(bytes.data(), bytes.size(), kAesKeyText, kIv);
    std::vector<uint8_t> odd = ciphertext;
    odd.pop_back();
    const std::string shortKey = "AAAAAAAAAAAAAAAAAAAAAA=="; // 16 bytes
    // The 18-byte plaintext encrypts to 32 bytes; dropping one leaves 31, which is not a whole
    // number of blocks.
    EXPECT_THROW(Crypto::AesDecrypt(odd, kAesKeyText, kIv), std::exception);
    EXPECT_THROW(Crypto::AesDecrypt(std::vector<uint8_t>(), kAesKeyText, kIv), std::exception);
    EXPECT_THROW(Crypto::AesDecrypt(ciphertext, shortKey, kIv), std::exception);
    EXPECT_THROW(Crypto::AesDecrypt(ciphertext, "Rw7m*T2xq", kIv), std::exception);
    // An 8-byte IV is half the block size.
    EXPECT_THROW(Crypto::AesDecrypt(ciphertext, kAesKeyText, std::vector<uint8_t>(8)), std::exception);
    // The right length under another key: the padding does not check out.
    const std::string otherKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    EXPECT_THROW(Crypto::AesDecrypt(ciphertext, otherKey, kIv), std::exception);
}

TEST(CryptoRsaTest, SignatureVerifiesInEveryFormAndOnlyForItsMessage)
{
    const auto& keys = TestKeyPair();
    // The s suffix keeps the embedded zero, so the message is 24 bytes and all of them are signed.
    const std::string message = "signed bytes\0with a zero"s;
    const auto signature = Crypto::RsaSign(keys.privatePem, message);
    // 256 bytes is the size of a 2048-bit modulus.
    ASSERT_EQ(signature.size(), 256u);
    EXPECT_EQ(Crypto::RsaSign(keys.privatePem, Bytes(message)).size(), 256u);
    EXPECT_TRUE(Crypto::RsaVerify(keys.publicPem, signature, message));
    EXPECT_TRUE(Crypto::RsaVerify(keys.publicPem, signature, Bytes(message)));
    EXPECT_TRUE(Crypto::RsaVerify(keys.publicPem, signature, Bytes(message).data(), message.size()));
    // Dropping the first byte changes the message, so the same signature must fail.
    EXPECT_FALSE(Crypto::RsaVerify(keys.publicPem, signature, message.substr(1)));
    EXPECT_FALSE(Crypto::RsaVerify(OtherKeyPair().publicPem, signature, message));
}

TEST(CryptoRsaTest, VerifyGivesFalseForBadKeysAndSignaturesWithoutThrowing)
{
    const auto& keys = TestKeyPair();
    const std::string message = "message";
    const auto signature = Crypto::RsaSign(keys.privatePem, message);
    // 255 bytes, one short of the modulus size.
    const std::vector<uint8_t> shortSignature(signature.begin(), signature.end() - 1);
    const std::string truncatedPem = keys.publicPem.substr(0, keys.publicPem.size() / 2);

    EXPECT_FALSE(Crypto::RsaVerify("", signature, message));
    // A private-key PEM is not accepted where a public key is expected, and the call gives false
    // rather than throwing.
    EXPECT_FALSE(Crypto::RsaVerify(keys.privatePem, signature, message));
    EXPECT_FALSE(Crypto::RsaVerify(truncatedPem, signature, message));
    EXPECT_FALSE(Crypto::RsaVerify("not a key", signature, message));
    EXPECT_FALSE(Crypto::RsaVerify(keys.publicPem, shortSignature, message));
    EXPECT_FALSE(Crypto::RsaVerify(keys.publicPem, {}, message));
    // A null pointer with a nonzero length gives false.
    EXPECT_FALSE(Crypto::RsaVerify(keys.publicPem, signature, nullptr, 5));
}

TEST(CryptoRsaTest, EncryptsForThePrivateKeyInEveryForm)
{
    const auto& keys = TestKeyPair();
    const std::string secret = "secret";
    const auto ciphertext = Crypto::RsaEncrypt(keys.publicPem, secret);
    ASSERT_EQ(ciphertext.size(), 256u);
    EXPECT_EQ(Crypto::RsaDecrypt(keys.privatePem, ciphertext), Bytes(secret));
    EXPECT_EQ(Crypto::RsaDecrypt(keys.privatePem, std::string(ciphertext.begin(), ciphertext.end())), Bytes(secret));
    EXPECT_EQ(Crypto::RsaDecrypt(keys.privatePem, Crypto::RsaEncrypt(keys.publicPem, Bytes(secret))), Bytes(secret));
}

TEST(CryptoRsaTest, EncryptDecryptAndSignGiveNothingOnAnyError)
{
    const auto& keys = TestKeyPair();
    const auto ciphertext = Crypto::RsaEncrypt(keys.publicPem, std::string("secret"));
    // PKCS#1 v1.5 takes at most 245 bytes under a 2048-bit key.
    EXPECT_TRUE(Crypto::RsaEncrypt(keys.publicPem, std::string(246, 'x')).empty());
    EXPECT_TRUE(Crypto::RsaEncrypt(keys.privatePem, std::string("secret")).empty());
    EXPECT_TRUE(Crypto::RsaEncrypt("", std::string("secret")).empty());
    EXPECT_TRUE(Crypto::RsaDecrypt(OtherKeyPair().privatePem, ciphertext).empty());
    EXPECT_TRUE(Crypto::RsaDecrypt(keys.publicPem, ciphertext).empty());
    // 255 bytes is one short of the block size, so decryption cannot succeed.
    EXPECT_TRUE(Crypto::RsaDecrypt(keys.privatePem, std::vector<uint8_t>(255, 1)).empty());
    EXPECT_TRUE(Crypto::RsaSign(keys.publicPem, std::string("message")).empty());
    EXPECT_TRUE(Crypto::RsaSign("", std::string("message")).empty());
    // A null pointer with length 3 gives an empty signature.
    EXPECT_TRUE(Crypto::RsaSign(keys.privatePem, nullptr, 3).empty());
}
