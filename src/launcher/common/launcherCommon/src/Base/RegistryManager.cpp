/*
 * Keeps one key under HKEY_CURRENT_USER for the product area and reads and writes typed values in
 * it or in its sub keys. initialize creates that root key from the same layout as the data folder.
 * After that, each get and set goes through OnValue, which works either on the root key or on the
 * named sub key, opened (or, for writes, created) for that single call. Failures are logged under
 * the public function's name, worded by whether the call read a string, read another type or
 * wrote.
 */
#include "LauncherCommon/Base/RegistryManager.h"

#include <optional>
#include <string_view>

#include "LauncherCommon/Base/ProductAreaPath.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common {

namespace {

// What a value operation does, which decides how it reaches a sub-key and how it words failures.
enum class ValueAccess {
    ReadString, // its sub-key line also names the value
    Read,
    Write,      // creates the sub-key when missing
};

// Holds references to the caller's strings, so it must not outlive the call that builds it.
struct ValueCall {
    std::string_view function; // the public operation, named in its log lines
    ValueAccess access;
    const std::string& name;
    const std::string& subKey;
};

void LogSubKeyFailure(const ValueCall& call, LSTATUS status)
{
    // Built directly instead of through LOG_ERROR so the line carries the public operation's name
    // rather than this helper's; the message is assembled across the switch.
    LogMessage line(std::string_view(__FILE__), __LINE__, call.function, LogLevel::Error);
    switch (call.access) {
    case ValueAccess::ReadString:
        line << "Failed to open registry sub key: " << call.subKey << " for name: " << call.name;
        break;
    case ValueAccess::Read:
        line << "Failed to open registry sub key:" << call.subKey;
        break;
    case ValueAccess::Write:
        line << "Failed to create/open registry sub key:" << call.subKey;
        break;
    }
    line << ", error:" << status;
}

bool CheckValueStatus(const ValueCall& call, LSTATUS status)
{
    if (status == ERROR_SUCCESS) {
        return true;
    }
    // Write failures and read failures of every type differ only in the verb.
    LogMessage(std::string_view(__FILE__), __LINE__, call.function, LogLevel::Error).self()
        << (call.access == ValueAccess::Write ? "Failed to write registry value:" : "Failed to read registry value:")
        << call.name << ", error:" << status;
    return false;
}

// Runs `operation` on the root key, or on a short-lived key of the named sub-key (closed again
// on every path), and reports a failure in the caller's words.
template <typename Key, typename Operation>
bool OnValue(Key& rootKey, const ValueCall& call, Operation operation)
{
    // An empty sub-key name means the root key itself, and no extra handle is opened.
    if (call.subKey.empty()) {
        return CheckValueStatus(call, operation(rootKey));
    }
    WinRegistry subKey;
    HKEY parent = rootKey.handle();
    // Reads also open with read-write access; only writes create a missing sub key.
    const LSTATUS opened = call.access == ValueAccess::Write
                               ? subKey.create(parent, call.subKey, WinRegistry::ReadWrite, false)
                               : subKey.open(parent, call.subKey, WinRegistry::ReadWrite);
    if (opened != ERROR_SUCCESS) {
        LogSubKeyFailure(call, opened);
        return false;
    }
    return CheckValueStatus(call, operation(subKey));
}

} // namespace

RegistryManager& RegistryManager::instance()
{
    static RegistryManager manager;
    return manager;
}

bool RegistryManager::initialize(const AppConfig& config)
{
    if (initialized_) {
        return true;
    }
    const AppSection& app = config.App;
    if (app.Standalone && app.PrimaryGame.empty()) {
        LOG_ERROR << "Failed to initialize registry: invalid primary game biz";
        return false;
    }
    // For example, company A, product P, production, not standalone, channel 1 and sub channel 3
    // give Software\A\P\1_3, which is created under HKEY_CURRENT_USER.
    const std::optional<std::filesystem::path> path = Details::ProductAreaPath(L"Software", app);
    if (!path) {
        LOG_ERROR << "Failed to initialize registry: a configuration text has no form in the process code page";
        return false;
    }
    const LSTATUS status =
        rootKey_.create(HKEY_CURRENT_USER, WideToUtf8(path->wstring()), WinRegistry::ReadWrite, false);
    if (status != ERROR_SUCCESS) {
        LOG_ERROR << "Failed to create/open root registry key  space:" << status;
        return false;
    }
    initialized_ = true;
    return true;
}

bool RegistryManager::getStringValue(const std::string& name, std::string& text, const std::string& subKey) const
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::ReadString, name, subKey},
                   [&](const WinRegistry& key) { return key.queryStringValue(name, text); });
}

bool RegistryManager::getBinaryValue(const std::string& name, std::vector<std::uint8_t>& data,
                                     const std::string& subKey) const
{
    // Read into a copy: the key resizes its vector before a read that may still fail.
    std::vector<std::uint8_t> read;
    const bool ok = OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Read, name, subKey},
                            [&](const WinRegistry& key) { return key.queryBinaryValue(name, read); });
    if (ok) {
        data = std::move(read);
    }
    return ok;
}

bool RegistryManager::getUint32Value(const std::string& name, std::uint32_t& value, const std::string& subKey) const
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Read, name, subKey},
                   [&](const WinRegistry& key) { return key.queryDWORDValue(name, value); });
}

bool RegistryManager::getUint64Value(const std::string& name, std::uint64_t& value, const std::string& subKey) const
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Read, name, subKey},
                   [&](const WinRegistry& key) { return key.queryQWORDValue(name, value); });
}

// Stored as REG_SZ; the sub key is created first if it is missing.
bool RegistryManager::setStringValue(const std::string& name, const std::string& text, const std::string& subKey)
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Write, name, subKey},
                   [&](WinRegistry& key) { return key.setStringValue(name, text, REG_SZ); });
}

// `size` is the byte count of `data`, passed on as given.
bool RegistryManager::setBinaryValue(const std::string& name, const void* data, std::uint32_t size,
                                     const std::string& subKey)
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Write, name, subKey},
                   [&](WinRegistry& key) { return key.setBinaryValue(name, data, size); });
}

bool RegistryManager::setUint32Value(const std::string& name, const std::uint32_t& value, const std::string& subKey)
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Write, name, subKey},
                   [&](WinRegistry& key) { return key.setDWORDValue(name, value); });
}

bool RegistryManager::setUint64Value(const std::string& name, const std::uint64_t& value, const std::string& subKey)
{
    return OnValue(rootKey_, {LAUNCHER_THIS_FUNCTION, ValueAccess::Write, name, subKey},
                   [&](WinRegistry& key) { return key.setQWORDValue(name, value); });
}

} // namespace launcher_common
