#include "LogFileRotation.h"

#include <windows.h>

#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

std::wstring FileName(const std::wstring& path, std::size_t index)
{
    return spdlog::sinks::rotating_file_sink_st::calc_filename(path, index);
}

LogRotation Refused(const std::wstring& path, unsigned long error)
{
    return LogRotation{false, path, error};
}

} // namespace

LogRotation RotateLogFiles(const std::wstring& path, std::size_t maxBackups)
{
    // Claiming each file for deletion (sharing everything) fails while another program holds it
    // without delete sharing, and keeps such a program from opening it until the moves are done:
    // the moves below cannot then stop half-way for a holder, after the oldest backup was dropped.
    std::vector<launcher_common::UniqueHandle> claims(maxBackups);
    for (std::size_t index = 0; index < maxBackups; ++index) {
        const std::wstring source = FileName(path, index);
        const HANDLE claim = CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (!launcher_common::UniqueHandle::IsValid(claim) && error != ERROR_FILE_NOT_FOUND) {
            return Refused(source, error);
        }
        claims[index].reset(claim);
    }
    for (std::size_t index = maxBackups; index > 0; --index) {
        if (!claims[index - 1].valid()) {
            continue;
        }
        const std::wstring source = FileName(path, index - 1);
        // The file at the target is the backup a rotation drops.
        if (!MoveFileExW(source.c_str(), FileName(path, index).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return Refused(source, GetLastError());
        }
    }
    return LogRotation{true, {}, 0};
}
