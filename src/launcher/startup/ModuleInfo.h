#pragma once

#include <string>

// Full path of the running executable; empty after the [0-0] error box.
std::wstring QueryModuleFilePath();

// The file's product version as "%d.%d.%d.%d"; empty after a [1-x] error box.
std::wstring QueryProductVersion(const std::wstring& path);
