#pragma once

#include <cstddef>
#include <string_view>

// Length of a Windows path's root name, by the platform's rules: a drive ("C:"), a server
// ("\\server" of "\\server\share"), or a device or verbatim prefix ("\\.", "\\?", "\??"); 0 for
// a path without one. Both "\" and "/" separate.
std::size_t RootNameLength(std::wstring_view path);

// Length of the root name and of every separator right after it ("C:\\" of "C:\\\\x"; "\\" of
// "\\x"; nothing of "x\\y").
std::size_t RootLength(std::wstring_view path);
