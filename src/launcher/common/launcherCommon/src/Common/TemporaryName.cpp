/*
 * Builds temporary-file names of the form "<path>.<pid>.<count>.tmp" and recognises them. For
 * example, path "a.txt", pid 12 and count 3 give "a.txt.12.3.tmp".
 */
#include "TemporaryName.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kSuffix = L".tmp";

bool IsNumber(std::wstring_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

} // namespace

std::wstring TemporaryNameFor(const std::wstring& path, unsigned long processId, unsigned count)
{
    return path + L"." + std::to_wstring(processId) + L"." + std::to_wstring(count) + std::wstring(kSuffix);
}

bool IsTemporaryNameOf(std::wstring_view name, std::wstring_view fileName)
{
    // The size test rejects names too short to hold both the file name and the suffix before any
    // trimming.
    if (name.size() < fileName.size() + kSuffix.size() || !name.starts_with(fileName) || !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_prefix(fileName.size());
    name.remove_suffix(kSuffix.size());
    // What is left: ".<process id>.<count>".
    if (!name.starts_with(L'.')) {
        return false;
    }
    name.remove_prefix(1);
    const std::size_t dot = name.find(L'.');
    // Only the first dot splits the rest, so "12.3" passes, while "12" has no dot and "1.2.3"
    // leaves "2.3", which is not a number; both fail.
    return dot != std::wstring_view::npos && IsNumber(name.substr(0, dot)) && IsNumber(name.substr(dot + 1));
}
