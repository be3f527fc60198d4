#pragma once

#include <cstddef>
#include <string>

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

} // namespace test_support
