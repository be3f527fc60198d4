/*
 * Manages one test key per process below HKEY_CURRENT_USER, so parallel test processes never share
 * one. recreate() deletes the whole tree before creating the key anew, so each test starts from an
 * empty key.
 */
#include "RegistryTestKey.h"

namespace test_support {

RegistryTestKey::RegistryTestKey(const std::wstring& purpose)
    : path_(L"Software\\launcher-test-" + purpose + L"-" + std::to_wstring(GetCurrentProcessId()))
{
}

LSTATUS RegistryTestKey::recreate(REGSAM access, launcher_common::UniqueRegKey& key) const
{
    remove();
    HKEY created = nullptr;
    const LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, access, nullptr, &created, nullptr);
    // On failure the key is left empty rather than holding whatever RegCreateKeyExW wrote.
    key.reset(status == ERROR_SUCCESS ? created : nullptr);
    return status;
}

void RegistryTestKey::remove() const
{
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

bool KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

} // namespace test_support
