/*
 * Generates RSA key pairs with Botan's auto-seeded generator and caches them per process:
 * TestKeyPair keeps one pair per requested size, and OtherKeyPair keeps a separately generated
 * 2048-bit pair.
 */
#include "TestKeys.h"

#include <map>

#include <botan/auto_rng.h>
#include <botan/pkcs8.h>
#include <botan/rsa.h>
#include <botan/x509_key.h>

namespace test_support {
namespace {

RsaKeyPair Generate(size_t bits)
{
    Botan::AutoSeeded_RNG rng;
    const Botan::RSA_PrivateKey key(rng, bits);
    return {Botan::PKCS8::PEM_encode(key), Botan::X509::PEM_encode(key)};
}

} // namespace

const RsaKeyPair& TestKeyPair(size_t bits)
{
    static std::map<size_t, RsaKeyPair> pairs;
    auto found = pairs.find(bits);
    if (found == pairs.end()) {
        // std::map never moves its nodes, so references handed out earlier stay valid after later
        // insertions.
        found = pairs.emplace(bits, Generate(bits)).first;
    }
    return found->second;
}

const RsaKeyPair& OtherKeyPair()
{
    static const RsaKeyPair pair = Generate(2048);
    return pair;
}

} // namespace test_support
