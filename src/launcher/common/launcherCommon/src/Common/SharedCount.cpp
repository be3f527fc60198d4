#include "LauncherCommon/Common/SharedCount.h"

#include <windows.h>

#include <atomic>

namespace launcher_common {

namespace {

// Other processes count on the same memory: only an operation that never takes a lock of this
// process's own is atomic for them too.
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);

std::atomic_ref<std::uint64_t> CountIn(void* view)
{
    return std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t*>(view));
}

// A fresh mapping is zeroed: a count created now starts at 0.
HANDLE CountMapping(const std::wstring& name)
{
    return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(std::uint64_t), name.c_str());
}

} // namespace

SharedCount::SharedCount(const std::wstring& name) : mapping_(CountMapping(name))
{
    if (mapping_.valid()) {
        view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(std::uint64_t)));
    }
}

void SharedCount::add()
{
    if (valid()) {
        CountIn(view_.get()).fetch_add(1);
    }
}

std::uint64_t SharedCount::value() const
{
    return valid() ? CountIn(view_.get()).load() : 0;
}

} // namespace launcher_common
