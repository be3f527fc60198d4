#include "LauncherCommon/Common/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace {

// The one owner of an open file handle; closing keeps the thread's last-error code.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle& operator=(FileHandle&&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // Closes now; false when the close itself failed (then GetLastError tells why).
    bool close()
    {
        if (!valid()) {
            return true;
        }
        const DWORD lastError = GetLastError();
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        if (closed) {
            SetLastError(lastError);
        }
        return closed;
    }

private:
    HANDLE handle_;
};

// Creates a new, exclusively opened file beside `path` with a name no other writer uses.
FileHandle CreateTemporarySibling(const std::wstring& path, std::wstring& temporaryPath)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        temporaryPath = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(counter++) +
                        L".tmp";
        FileHandle file(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    FileHandle file = CreateTemporarySibling(path, temporaryPath);
    if (!file.valid()) {
        return false;
    }
    // The data must be on disk before the rename makes it the file's only copy.
    const bool written = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) && file.close();
    if (written && MoveFileExW(temporaryPath.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD lastError = GetLastError();
    file.close();
    DeleteFileW(temporaryPath.c_str());
    SetLastError(lastError);
    return false;
}
