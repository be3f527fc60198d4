/*
 * Converts text between UTF-16 and narrow code pages through the Win32 conversion calls, and
 * compares narrow strings without regard to case. Every conversion asks the system for the output
 * length first, then converts into a buffer of exactly that length. Empty input and any failure
 * both yield an empty string, so an empty result does not by itself tell the two apart.
 */
#include "LauncherCommon/Common/StringUtils.h"

#include <windows.h>

#include <locale>

namespace {

std::string WideToMultiByte(const std::wstring& text, UINT codePage)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // The first call passes no buffer and only measures the output in bytes.
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(bytes), '\0');
    // A second count that differs from the first is treated as failure rather than returning a
    // partly filled buffer.
    if (WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), bytes, nullptr, nullptr) != bytes) {
        return {};
    }
    return result;
}

std::wstring MultiByteToWide(const std::string& text, UINT codePage, DWORD flags)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
    if (units <= 0) {
        return {};
    }
    std::wstring result(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), length, result.data(), units) != units) {
        return {};
    }
    return result;
}

} // namespace

std::string WideToUtf8(const std::wstring& text)
{
    return WideToMultiByte(text, CP_UTF8);
}

std::wstring AnsiToWide(const std::string& text)
{
    return MultiByteToWide(text, CP_ACP, 0);
}

std::wstring Utf8ToWide(const std::string& text)
{
    return MultiByteToWide(text, CP_UTF8, 0);
}

std::wstring StrictUtf8ToWide(const std::string& text)
{
    // `MB_ERR_INVALID_CHARS` makes invalid UTF-8 fail (giving an empty result) instead of being
    // replaced with substitute characters.
    return MultiByteToWide(text, CP_UTF8, MB_ERR_INVALID_CHARS);
}

std::wstring StrictNarrowPathToWide(const std::string& text)
{
    // The code page the file functions read narrow paths in: ANSI unless switched to OEM.
    return MultiByteToWide(text, AreFileApisANSI() ? CP_ACP : CP_OEMCP, MB_ERR_INVALID_CHARS);
}

bool CharEqualsIgnoreCase(char a, char b)
{
    // The classic locale folds only ASCII letters, so "ABC" matches "abc" but bytes outside ASCII
    // must match exactly.
    const std::locale& classic = std::locale::classic();
    return std::tolower(a, classic) == std::tolower(b, classic);
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!CharEqualsIgnoreCase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}
