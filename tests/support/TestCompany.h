#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "RegistryTestKey.h"

namespace test_support {

// A Company of one test's own: the name of its registry test key below Software, which also names
// its folder below the roaming application-data folder. A fixture removes both before and after
// each test.
class TestCompany {
public:
    explicit TestCompany(const std::wstring& purpose) : key_(purpose) {}

    const std::string& name() const { return name_; }
    // Software\<name>, below HKEY_CURRENT_USER.
    const std::wstring& keyPath() const { return key_.path(); }
    std::filesystem::path roamingDir() const
    {
        return std::filesystem::path(GetRoamingAppDataDirectory()) / Utf8ToWide(name_);
    }
    // Removes the roaming folder and the registry key with everything below them.
    void remove() const
    {
        key_.remove();
        std::error_code ignored;
        std::filesystem::remove_all(roamingDir(), ignored);
    }

private:
    RegistryTestKey key_;
    std::string name_ = WideToUtf8(key_.path().substr(std::wstring(L"Software\\").size()));
};

} // namespace test_support
