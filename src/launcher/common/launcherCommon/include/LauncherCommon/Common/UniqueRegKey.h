#pragma once

#include <windows.h>

namespace launcher_common {

// Sole owner of one registry key opened by this program (never of a predefined root such as
// HKEY_CURRENT_USER). Move-only; closing never changes the thread's last-error code, so a caller
// may still read GetLastError after replacing or dropping a key.
class UniqueRegKey {
public:
    UniqueRegKey() noexcept = default;
    explicit UniqueRegKey(HKEY key) noexcept : key_(key) {}
    ~UniqueRegKey();

    UniqueRegKey(const UniqueRegKey&) = delete;
    UniqueRegKey& operator=(const UniqueRegKey&) = delete;
    UniqueRegKey(UniqueRegKey&& other) noexcept : key_(other.release()) {}
    UniqueRegKey& operator=(UniqueRegKey&& other) noexcept;

    HKEY get() const noexcept { return key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }

    // Closes the held key, if any, and holds `key` instead. Returns the status of that close,
    // ERROR_SUCCESS when nothing was held.
    LSTATUS reset(HKEY key = nullptr) noexcept;
    // Gives up ownership without closing.
    HKEY release() noexcept;

private:
    HKEY key_ = nullptr;
};

} // namespace launcher_common
