/*
 * Finds the type of a path as std::filesystem::status would, following links, through Win32 calls.
 * A plain entry is judged by its attributes; for a reparse point, the link is opened and the
 * attributes of the file it resolves to are read from the handle. Every failure sets the error
 * code from the Win32 error.
 */
#include "LauncherCommon/Common/FileStatus.h"

#include <windows.h>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace launcher_common {
namespace {

namespace fs = std::filesystem;

fs::file_status Failed(DWORD code, std::error_code& error)
{
    error.assign(static_cast<int>(code), std::system_category());
    // Only missing-file errors give not_found; ERROR_ACCESS_DENIED, for one, gives none with the
    // error set.
    const bool absent = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH ||
                        code == ERROR_INVALID_NAME;
    return fs::file_status(absent ? fs::file_type::not_found : fs::file_type::none);
}

fs::file_status OfAttributes(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return fs::file_status(fs::file_type::directory);
    }
    // Devices report unknown rather than regular.
    return fs::file_status((attributes & FILE_ATTRIBUTE_DEVICE) ? fs::file_type::unknown : fs::file_type::regular);
}

} // namespace

fs::file_status QueryLinkedFileStatus(const fs::path& path, std::error_code& error)
{
    error.clear();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return Failed(GetLastError(), error);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return OfAttributes(data.dwFileAttributes);
    }
    // A link: what counts is the file it leads to.
    const UniqueHandle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
        return Failed(GetLastError(), error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(target.get(), &info)) {
        return Failed(GetLastError(), error);
    }
    return OfAttributes(info.dwFileAttributes);
}

} // namespace launcher_common
