#include "LauncherCommon/Common/IniText.h"

#include <algorithm>

bool IsIniBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void IniTrim(std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), IsIniBlank);
    const auto last = std::find_if_not(text.rbegin(), std::string::reverse_iterator(first), IsIniBlank).base();
    text = std::string(first, last);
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
    for (std::size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
}
