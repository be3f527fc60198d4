#pragma once

#include <memory>

namespace launcher_common {

// Unmaps a view of a file mapping, keeping the thread's last-error code as closing a UniqueHandle
// does.
struct ViewUnmapper {
    void operator()(void* data) const;
};

// Owns one view of a file mapping, unmapped when it ends.
using UniqueView = std::unique_ptr<void, ViewUnmapper>;

} // namespace launcher_common
