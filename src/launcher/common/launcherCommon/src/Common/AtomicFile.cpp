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

// Runs a step after a failure without changing the last-error code the failure left for the caller.
template <typename Step>
void KeepingLastError(Step step)
{
    const DWORD lastError = GetLastError();
    step();
    SetLastError(lastError);
}

void DeleteKeepingLastError(const std::wstring& path)
{
    KeepingLastError([&path] { DeleteFileW(path.c_str()); });
}

// Whether a file, not a directory, stands at `path`; false too when that cannot be told.
bool FileStandsAt(const std::wstring& path)
{
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    KeepingLastError([&] { attributes = GetFileAttributesW(path.c_str()); });
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WriteAll(HANDLE file, const std::string& bytes, const AtomicFileCalls& calls)
{
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - offset, 1U << 30));
        DWORD written = 0;
        if (!calls.writeFile(file, bytes.data() + offset, chunk, &written, nullptr) || written == 0) {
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

bool SetEndAt(HANDLE file, std::size_t position, const AtomicFileCalls& calls)
{
    return MoveFilePointer(file, position) && calls.setEndOfFile(file);
}

// Rewrites the file itself: whoever holds it open with read and write sharing, and every name
// that leads to it, sees the new bytes. A longer text first claims its space, so a full disk fails
// before any byte changes; the old end is cut only once the new text is written. A link that leads
// nowhere yet gets its file.
bool WriteInPlace(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls)
{
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        return false;
    }
    const auto oldSize = static_cast<std::size_t>(size.QuadPart);
    const bool grows = oldSize < bytes.size();
    if (grows && !SetEndAt(file.get(), bytes.size(), calls)) {
        return false;
    }
    if (MoveFilePointer(file.get(), 0) && WriteAll(file.get(), bytes, calls) && calls.setEndOfFile(file.get())) {
        return FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE;
    }
    // The claimed space goes again, so a write refused before its first byte leaves the old text
    // as it was rather than followed by zeros.
    if (grows) {
        KeepingLastError([&] { SetEndAt(file.get(), oldSize, calls); });
    }
    return false;
}

// Writes `bytes` to a new file beside `path` with a name no other writer uses, and gives that
// name; empty, with the temporary file gone, when a step fails.
std::wstring WriteTemporarySibling(const std::wstring& path, const std::string& bytes, DWORD attributes,
                                   const AtomicFileCalls& calls)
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
        if (WriteAll(file.get(), bytes, calls) && FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE) {
            return temporaryPath;
        }
        file.reset();
        DeleteKeepingLastError(temporaryPath);
        return {};
    }
}

// The temporary file becomes the file at `path`, where there was none.
bool MoveIntoPlace(const std::wstring& path, const std::wstring& temporaryPath, const AtomicFileCalls& calls)
{
    if (calls.moveFile(temporaryPath.c_str(), path.c_str(), MoveFlags)) {
        return true;
    }
    DeleteKeepingLastError(temporaryPath);
    return false;
}

// The bytes are written into the file that stands at `path`; the temporary file, which holds them
// too, goes only once they stand there.
bool WriteInPlaceInsteadOf(const std::wstring& path, const std::wstring& temporaryPath, const std::string& bytes,
                           const AtomicFileCalls& calls)
{
    if (!WriteInPlace(path, bytes, calls)) {
        return false;
    }
    DeleteFileW(temporaryPath.c_str());
    return true;
}

// After a refused replacement what stands at the name decides where the bytes go: Windows may have
// removed the old file already (with or without a backup name to tell it), and another program may
// have made a new one there since. The refusal tells whether the temporary file may go before the
// bytes stand at the name: while the old file is still there, a failed save leaves it as it was,
// and the space the temporary file takes may be what writing in place needs. Once the old file may
// be gone, the temporary file holds the only copy of the bytes: it takes the name, or stays where
// it is until the bytes stand at the name.
bool SaveAfterRefusedReplace(const std::wstring& path, const std::wstring& temporaryPath, const std::string& bytes,
                             bool oldFileMayBeGone, const AtomicFileCalls& calls)
{
    if (FileStandsAt(path)) {
        if (oldFileMayBeGone) {
            return WriteInPlaceInsteadOf(path, temporaryPath, bytes, calls);
        }
        DeleteKeepingLastError(temporaryPath);
        return WriteInPlace(path, bytes, calls);
    }
    if (calls.moveFile(temporaryPath.c_str(), path.c_str(), MoveFlags)) {
        return true;
    }
    return FileStandsAt(path) && WriteInPlaceInsteadOf(path, temporaryPath, bytes, calls);
}

// Replacing keeps the target's attributes and security descriptor, and gives it the temporary
// file's identity.
bool ReplaceWith(const std::wstring& path, const std::wstring& temporaryPath, const std::string& bytes,
                 const AtomicFileCalls& calls)
{
    if (calls.replaceFile(path.c_str(), temporaryPath.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        return true;
    }
    // The two answers given once the old file has left its name; on every other the old file is
    // where it was.
    const DWORD refusal = GetLastError();
    const bool oldFileMayBeGone =
        refusal == ERROR_UNABLE_TO_MOVE_REPLACEMENT || refusal == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
    return SaveAfterRefusedReplace(path, temporaryPath, bytes, oldFileMayBeGone, calls);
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
    if (target.kind == TargetKind::InPlaceOnly) {
        return WriteInPlace(fullPath, bytes, calls);
    }
    const std::wstring temporaryPath =
        WriteTemporarySibling(fullPath, bytes, target.attributes & CarriedAttributes, calls);
    if (temporaryPath.empty()) {
        // No new file may be made beside it: an existing file is still rewritten, a missing one
        // cannot be made either.
        return target.kind == TargetKind::Replaceable && WriteInPlace(fullPath, bytes, calls);
    }
    return target.kind == TargetKind::Missing ? MoveIntoPlace(fullPath, temporaryPath, calls)
                                              : ReplaceWith(fullPath, temporaryPath, bytes, calls);
}

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    return WriteFileAtomically(path, bytes, AtomicFileCalls());
}
