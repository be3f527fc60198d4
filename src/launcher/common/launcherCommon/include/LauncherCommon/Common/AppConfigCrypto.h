#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The signed and encrypted configuration file: a 256-byte RSA PKCS#1 v1.5 SHA-256 signature over
// everything after it, a 16-byte AES initialisation vector, then the AES-256-CBC ciphertext (PKCS#7
// padding) of the configuration text. Nothing else: the file size fixes the ciphertext length.
constexpr size_t kAppConfigSignatureSize = 256;
constexpr size_t kAppConfigIvSize = 16;
constexpr size_t kAppConfigHeaderSize = kAppConfigSignatureSize + kAppConfigIvSize;

// Checks the signature with the public key and only then decrypts with the AES key text.
// Empty when the input is kAppConfigHeaderSize bytes or shorter or the signature does not verify
// (and also for a verified file whose plaintext is empty). A verified file that cannot be
// decrypted (ciphertext not a positive multiple of 16 bytes, bad padding, bad key text) throws
// Botan's exception, a std::exception; no partial plaintext is returned.
std::vector<uint8_t> DecryptAppConfig(const uint8_t* data, size_t size, const std::string& aesKeyText,
                                      const std::string& publicKeyPem);
std::vector<uint8_t> DecryptAppConfig(const std::vector<uint8_t>& data, const std::string& aesKeyText,
                                      const std::string& publicKeyPem);

// The inverse, for the tools that produce configuration files: a fresh random IV, the ciphertext
// and the signature made with the PKCS#8 private key. Empty when the private key cannot sign; a
// bad AES key text throws Botan's exception.
std::vector<uint8_t> SealAppConfig(const std::vector<uint8_t>& plaintext, const std::string& aesKeyText,
                                   const std::string& privateKeyPem);
