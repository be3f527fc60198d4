/*
 * Filesystem and Win32 helpers for tests: unique temporary directories, raw byte reads and writes,
 * last-write times, directory listings, error text and the executable's folder. Most helpers
 * report failure as a neutral value (empty string, 0 or false) rather than throwing.
 */
#include "TestSupport.h"

#include <windows.h>

#include <atomic>
#include <fstream>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/Win32Error.h"

namespace test_support {

TempDir::TempDir()
{
    // The counter is shared by every TempDir in the process and is atomic, so concurrent
    // constructions in the same tick still get distinct names.
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / (L"launcher-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
        // This returns false when the name already exists, so the loop retries with the next
        // counter value; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // This uses the non-throwing overload, so the destructor never throws and anything it cannot
    // delete simply stays.
    std::filesystem::remove_all(path_, ignored);
}

// Shares deletion too, so that a read never refuses a rotation's or a save's claim on the file
// while a program under test still writes it.
std::string ReadFileBytes(const std::filesystem::path& path)
{
    const launcher_common::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    // A missing or unopenable file gives the same empty result as an empty file.
    if (!file.valid()) {
        return bytes;
    }
    char chunk[65536];
    DWORD read = 0;
    // The loop ends at end of file (read == 0) or on a failed read, keeping whatever bytes came
    // before.
    while (ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read != 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

std::string WideBytes(std::wstring_view text)
{
    // wchar_t is two bytes on Windows, so L"ab" gives four bytes.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t LastWriteTime(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    // The two 32-bit halves are joined, so high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool SetLastWriteTime(const std::filesystem::path& path, std::uint64_t time)
{
    const launcher_common::UniqueHandle file(
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME value{};
    // This is the inverse of LastWriteTime: 4294967301 splits into low 5 and high 1.
    value.dwLowDateTime = static_cast<DWORD>(time);
    value.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return file.valid() && SetFileTime(file.get(), nullptr, nullptr, &value);
}

std::vector<std::filesystem::path> DirectoryEntries(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Only the final name is kept, not the path including dir.
        entries.push_back(entry.path().filename());
    }
    return entries;
}

std::string Win32ErrorText(unsigned long code)
{
    return "error " + std::to_string(code) + WideToUtf8(FormatWin32Error(code));
}

std::filesystem::path ExecutableDirectory()
{
    // The buffer is sized for the longest extended-length path; the returned length excludes the
    // terminator, so resize drops the zero padding.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

} // namespace test_support
