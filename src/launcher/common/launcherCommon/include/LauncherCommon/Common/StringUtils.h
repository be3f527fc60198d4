#pragma once

#include <string>

// The one bridge between UTF-16 (Windows calls, paths) and UTF-8 (every std::string). An empty
// input, or one the platform cannot convert at all, gives an empty result; ill-formed input is
// converted with the replacement character, not rejected.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// For text that must not turn into different text, such as a directory: ill-formed UTF-8 gives
// an empty result instead of replacement characters.
std::wstring StrictUtf8ToWide(const std::string& text);
// Narrow path text as the file functions read it: through the process's file-system (ANSI) code
// page, not UTF-8. Text that code page cannot convert gives an empty result.
std::wstring StrictNarrowPathToWide(const std::string& text);
// Text the compiler or system hands over in the process's ANSI code page. Empty input or a
// failed conversion give empty text.
std::wstring AnsiToWide(const std::string& text);

// ASCII-only case folding (classic locale); bytes above 127 compare exactly.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
bool CharEqualsIgnoreCase(char a, char b);
