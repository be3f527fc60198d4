#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LauncherCommon/Base/AppConfig.h"
#include "LauncherCommon/Common/WinRegistry.h"

namespace launcher_common {

// The product's per-user registry area: one key below HKEY_CURRENT_USER\Software, built from the
// configuration, created when missing and kept open (read and write) until the process ends.
// Names and texts are UTF-8. The value operations read or write the root key when `subKey` is
// empty, else the named sub-key below it; each returns false with one error line on failure and
// writes its out-argument only on success. Main thread only.
class RegistryManager {
public:
    static RegistryManager& instance();

    // Creates or opens Software\Company\Product[\ClientEnv][\standalone]\Channel_SubChannel
    // [\PrimaryGame\LauncherId]; ClientEnv is left out in the production and pre environments of
    // the published model. False: one error line, no key open. After a success every later call
    // returns true at once.
    bool initialize(const AppConfig& config);

    WinRegistry& getRootKey() { return rootKey_; }
    std::vector<std::string> subKeys() const { return rootKey_.subKeys(); }
    // Closes the root key; later value operations fail with the system's code, and initialize
    // does not reopen it.
    LSTATUS close() { return rootKey_.close(); }

    bool getStringValue(const std::string& name, std::string& text, const std::string& subKey = {}) const;
    bool getBinaryValue(const std::string& name, std::vector<std::uint8_t>& data, const std::string& subKey = {}) const;
    bool getUint32Value(const std::string& name, std::uint32_t& value, const std::string& subKey = {}) const;
    bool getUint64Value(const std::string& name, std::uint64_t& value, const std::string& subKey = {}) const;

    // The setters create the sub-key when it is missing.
    bool setStringValue(const std::string& name, const std::string& text, const std::string& subKey = {});
    bool setBinaryValue(const std::string& name, const void* data, std::uint32_t size, const std::string& subKey = {});
    bool setUint32Value(const std::string& name, const std::uint32_t& value, const std::string& subKey = {});
    bool setUint64Value(const std::string& name, const std::uint64_t& value, const std::string& subKey = {});

private:
    RegistryManager() = default;
    RegistryManager(const RegistryManager&) = delete;
    RegistryManager& operator=(const RegistryManager&) = delete;

    bool initialized_ = false;
    WinRegistry rootKey_;
};

} // namespace launcher_common
