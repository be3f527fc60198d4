#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small helpers over Botan. None of them logs, keeps state or caches a decoded key: every call
// decodes its key text or parses its PEM afresh, so any thread may call them.
//
// Keys: an AES key is Base64 text of 32 bytes (white space ignored); a public key is PEM of an
// X.509 SubjectPublicKeyInfo; a private key is PEM of an unencrypted PKCS#8 key. RSA signatures
// are PKCS#1 v1.5 with SHA-256, RSA encryption is PKCS#1 v1.5.
namespace Crypto {

// AES-256-CBC with PKCS#7 padding. Every error (bad key text, key not 32 bytes, IV not 16 bytes,
// ciphertext not a positive multiple of 16, bad padding) is thrown as Botan's exception, which
// derives from std::exception.
std::vector<uint8_t> AesDecrypt(const uint8_t* ciphertext, size_t size, const std::string& keyText,
                                const std::vector<uint8_t>& iv);
std::vector<uint8_t> AesDecrypt(const std::vector<uint8_t>& ciphertext, const std::string& keyText,
                                const std::vector<uint8_t>& iv);
// The inverse of AesDecrypt, with the same errors thrown.
std::vector<uint8_t> AesEncrypt(const uint8_t* plaintext, size_t size, const std::string& keyText,
                                const std::vector<uint8_t>& iv);

// False on a mismatch and on every error (bad PEM, wrong key kind, wrong signature size); never throws.
bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature, const uint8_t* message,
               size_t size);
bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature, const std::string& message);
bool RsaVerify(const std::string& publicKeyPem, const std::vector<uint8_t>& signature,
               const std::vector<uint8_t>& message);

// Throws Botan's exception on a character outside the Base64 alphabet; white space is ignored.
std::vector<uint8_t> Base64Decode(const std::string& text);
// Standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(const uint8_t* data, size_t size);
std::string Base64Encode(const char* data, size_t size);

// 32 upper-case hexadecimal digits; "" (not the digest of nothing) for a null pointer or no bytes.
std::string Md5Hex(const uint8_t* data, size_t size);
std::string Md5Hex(const std::string& data);
std::string Md5Hex(const std::vector<uint8_t>& data);

// Each gives an empty vector on every error (bad PEM, wrong key kind, input the key cannot take)
// and never throws.
std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const uint8_t* plaintext, size_t size);
std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const std::string& plaintext);
std::vector<uint8_t> RsaEncrypt(const std::string& publicKeyPem, const std::vector<uint8_t>& plaintext);
std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const uint8_t* ciphertext, size_t size);
std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const std::string& ciphertext);
std::vector<uint8_t> RsaDecrypt(const std::string& privateKeyPem, const std::vector<uint8_t>& ciphertext);
std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const uint8_t* message, size_t size);
std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const std::string& message);
std::vector<uint8_t> RsaSign(const std::string& privateKeyPem, const std::vector<uint8_t>& message);

} // namespace Crypto
