// DecryptAppConfig on any bytes with the built-in key material: it returns or throws a
// std::exception (only for a file whose signature verifies), and nothing else happens.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzCheck.h"
#include "LauncherCommon/Base/ConfigFileFormat.h"
#include "LauncherCommon/Common/AppConfigCrypto.h"

using namespace launcher_common::Details;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const std::vector<std::uint8_t> plaintext = DecryptAppConfig(data, size, kConfigAesKeyText, kConfigPublicKeyPem);
        // CBC with padding: a plaintext is shorter than the ciphertext after the header.
        FUZZ_CHECK(plaintext.empty() || (size > kAppConfigHeaderSize && plaintext.size() < size - kAppConfigHeaderSize));
    } catch (const std::exception&) {
        FUZZ_CHECK(size > kAppConfigHeaderSize);
    }
    return 0;
}
