#include "LauncherCommon/Common/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

using launcher_common::UniqueHandle;

// Creates a new, exclusively opened file beside `path` with a name no other writer uses.
UniqueHandle CreateTemporarySibling(const std::wstring& path, std::wstring& temporaryPath)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        temporaryPath = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(counter++) +
                        L".tmp";
        UniqueHandle file(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid() || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
}

bool WriteAll(HANDLE file, const std::string& bytes)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1U << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + offset, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        offset += written;
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    std::wstring temporaryPath;
    UniqueHandle file = CreateTemporarySibling(path, temporaryPath);
    if (!file.valid()) {
        return false;
    }
    // The data must be on disk before the rename makes it the file's only copy. The close is
    // checked too: it may be the first to report that buffered data could not be written.
    const bool written =
        WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE;
    if (written && MoveFileExW(temporaryPath.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD lastError = GetLastError();
    file.reset();
    DeleteFileW(temporaryPath.c_str());
    SetLastError(lastError);
    return false;
}
