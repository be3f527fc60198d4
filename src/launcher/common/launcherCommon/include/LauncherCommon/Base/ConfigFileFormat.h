#pragma once

#include <cstdint>
#include <string>

namespace launcher_common::Details {

// The configuration file's name in the application directory.
extern const std::wstring kConfigFileName;

// The size range of app.conf.dat that the loader accepts, both ends included. The upper bound caps
// the buffer before anything is read; a file that decrypts is at least 288 bytes.
constexpr uintmax_t kConfigFileMinSize = 273;
constexpr uintmax_t kConfigFileMaxSize = 524288;

// The built-in key material of app.conf.dat: the Base64 text of the AES-256 key, and the PEM text
// (450 characters, single line feeds, none after the end marker) of the RSA-2048 public key that
// verifies its signature. The public key is the one the build was configured with.
extern const std::string kConfigAesKeyText;
extern const std::string kConfigPublicKeyPem;

} // namespace launcher_common::Details
