#pragma once

#include <windows.h>

#include <string>

#include "LauncherCommon/Common/UniqueRegKey.h"

namespace test_support {

// A key of one test's own under HKEY_CURRENT_USER\Software, named after the test's process: each
// test runs in a process of its own, so tests running side by side never share a key. A fixture
// calls recreate() in SetUp and remove() in TearDown, so a crashed run leaves nothing for the next.
class RegistryTestKey {
public:
    explicit RegistryTestKey(const std::wstring& purpose);

    // The key's path below HKEY_CURRENT_USER.
    const std::wstring& path() const { return path_; }

    // Removes whatever an earlier run left under the path, makes the key afresh with the given
    // access and hands it to `key`; the status of the creation.
    LSTATUS recreate(REGSAM access, launcher_common::UniqueRegKey& key) const;
    // Removes the key with everything below it.
    void remove() const;

private:
    std::wstring path_;
};

// Whether HKEY_CURRENT_USER\<path> exists.
bool KeyExists(const std::wstring& path);

} // namespace test_support
