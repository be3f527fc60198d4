#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

// A path of the build machine (such as a CMake target file) as the Windows programs under test
// see it: Wine shows the host's root as drive Z:.
std::filesystem::path HostPath(const std::string& path);

// How long a test waits for a child program at the most: a bound that only ends a hung run; a
// correct run takes a fraction of it, also on a loaded machine.
constexpr unsigned long kHangGuardMs = 60000;

// Starts program with the given argument text after its quoted path (nothing after the path when
// the text is empty), in workingDirectory when one is given, and gives the process without waiting
// for it. Fails the test and gives no handle when it cannot be started.
launcher_common::UniqueHandle StartProgram(const std::filesystem::path& program, const std::wstring& arguments,
                                           const std::filesystem::path& workingDirectory = {});

// Starts program with the given argument text after its quoted path (nothing after the path when
// the text is empty), in workingDirectory when one is given, waits for it to end and gives its
// exit code. Fails the test and gives -1 when it cannot be started or has not ended after a
// minute, a bound that only ends a hung run.
long RunProgram(const std::filesystem::path& program, const std::wstring& arguments,
                const std::filesystem::path& workingDirectory = {});

// Runs a program that writes its answers, UTF-16 text one answer a line, to the file named by its
// first argument, and gives those lines. The other arguments follow the answer file's path.
// Fails the test when the program does not end with 0.
std::vector<std::wstring> AskProgram(const std::filesystem::path& program, const std::wstring& arguments);
// The lines of such an answer file.
std::vector<std::wstring> ReadAnswers(const std::filesystem::path& answers);

} // namespace test_support
