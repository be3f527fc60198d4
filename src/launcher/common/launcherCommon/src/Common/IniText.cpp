/*
 * Character helpers for INI text that know only ASCII: blank tests, trimming, lower-casing and
 * literal replacement.
 */
#include "LauncherCommon/Common/IniText.h"

#include <algorithm>

bool IsIniBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void IniTrim(std::string& text)
{
    const std::string_view trimmed = IniTrimmed(text);
    // The view points into text, so its offset is where the kept part starts. The tail is erased
    // first so that offset still holds for the second erase.
    const auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    text.erase(start + trimmed.size());
    text.erase(0, start);
}

std::string_view IniTrimmed(std::string_view text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), IsIniBlank);
    // The backward search stops at first, so an all-blank text gives first == last == end and an
    // empty view.
    const auto last = std::find_if_not(text.rbegin(), std::string_view::reverse_iterator(first), IsIniBlank).base();
    return text.substr(static_cast<std::size_t>(first - text.begin()), static_cast<std::size_t>(last - first));
}

void IniToLower(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

void IniReplaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty()) {
        return;
    }
    // The search resumes past the inserted replacement, so a replacement that contains search,
    // such as "=" into "\\=", is not replaced again.
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
}
