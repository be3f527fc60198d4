#pragma once

// Reading launcher.log while launchers still write it, as a viewer that stands in nobody's way.
#include <filesystem>
#include <string>

namespace test_support {

// The file's bytes, read through a handle that shares reading, writing and deletion, so that a
// rotation's claim on the file is never refused for this read; empty when it cannot be opened.
std::string ReadLogBytes(const std::filesystem::path& path);

// Waits, up to the hang guard, until the file holds text; says whether it does.
bool WaitForLogText(const std::filesystem::path& path, const std::string& text);

} // namespace test_support
