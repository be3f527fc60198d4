#pragma once

#include <string>
#include <string_view>
#include <utility>

// The class of one INI line.
enum class IniLineKind {
    None = 0,         // empty after trimming
    Comment = 1,      // first character ";"
    Section = 2,      // "[" name "]", a ";" ends the header early
    KeyValue = 3,     // key "=" value; "\=" in a key stands for "="
    Unrecognised = 4, // none of the above; skipped by readers
};

// Classifies one line and fills `result` with (section name, "") for a header or (key, value)
// for a key line, both trimmed; the pair is cleared for every other kind. Names are not lowered.
IniLineKind ParseIniLine(std::string_view line, std::pair<std::string, std::string>& result);

// Where the value of a key line may start: the position of the first "=" that is not escaped as
// "\=", or npos when the line has none.
std::size_t FindIniKeyValueSeparator(std::string_view line);
