#include "LauncherCommon/Common/StringUtils.h"

#include <windows.h>

#include <locale>
#include <vector>

namespace {

std::string WideToMultiByte(const std::wstring& text, UINT codePage)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), length, buffer.data(), bytes, nullptr, nullptr) != bytes) {
        return {};
    }
    return std::string(buffer.data(), buffer.size());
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
    std::vector<wchar_t> buffer(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(codePage, flags, text.data(), length, buffer.data(), units) != units) {
        return {};
    }
    return std::wstring(buffer.data(), buffer.size());
}

} // namespace

std::string WideToUtf8(const std::wstring& text)
{
    return WideToMultiByte(text, CP_UTF8);
}

std::string WideToAnsi(const std::wstring& text)
{
    return WideToMultiByte(text, CP_ACP);
}

std::wstring Utf8ToWide(const std::string& text)
{
    return MultiByteToWide(text, CP_UTF8, 0);
}

std::wstring StrictUtf8ToWide(const std::string& text)
{
    return MultiByteToWide(text, CP_UTF8, MB_ERR_INVALID_CHARS);
}

std::wstring StrictNarrowPathToWide(const std::string& text)
{
    // The code page the file functions read narrow paths in: ANSI unless switched to OEM.
    return MultiByteToWide(text, AreFileApisANSI() ? CP_ACP : CP_OEMCP, MB_ERR_INVALID_CHARS);
}

bool CharEqualsIgnoreCase(char a, char b)
{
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
