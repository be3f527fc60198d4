#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LauncherCommon/Common/LogFileCalls.h"
#include "LauncherCommon/Common/UniqueHandle.h"

// The log file as one process holds it for its whole run: open for appending, sharing reading,
// writing and deletion, so that peers write to it too and any of them may rotate it away while it
// is open. A program that opens it sharing only reading is refused for as long as it is held.
class LogFileHandle {
public:
    // Opens or creates the file at path; invalid() tells when it could not.
    explicit LogFileHandle(const std::wstring& path);
    LogFileHandle(LogFileHandle&&) = default;
    LogFileHandle& operator=(LogFileHandle&&) = default;

    bool valid() const { return handle_.valid(); }
    // Whether the held file is still the one at path, after opening the file at path again when a
    // peer moved the held one away. False when it was moved and the name cannot be opened now:
    // the held file is still written then, and stays sound.
    bool followName(const std::wstring& path);
    // The file's size now: written by every process, read by the one that holds the lock.
    std::uint64_t size() const;
    // Appends bytes in one write through calls: what was written, all of them unless the system
    // refused.
    std::size_t append(std::string_view bytes, const LogFileCalls& calls);

private:
    launcher_common::UniqueHandle handle_;
};
