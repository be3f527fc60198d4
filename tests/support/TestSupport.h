#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be opened.
std::string ReadFileBytes(const std::filesystem::path& path);
// The raw bytes of UTF-16 text, embedded NULs included.
std::string WideBytes(std::wstring_view text);
// The bytes of a value as it lies in memory.
template <typename T>
std::string BytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A file's last-write time as the system keeps it (100-ns units since 1601); 0 when it cannot be
// read. The setter reports whether the time was set.
std::uint64_t LastWriteTime(const std::filesystem::path& path);
bool SetLastWriteTime(const std::filesystem::path& path, std::uint64_t time);

// The names of the entries in `dir`, in the order the system lists them.
std::vector<std::filesystem::path> DirectoryEntries(const std::filesystem::path& dir);

// The system's text for a Win32 error code, for assertion messages.
std::string Win32ErrorText(unsigned long code);

// The name of a parameterised test's case, from the `name` of its table row.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Directory of the running test executable; built helper programs sit beside it or below it.
std::filesystem::path ExecutableDirectory();

} // namespace test_support

// Fails with the code and its system text when a Win32 status is not ERROR_SUCCESS.
#define EXPECT_WIN32_OK(expr)                                                                      \
    do {                                                                                           \
        const unsigned long launcherStatus_ = static_cast<unsigned long>(expr);                   \
        EXPECT_EQ(launcherStatus_, 0UL) << #expr << ": " << ::test_support::Win32ErrorText(launcherStatus_); \
    } while (0)
