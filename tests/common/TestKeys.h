#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct RsaKeyPair {
    std::string privatePem; // unencrypted PKCS#8
    std::string publicPem;  // X.509 SubjectPublicKeyInfo
};

// A key pair made once per process (every test runs in a process of its own), so no private key
// has to be stored with the tests.
const RsaKeyPair& TestKeyPair(size_t bits = 2048);
// A second, unrelated 2048-bit pair.
const RsaKeyPair& OtherKeyPair();

// An AES-256 key as base-64 text, the form the configuration file's key takes.
inline const std::string kTestAesKeyText = "Rw7mT2xq9LpZ4vKc8NbY1sHd6JfG3aUe0QiW5oXrEtM=";

// The bytes of a text, as the cryptographic functions take them.
inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

} // namespace test_support
