/*
 * Wraps Botan for AES-256-CBC with a Base64 key, RSA with PKCS#1 v1.5 padding for encryption and
 * SHA-256 signatures, Base64, and MD5 as hex. Pointer-and-size functions do the work; the string
 * and vector overloads pass their bytes on. RSA keys come as PEM text parsed on every call, public
 * keys as X.509 and private keys as PKCS#8. The RSA functions catch every exception and report
 * failure as an empty vector or false, while AES, Base64 decoding and MD5 let Botan's exceptions
 * reach the caller.
 */
#include "LauncherCommon/Common/Crypto.h"

#include <memory>
#include <span>
#include <stdexcept>

#include <botan/auto_rng.h>
#include <botan/base64.h>
#include <botan/cipher_mode.h>
#include <botan/data_src.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/pk_keys.h>
#include <botan/pkcs8.h>
#include <botan/pubkey.h>
#include <botan/x509_key.h>

namespace Crypto {
namespace {

// Botan algorithm names; signing and verifying both use the SHA-256 padding string, so signatures
// made here verify here.
constexpr const char* kAesMode = "AES-256/CBC";
constexpr const char* kSignaturePadding = "PKCS1v15(SHA-256)";
constexpr const char* kEncryptionPadding = "PKCS1v15";

// A null pointer is only acceptable for an empty input; anything else is the caller's mistake,
// reported as an exception that the RSA helpers turn into their failure result.
std::span<const uint8_t> Bytes(const uint8_t* data, size_t size)
{
    // Every RSA function reaches this inside a try block, so there the exception becomes an empty
    // or false result; from RunAes it reaches the caller.
    if (data == nullptr && size != 0) {
        throw std::invalid_argument("null input with a non-zero size");
    }
    return {data, size};
}

// No copy is made: the pointer is valid only while the string is unchanged, and an empty string
// gives a non-null pointer with size zero.
const uint8_t* BytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// With PKCS#7 padding, the default for this mode, 20 bytes of plaintext encrypt to 32 and 32 bytes
// to 48; decryption strips the padding again.
std::vector<uint8_t> RunAes(Botan::Cipher_Dir direction, const uint8_t* input, size_t size,
                            const std::string& keyText, const std::vector<uint8_t>& iv)
{
    const auto in = Bytes(input, size);
    // Whitespace in the Base64 key is skipped; the key must decode to 32 bytes and the IV must be
    // 16 bytes, or Botan throws.
    const Botan::secure_vector<uint8_t> key = Botan::base64_decode(keyText, true);
    // Copied because finish writes its output over its input.
    Botan::secure_vector<uint8_t> buffer(in.begin(), in.end());
    auto cipher = Botan::Cipher_Mode::create_or_throw(kAesMode, direction);
    cipher->set_key(key);
    cipher->start(iv);
    // Finishing works in place and adds or strips the padding.
    cipher->finish(buffer, 0);
    return {buffer.begin(), buffer.end()};
}

std::unique_ptr<Botan::Public_Key> LoadPublicKey(const std::string& pem)
{
    Botan::DataSource_Memory source(pem);
    return Botan::X509::load_key(source);
}

// No passphrase is passed, so only unencrypted PKCS#8 keys load.
std::unique_ptr<Botan::Private_Key> LoadPrivateKey(const std::string& pem)
{
    Botan::DataSource_Memory source(pem);
    return Botan::PKCS8::load_key(source);
}

// One RSA operation with a generator of its own and the key parsed afresh from its PEM; a key that
// does not load, and every exception, give an empty result.
template <typename LoadKey, typename Operation>
std::vector<uint8_t> RunRsa(LoadKey loadKey, const std::string& pem, Operation operation)
{
    try {
        Botan::AutoSeeded_RNG rng;
        const auto key = loadKey(pem);
        if (!key) {
            return {};
        }
        return operation(*key, rng);
    } catch (...) {
        return {};
    }
}

} // namespace

std::vector<uint8_t> AesDecrypt(const uint8_t* ciphertext, size_t size, const std::string& keyText,
                                const std::vector<uint8_t>& iv)
{
    return RunAes(Botan::Cipher_Dir::Decryption, ciphertext, size, keyText, iv);
}

std::vector<uint8_t> AesDecrypt(const std::vector<uint8_t>& ciphertext, const std::string& keyText,
                                const std::vector<uint8_t>& iv)
{
    return AesDecrypt(ciphertext.data(), ciphertext.size(), keyText, iv);
}

std::vector<uint8_t> AesEncrypt(const uint8_t* plaintext, size_t size, const std::string& keyText,
                                const std::vector<uint8_t>& iv)
{
    return RunAes(Botan::Cipher_Dir::Encryption, plaintext, size, keyText, iv);
}

bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature, const uint8_t* message,
               size_t size)
{
    // Same pattern as RunRsa but with a bool: a bad key, a bad signature and any exception all
    // give false.
    try {
        const auto key = LoadPublicKey(publicKeyPem);
        if (!key) {
            return false;
        }
        Botan::PK_Verifier verifier(*key, kSignaturePadding, Botan::Signature_Format::Standard);
        return verifier.verify_message(Bytes(message, size), signature);
    } catch (...) {
        return false;
    }
}

bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature, const std::string& message)
{
    return RsaVerify(publicKeyPem, signature, BytesOf(message), message.size());
}

bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature,
               const std::vector<uint8_t>& message)
{
    return RsaVerify(publicKeyPem, signature, message.data(), message.size());
}

std::vector<uint8_t> Base64Decode(const std::string& text)
{
    // Whitespace is skipped; other non-Base64 characters make Botan throw, and that exception
    // reaches the caller.
    const Botan::secure_vector<uint8_t> decoded = Botan::base64_decode(text, true);
    return {decoded.begin(), decoded.end()};
}

std::string Base64Encode(const uint8_t* data, size_t size)
{
    // Null data gives an empty string whatever the size.
    return data == nullptr ? std::string() : Botan::base64_encode(data, size);
}

std::string Base64Encode(const char* data, size_t size)
{
    return Base64Encode(reinterpret_cast<const uint8_t*>(data), size);
}

std::string Md5Hex(const uint8_t* data, size_t size)
{
    // Empty input gives an empty string, not the digest of nothing, so Md5Hex("") returns ""
    // rather than 32 hex digits.
    if (data == nullptr || size == 0) {
        return {};
    }
    auto hash = Botan::HashFunction::create_or_throw("MD5");
    hash->update(data, size);
    const Botan::secure_vector<uint8_t> digest = hash->final();
    // Uppercase hex, 32 characters for the 16-byte digest.
    return Botan::hex_encode(digest.data(), digest.size(), true);
}

std::string Md5Hex(const std::string& data) { return Md5Hex(BytesOf(data), data.size()); }

std::string Md5Hex(const std::vector<uint8_t>& data) { return Md5Hex(data.data(), data.size()); }

std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const uint8_t* plaintext, size_t size)
{
    // PKCS#1 v1.5 encryption is randomised, so equal inputs give different outputs; with a
    // 2048-bit key the result is 256 bytes, and plaintext over 245 bytes throws, which comes back
    // empty.
    return RunRsa(LoadPublicKey, publicKeyPem, [&](const Botan::Public_Key& key, Botan::RandomNumberGenerator& rng) {
        Botan::PK_Encryptor_EME encryptor(key, rng, kEncryptionPadding);
        return encryptor.encrypt(Bytes(plaintext, size), rng);
    });
}

std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const std::string& plaintext)
{
    return RsaEncrypt(publicKeyPem, BytesOf(plaintext), plaintext.size());
}

std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const std::vector<uint8_t>& plaintext)
{
    return RsaEncrypt(publicKeyPem, plaintext.data(), plaintext.size());
}

std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const uint8_t* ciphertext, size_t size)
{
    // A wrong key or bad padding throws and comes back empty, as does a genuinely empty plaintext,
    // so callers cannot tell them apart.
    return RunRsa(LoadPrivateKey, privateKeyPem, [&](const Botan::Private_Key& key, Botan::RandomNumberGenerator& rng) {
        Botan::PK_Decryptor_EME decryptor(key, rng, kEncryptionPadding);
        const Botan::secure_vector<uint8_t> plaintext = decryptor.decrypt(Bytes(ciphertext, size));
        return std::vector<uint8_t>(plaintext.begin(), plaintext.end());
    });
}

std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const std::string& ciphertext)
{
    return RsaDecrypt(privateKeyPem, BytesOf(ciphertext), ciphertext.size());
}

std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const std::vector<uint8_t>& ciphertext)
{
    return RsaDecrypt(privateKeyPem, ciphertext.data(), ciphertext.size());
}

std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const uint8_t* message, size_t size)
{
    return RunRsa(LoadPrivateKey, privateKeyPem, [&](const Botan::Private_Key& key, Botan::RandomNumberGenerator& rng) {
        // The signature is as long as the key's modulus in bytes, 256 for a 2048-bit key.
        Botan::PK_Signer signer(key, rng, kSignaturePadding, Botan::Signature_Format::Standard);
        signer.update(Bytes(message, size));
        return signer.signature(rng);
    });
}

std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const std::string& message)
{
    return RsaSign(privateKeyPem, BytesOf(message), message.size());
}

std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const std::vector<uint8_t>& message)
{
    return RsaSign(privateKeyPem, message.data(), message.size());
}

} // namespace Crypto
