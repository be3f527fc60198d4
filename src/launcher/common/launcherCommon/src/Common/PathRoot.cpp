// No Windows call: the rules are text rules, so they also build natively.
#include "LauncherCommon/Common/PathRoot.h"

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

} // namespace

std::size_t RootNameLength(std::wstring_view path)
{
    if (path.size() >= 2 && path[1] == L':' && IsAsciiLetter(path[0])) {
        return 2;
    }
    if (path.empty() || !IsSeparator(path[0])) {
        return 0;
    }
    // "\??\" followed by something other than a separator ("\\.\" and "\\?\" fall under the
    // server rule below).
    if (path.size() >= 4 && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]) &&
        (path.size() == 4 || !IsSeparator(path[4]))) {
        return 3;
    }
    // "\\server": two separators, then a name up to the next separator.
    if (path.size() >= 3 && IsSeparator(path[1]) && !IsSeparator(path[2])) {
        std::size_t end = 3;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        return end;
    }
    return 0;
}

std::size_t RootLength(std::wstring_view path)
{
    std::size_t end = RootNameLength(path);
    while (end < path.size() && IsSeparator(path[end])) {
        ++end;
    }
    return end;
}
