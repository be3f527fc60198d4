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
    key.reset(status == ERROR_SUCCESS ? created : nullptr);
    return status;
}

void RegistryTestKey::remove() const
{
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

} // namespace test_support
