/*
 * Seals and opens an app config file laid out as an RSA signature, then an AES IV, then the
 * ciphertext, where the signature covers everything after its own slot. SealAppConfig encrypts
 * under a fresh random IV and then signs; DecryptAppConfig checks the signature before it
 * decrypts. Both return an empty vector on any failure.
 */
#include "LauncherCommon/Common/AppConfigCrypto.h"

#include <algorithm>

#include <botan/auto_rng.h>

#include "LauncherCommon/Common/Crypto.h"

std::vector<uint8_t> DecryptAppConfig(const uint8_t* data, size_t size, const std::string& aesKeyText,
                                      const std::string& publicKeyPem)
{
    // A file no longer than the header holds no ciphertext, so it is refused before any of its
    // bytes are read.
    if (data == nullptr || size <= kAppConfigHeaderSize) {
        return {};
    }
    const std::vector<uint8_t> signature(data, data + kAppConfigSignatureSize);
    if (!Crypto::RsaVerify(publicKeyPem, signature, data + kAppConfigSignatureSize, size - kAppConfigSignatureSize)) {
        return {};
    }
    const std::vector<uint8_t> iv(data + kAppConfigSignatureSize, data + kAppConfigHeaderSize);
    return Crypto::AesDecrypt(data + kAppConfigHeaderSize, size - kAppConfigHeaderSize, aesKeyText, iv);
}

std::vector<uint8_t> DecryptAppConfig(const std::vector<uint8_t>& data, const std::string& aesKeyText,
                                      const std::string& publicKeyPem)
{
    return DecryptAppConfig(data.data(), data.size(), aesKeyText, publicKeyPem);
}

std::vector<uint8_t> SealAppConfig(const std::vector<uint8_t>& plaintext, const std::string& aesKeyText,
                                   const std::string& privateKeyPem)
{
    Botan::AutoSeeded_RNG rng;
    // The signature slot starts as zeros and is filled last, because the signature is computed
    // over the bytes that follow it.
    std::vector<uint8_t> file(kAppConfigSignatureSize);
    const std::vector<uint8_t> iv = rng.random_vec<std::vector<uint8_t>>(kAppConfigIvSize);
    const std::vector<uint8_t> ciphertext = Crypto::AesEncrypt(plaintext.data(), plaintext.size(), aesKeyText, iv);
    file.insert(file.end(), iv.begin(), iv.end());
    file.insert(file.end(), ciphertext.begin(), ciphertext.end());
    const std::vector<uint8_t> signature =
        Crypto::RsaSign(privateKeyPem, file.data() + kAppConfigSignatureSize, file.size() - kAppConfigSignatureSize);
    // Only a 2048-bit key gives a signature that fills its slot, and the reader accepts no other.
    if (signature.size() != kAppConfigSignatureSize) {
        return {};
    }
    std::copy(signature.begin(), signature.end(), file.begin());
    return file;
}
