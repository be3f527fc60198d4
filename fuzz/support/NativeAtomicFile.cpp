// The INI writer's file save for the native fuzz build: the whole text through a temporary sibling
// and a rename. The fuzz targets check the bytes only, not the file's identity that the Windows
// save keeps.
#include "LauncherCommon/Common/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

bool WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    return !error;
}
