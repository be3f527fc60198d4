#pragma once

// Waiting for launcher.log to hold a text while launchers still write and rotate it.
#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

// Waits, up to the hang guard, until the file holds text, that many times at least; says whether
// it does.
bool WaitForLogText(const std::filesystem::path& path, const std::string& text, std::size_t times = 1);

} // namespace test_support
