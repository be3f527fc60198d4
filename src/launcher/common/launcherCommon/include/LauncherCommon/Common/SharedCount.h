#pragma once

#include <cstdint>
#include <string>

#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/UniqueView.h"

namespace launcher_common {

// A 64-bit count in a named mapping backed by the paging file: every process that opens the name
// counts on one value. It writes no log line, so the file log's own lock can use it.
class SharedCount {
public:
    // No count: as one the system refused.
    SharedCount() = default;
    // Opens the count of that name, or creates it at 0.
    explicit SharedCount(const std::wstring& name);

    // False when the system gave no shared value: the count then stays 0 and adding does nothing.
    bool valid() const { return view_ != nullptr; }
    void add();
    std::uint64_t value() const;

private:
    UniqueHandle mapping_;
    UniqueView view_;
};

} // namespace launcher_common
