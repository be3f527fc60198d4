#include "LogFileHandle.h"

#include <windows.h>

#include <utility>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The volume and the file's index on it: the same file under any name, another file after a move
// left a new one at the name.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return false;
    }
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

// Whether the file at path is the one held open: its attributes are read without reading or
// writing its data, which no program's sharing refuses.
bool HoldsTheFileAt(HANDLE held, const std::wstring& path)
{
    const launcher_common::UniqueHandle named(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FileIdentity heldIdentity;
    FileIdentity namedIdentity;
    return named.valid() && IdentityOf(held, heldIdentity) && IdentityOf(named.get(), namedIdentity) &&
           heldIdentity == namedIdentity;
}

} // namespace

// Appending only: every write lands at the end of the file, wherever a peer's last write ended it.
LogFileHandle::LogFileHandle(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

bool LogFileHandle::followName(const std::wstring& path)
{
    if (HoldsTheFileAt(handle_.get(), path)) {
        return true;
    }
    LogFileHandle atName(path);
    if (!atName.valid()) {
        return false;
    }
    *this = std::move(atName);
    return true;
}

std::uint64_t LogFileHandle::size() const
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_.get(), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

std::size_t LogFileHandle::append(std::string_view bytes, const LogFileCalls& calls)
{
    DWORD written = 0;
    if (!calls.writeFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        return 0;
    }
    return written;
}
