#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/AtomicFileCalls.h"

#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "LauncherCommon/Common/FinalPath.h"
#include "LauncherCommon/Common/Paths.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TemporaryName.h"

namespace {

using launcher_common::UniqueHandle;

// Attributes the new file takes over from the file it replaces.
constexpr DWORD CarriedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Runs a step after a failure without changing the last-error code the failure left for the caller.
template <typename Step>
void KeepingLastError(Step step)
{
    const DWORD lastError = GetLastError();
    step();
    SetLastError(lastError);
}

// The access control list of an open file as bytes, with whether it is protected from
// inheritance; empty when it cannot be read.
std::vector<unsigned char> PermissionsOf(HANDLE file)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<unsigned char> permissions;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ACL_SIZE_INFORMATION size{};
    if (GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        permissions.push_back((control & SE_DACL_PROTECTED) != 0 ? 1 : 0);
        if (dacl != nullptr && GetAclInformation(dacl, &size, sizeof(size), AclSizeInformation)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
            permissions.insert(permissions.end(), bytes, bytes + size.AclBytesInUse);
        }
    }
    LocalFree(descriptor);
    return permissions;
}

enum class TargetKind {
    Missing,
    // A file with one name that no one keeps from being deleted.
    Replaceable,
    // A file with several hard links, a directory, a link that leads nowhere yet, or a file held
    // open without delete sharing or that this user may not delete.
    InPlaceOnly,
};

struct Target {
    Target(TargetKind kind, std::wstring path) : kind(kind), path(std::move(path)) {}

    TargetKind kind;
    // Where the bytes go: the file a link leads to, else the path itself.
    std::wstring path;
    DWORD attributes = 0;
    std::vector<unsigned char> permissions;
};

// A path the system finds nothing at; a link that leads nowhere is something.
Target MissingOrDanglingLink(const std::wstring& path)
{
    const UniqueHandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return Target(link.valid() ? TargetKind::InPlaceOnly : TargetKind::Missing, path);
}

// What `path` leads to, links followed: a link is kept by saving the file it leads to, which Wine
// shows as a plain file with one name (a Unix link).
Target InspectTarget(const std::wstring& path)
{
    // Asking for delete access finds what would refuse the replacement, before a temporary file is
    // made for nothing.
    const UniqueHandle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, ShareAll, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return MissingOrDanglingLink(path);
        }
        return Target(TargetKind::InPlaceOnly, path);
    }
    const std::wstring finalPath = GetFinalPath(entry.get(), VOLUME_NAME_DOS);
    Target target(TargetKind::Replaceable, finalPath.empty() ? path : finalPath);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(entry.get(), &information)) {
        target.attributes = information.dwFileAttributes;
        // Replacing one name of several would part the file from its other names.
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || information.nNumberOfLinks > 1) {
            target.kind = TargetKind::InPlaceOnly;
        }
    }
    target.permissions = PermissionsOf(entry.get());
    return target;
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
// before any byte changes and an end before the write leaves the old text followed by NULs. A
// shorter text goes out in the same one write with NULs up to the old length, so an end before
// the cut leaves the new text followed by NULs rather than by the old text's tail. A link that
// leads nowhere yet gets its file.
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
    std::string padded = bytes;
    padded.resize(std::max(oldSize, bytes.size()), '\0');
    if (MoveFilePointer(file.get(), 0) && WriteAll(file.get(), padded, calls) &&
        SetEndAt(file.get(), bytes.size(), calls)) {
        return FlushFileBuffers(file.get()) && CloseHandle(file.release()) != FALSE;
    }
    // The claimed space goes again, so a write refused before its first byte leaves the old text
    // as it was rather than followed by zeros.
    if (grows) {
        KeepingLastError([&] { SetEndAt(file.get(), oldSize, calls); });
    }
    return false;
}

// Ends FindFirstFileW's search.
struct SearchCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};
using UniqueSearch = std::unique_ptr<void, SearchCloser>;

// Temporary files of saves that ended before their rename: a running save holds its own open
// without sharing, so only those no process holds can be opened here, and closing deletes them.
void RemoveAbandonedTemporaries(const std::wstring& path)
{
    const std::filesystem::path file(path);
    const std::wstring fileName = file.filename().wstring();
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileExW((path + L".*.tmp").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                          nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) {
        return;
    }
    const UniqueSearch search(first);
    do {
        if (IsTemporaryNameOf(found.cFileName, fileName)) {
            const std::wstring abandoned = (file.parent_path() / found.cFileName).wstring();
            UniqueHandle(CreateFileW(abandoned.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr));
        }
    } while (FindNextFileW(search.get(), &found));
}

// Marks an open file to go as it is closed.
void Discard(UniqueHandle& file)
{
    KeepingLastError([&file] {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
        file.reset();
    });
}

// A new file beside `path`, under a name no other save uses, holding `bytes` on disk; held open
// without sharing until it has taken the name or is discarded, so that no other save takes it
// for abandoned. Invalid, with nothing left behind, when a step fails.
UniqueHandle WriteTemporarySibling(const std::wstring& path, const std::string& bytes, DWORD attributes,
                                   const AtomicFileCalls& calls)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const std::wstring temporaryPath = TemporaryNameFor(path, GetCurrentProcessId(), counter++);
        UniqueHandle file(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL, 0, nullptr,
                                      CREATE_NEW, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return {};
        }
        // The data must be on disk before the rename makes it the file's only copy.
        if (!WriteAll(file.get(), bytes, calls) || !FlushFileBuffers(file.get())) {
            Discard(file);
        }
        return file;
    }
}

// The temporary file takes the name in one rename. When it cannot, the file at the name is as
// it was: the temporary file goes first (its space may be what writing in place needs), and a
// file there, which another program may have opened meanwhile, is written in place.
bool RenameIntoPlace(const std::wstring& path, UniqueHandle temporary, const std::string& bytes,
                     const AtomicFileCalls& calls)
{
    if (calls.renameFile(temporary.get(), path.c_str())) {
        return true;
    }
    Discard(temporary);
    return FileStandsAt(path) && WriteInPlace(path, bytes, calls);
}

} // namespace

BOOL RenameOpenFile(HANDLE file, LPCWSTR newName)
{
    const std::size_t nameBytes = std::wcslen(newName) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, newName, nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes, const AtomicFileCalls& calls)
{
    // Every step works on the full path: a relative one would be taken from a current directory
    // that may change.
    const std::wstring fullPath = GetFullPath(path);
    if (fullPath.empty()) {
        return false;
    }
    const Target target = InspectTarget(fullPath);
    if (target.kind == TargetKind::InPlaceOnly) {
        return WriteInPlace(target.path, bytes, calls);
    }
    RemoveAbandonedTemporaries(target.path);
    UniqueHandle temporary = WriteTemporarySibling(target.path, bytes, target.attributes & CarriedAttributes, calls);
    if (!temporary.valid()) {
        // No new file may be made beside it: an existing file is still rewritten, a missing one
        // cannot be made either.
        return target.kind == TargetKind::Replaceable && WriteInPlace(target.path, bytes, calls);
    }
    // A file with permissions of its own, which a new file there does not inherit, keeps them by
    // being written in place.
    if (target.kind == TargetKind::Replaceable && target.permissions != PermissionsOf(temporary.get())) {
        Discard(temporary);
        return WriteInPlace(target.path, bytes, calls);
    }
    return RenameIntoPlace(target.path, std::move(temporary), bytes, calls);
}

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    return WriteFileAtomically(path, bytes, AtomicFileCalls());
}
