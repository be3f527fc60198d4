#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LauncherCommon/Common/UniqueRegKey.h"

// Access bits of launcher_common::WinRegistry::create and open: 1 read (KEY_READ), 2 write
// (KEY_WRITE), 3 both, 0 no rights.
using WinRegistryAccess = int;

namespace launcher_common {

// One open registry key with typed reads and writes. Names and texts are UTF-8; an empty value
// name addresses the key's default value. Every operation but subKeys returns the Win32 status
// (ERROR_SUCCESS on success) and never throws; only subKeys logs. The wrapper always works in the
// native registry view.
class WinRegistry {
public:
    static constexpr WinRegistryAccess Read = 1;
    static constexpr WinRegistryAccess Write = 2;
    static constexpr WinRegistryAccess ReadWrite = Read | Write;

    WinRegistry() = default;
    ~WinRegistry() = default;
    WinRegistry(const WinRegistry&) = delete;
    WinRegistry& operator=(const WinRegistry&) = delete;

    // The open key, or nullptr.
    HKEY handle() const { return key_.get(); }

    // Creates (or opens) `subKey` below `parent`. On success the new key replaces the held one and
    // the result is the status of closing the old one; on failure the held key stays as it was.
    // `isNewKey`, when given, becomes true only when the key did not exist before.
    [[nodiscard]] LSTATUS create(HKEY parent, const std::string& subKey, WinRegistryAccess access,
                                 bool isVolatile, bool* isNewKey = nullptr);
    // Opens `subKey` below `parent`; replaces the held key only on success, like create.
    [[nodiscard]] LSTATUS open(HKEY parent, const std::string& subKey, WinRegistryAccess access);
    // ERROR_SUCCESS when nothing was open.
    LSTATUS close();

    // The queries write their out-argument only on success, except where noted.
    // ERROR_INVALID_DATA for another type or a value of another size than 4 (8) bytes;
    // ERROR_MORE_DATA (from the system) for a larger value.
    [[nodiscard]] LSTATUS queryDWORDValue(const std::string& name, std::uint32_t& value) const;
    [[nodiscard]] LSTATUS queryQWORDValue(const std::string& name, std::uint64_t& value) const;
    // REG_BINARY only. Once the value's size is known the vector has that size, even when the
    // read that follows fails.
    [[nodiscard]] LSTATUS queryBinaryValue(const std::string& name, std::vector<std::uint8_t>& data) const;
    // Any type. `type` and the vector's size are set once the first look at the value succeeds.
    [[nodiscard]] LSTATUS queryValue(const std::string& name, DWORD& type, std::vector<std::uint8_t>& data) const;
    // REG_SZ or REG_EXPAND_SZ (not expanded), text up to the first NUL. The stored data must end
    // with a NUL: otherwise ERROR_INVALID_DATA, or ERROR_MORE_DATA for an odd size of 3 or more.
    [[nodiscard]] LSTATUS queryStringValue(const std::string& name, std::string& text) const;
    // REG_MULTI_SZ ending in two NULs; gives only the first string. A value of 2 or 3 bytes gives
    // ERROR_INSUFFICIENT_BUFFER.
    [[nodiscard]] LSTATUS queryMultiStringValue(const std::string& name, std::string& text) const;

    [[nodiscard]] LSTATUS setBinaryValue(const std::string& name, const void* data, DWORD size);
    [[nodiscard]] LSTATUS setDWORDValue(const std::string& name, std::uint32_t value);
    [[nodiscard]] LSTATUS setQWORDValue(const std::string& name, std::uint64_t value);
    // Stores the text up to its first NUL, terminated. `type` must be REG_SZ or REG_EXPAND_SZ,
    // else ERROR_INVALID_PARAMETER and nothing is written.
    [[nodiscard]] LSTATUS setStringValue(const std::string& name, const std::string& text, DWORD type = REG_SZ);
    // `strings` holds the strings separated (and normally ended) by NUL; an empty string ends the
    // list. The stored data always end with two NULs; an empty list is just those two.
    [[nodiscard]] LSTATUS setMultiStringValue(const std::string& name, const std::string& strings);
    [[nodiscard]] LSTATUS setValue(const std::string& name, DWORD type, const void* data, DWORD size);
    // Creates or opens `subKey` below the held key and sets its value `name` to `text` (REG_SZ).
    [[nodiscard]] LSTATUS setKeyValue(const std::string& subKey, const std::string& text,
                                      const std::string& name = {});

    LSTATUS deleteValue(const std::string& name);
    // Fails (with the system's status) when the sub-key has sub-keys of its own. Both deletions
    // refuse an empty path with ERROR_INVALID_PARAMETER: it would name the held key itself.
    LSTATUS deleteSubKey(const std::string& subKey);
    // Deletes the sub-key with everything below it.
    LSTATUS recurseDeleteKey(const std::string& subKey);
    LSTATUS flush();

    // Names of the held key's sub-keys in enumeration order. Tolerant: an entry that cannot be
    // read is skipped with a warning, and after more than three such entries the names read so far
    // are returned.
    std::vector<std::string> subKeys() const;

    // One enumeration call as subKeys makes it (RegEnumKeyExW's key, index, name buffer and its
    // length in characters, in and out).
    using EnumKeyFunction = std::function<LSTATUS(HKEY key, DWORD index, LPWSTR name, LPDWORD length)>;
    // The same with the call supplied by the caller, so a test can make chosen entries fail.
    std::vector<std::string> subKeys(const EnumKeyFunction& enumKey) const;

private:
    UniqueRegKey key_;
};

} // namespace launcher_common
