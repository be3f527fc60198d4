#pragma once

#include <string>
#include <string_view>

// Text helpers of the INI dialect. They work on bytes: only ASCII has a meaning, every other
// byte (UTF-8 included) passes through unchanged.

// The UTF-8 byte-order mark a file may begin with; the writer puts it back where it was read.
inline constexpr std::string_view IniByteOrderMark = "\xEF\xBB\xBF";

// Removes space, tab, LF, CR, form feed and vertical tab from both ends, in place.
void IniTrim(std::string& text);
// The same as a view into the text, without a copy.
std::string_view IniTrimmed(std::string_view text);

// Lowers the ASCII letters A to Z, in place; every other byte stays.
void IniToLower(std::string& text);

// Replaces every occurrence of `search`, left to right, resuming after each inserted
// replacement; an empty search text changes nothing.
void IniReplaceAll(std::string& text, const std::string& search, const std::string& replacement);

// Whether the byte is one of the six blanks that IniTrim removes.
bool IsIniBlank(char c);
