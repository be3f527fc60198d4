#pragma once

#include <string>
#include <string_view>

// The names a save gives the temporary files it makes beside a file: "<file name>.<process
// id>.<count>.tmp". A save that ended before it renamed its temporary file leaves one under such a
// name, which a later save removes.

std::wstring TemporaryNameFor(const std::wstring& path, unsigned long processId, unsigned count);

// Whether `name` (a directory entry's name) is one of those names for the file named fileName.
bool IsTemporaryNameOf(std::wstring_view name, std::wstring_view fileName);
