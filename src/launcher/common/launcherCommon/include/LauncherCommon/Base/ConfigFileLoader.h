#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace launcher_common::Details {

class ConfigFileLoader {
public:
    // Reads app.conf.dat whole, checks its size and signature and decrypts it with the built-in key
    // material. True: `plaintext` holds at least one byte. False: one error line; `plaintext` is
    // untouched when the failure came before decryption and empty when decryption gave nothing.
    // Never throws.
    static bool LoadConfig(std::vector<std::uint8_t>& plaintext, const std::filesystem::path& path);
};

} // namespace launcher_common::Details
