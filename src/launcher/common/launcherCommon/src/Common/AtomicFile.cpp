#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"

#include <algorithm>
#include <atomic>

#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

using launcher_common::UniqueHandle;

// Attributes the replacement takes over from the file it replaces. ReplaceFileW carries them on
// Windows, Wine's does not; a temporary file made with them keeps them through either.
constexpr DWORD CarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD MoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

enum class TargetKind {
    Missing,
    // A file with no other name that no one keeps from being deleted.
    Replaceable,
    // A link, a file with several hard links, a directory, or a file held open without delete
    // sharing or that this user may not delete.
    InPlaceOnly,
};

struct Target {
    TargetKind kind = TargetKind::Missing;
    DWORD attributes = 0;
};

// What stands at `path` itself, a link not followed. An entry whose details cannot be taken is
// tried as a replaceable file: if it is not one, the replacement is refused.
Target InspectTarget(const std::wstring& path)
{
    // Asking for delete access finds what would refuse the replacement, before a temporary file is
    // made for nothing (and before Wine's ReplaceFileW leaves a file of its own behind).
    const UniqueHandle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return Target{missing ? TargetKind::Missing : TargetKind::InPlaceOnly};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(entry.get(), &information)) {
        return Target{TargetKind::Replaceable};
    }
    // Replacing a link, or one name of several, would part the file from its other names.
    const DWORD attributes = information.dwFileAttributes;
    const bool inPlaceOnly = (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
                             information.nNumberOfLinks > 1;
    return Target{inPlaceOnly ? TargetKind::InPlaceOnly : TargetKind::Replaceable, attributes};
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

bool MoveFilePointer(HANDLE file, std::size_t position)
{
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) != FALSE;
}

// Rewrites the file itself: whoever holds it open with read and write sharing, and every name
// that leads to it, sees the new bytes. A longer text first claims its space, so a full disk fails
// before any byte changes; the old end is cut only once the new text is written. A link that leads
// nowhere yet gets its file.
bool WriteInPlace(const std::wstring& path, const std::string& bytes)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        return false;
    }
    if (static_cast<ULONGLONG>(size.QuadPart) < bytes.size() &&
        !(MoveFilePointer(file.get(), bytes.size()) && SetEndOfFile(file.get()))) {
        return false;
    }
    return MoveFilePointer(file.get(), 0) && WriteAll(file.get(), bytes) && SetEndOfFile(file.get()) &&
           FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE;
}

void DeleteKeepingLastError(const std::wstring& path)
{
    const DWORD lastError = GetLastError();
    DeleteFileW(path.c_str());
    SetLastError(lastError);
}

// Writes `bytes` to a new file beside `path` with a name no other writer uses, and gives that
// name; empty, with the temporary file gone, when a step fails.
std::wstring WriteTemporarySibling(const std::wstring& path, const std::string& bytes, DWORD attributes)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        std::wstring temporaryPath = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                     std::to_wstring(counter++) + L".tmp";
        UniqueHandle file(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return {};
        }
        // The data must be on disk before the rename makes it the file's only copy. The close is
        // checked too: it may be the first to report that buffered data could not be written.
        if (WriteAll(file.get(), bytes) && FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE) {
            return temporaryPath;
        }
        file.reset();
        DeleteKeepingLastError(temporaryPath);
        return {};
    }
}

// Puts the bytes in the target's place through a temporary sibling: moved there when there is no
// file yet, else replacing it, which keeps its attributes and security descriptor.
bool ReplaceThroughSibling(const std::wstring& path, const std::string& bytes, const Target& target,
                           const AtomicFileCalls& calls)
{
    const std::wstring temporaryPath = WriteTemporarySibling(path, bytes, target.attributes & CarriedAttributes);
    if (temporaryPath.empty()) {
        return false;
    }
    if (target.kind == TargetKind::Missing) {
        if (MoveFileExW(temporaryPath.c_str(), path.c_str(), MoveFlags)) {
            return true;
        }
    } else if (calls.replaceFile(path.c_str(), temporaryPath.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        return true;
    } else if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is already gone and the new one still has its temporary name: it is the only
        // copy left, so it takes the name, or stays where it is when even that fails.
        return MoveFileExW(temporaryPath.c_str(), path.c_str(), MoveFlags) != FALSE;
    }
    DeleteKeepingLastError(temporaryPath);
    return false;
}

} // namespace

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls)
{
    // ReplaceFileW under Wine refuses relative paths (error 267), so every step works on the full one.
    const std::wstring fullPath = GetFullPath(path);
    if (fullPath.empty()) {
        return false;
    }
    const Target target = InspectTarget(fullPath);
    if (target.kind == TargetKind::Missing) {
        // Where no temporary file can be made, the file itself cannot be made either.
        return ReplaceThroughSibling(fullPath, bytes, target, calls);
    }
    if (target.kind == TargetKind::Replaceable && ReplaceThroughSibling(fullPath, bytes, target, calls)) {
        return true;
    }
    // Refused: no new file may be made beside it, or it may not be replaced.
    return WriteInPlace(fullPath, bytes);
}

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    return WriteFileAtomically(path, bytes, AtomicFileCalls());
}
