/*
 * Owns one registry key handle and closes it when replaced, released or destroyed.
 */
#include "LauncherCommon/Common/UniqueRegKey.h"

#include <utility>

namespace launcher_common {

UniqueRegKey::~UniqueRegKey()
{
    reset();
}

UniqueRegKey& UniqueRegKey::operator=(UniqueRegKey&& other) noexcept
{
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

LSTATUS UniqueRegKey::reset(HKEY key) noexcept
{
    if (key == key_) {
        return ERROR_SUCCESS; // closing it would leave us holding a dead handle
    }
    // The new key is stored before the old one is closed, and the error value the caller may still
    // read is restored afterwards. The result is `RegCloseKey`'s status.
    const HKEY old = std::exchange(key_, key);
    if (old == nullptr) {
        return ERROR_SUCCESS;
    }
    const DWORD lastError = GetLastError();
    const LSTATUS status = RegCloseKey(old);
    SetLastError(lastError);
    return status;
}

HKEY UniqueRegKey::release() noexcept
{
    // The caller becomes responsible for closing the returned key.
    return std::exchange(key_, nullptr);
}

} // namespace launcher_common
