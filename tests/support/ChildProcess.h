#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A path of the build machine (such as a CMake target file) as the Windows programs under test
// see it: Wine shows the host's root as drive Z:.
std::filesystem::path HostPath(const std::string& path);

// Starts program with the given argument text after its quoted path, waits for it to end and
// gives its exit code; fails the test and gives -1 when it cannot be started.
long RunProgram(const std::filesystem::path& program, const std::wstring& arguments);

} // namespace test_support
