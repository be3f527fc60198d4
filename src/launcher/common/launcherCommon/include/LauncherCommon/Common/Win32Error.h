#pragma once

#include <cstdint>
#include <string>

// ":" followed by the system's text for a Win32 error code exactly as the system gives it (usually
// ending in a line break); empty when the system has no text for the code.
std::wstring FormatWin32Error(std::uint32_t code);
