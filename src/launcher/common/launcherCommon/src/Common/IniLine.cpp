#include "LauncherCommon/Common/IniLine.h"

#include "LauncherCommon/Common/IniText.h"

namespace {

constexpr const char* EscapedEquals = "\\=";

} // namespace

std::size_t FindIniKeyValueSeparator(std::string_view line)
{
    // An "=" right after a backslash is escaped; the first one that is not separates.
    for (std::size_t at = line.find('='); at != std::string_view::npos; at = line.find('=', at + 1)) {
        if (at == 0 || line[at - 1] != '\\') {
            return at;
        }
    }
    return std::string_view::npos;
}

// Works on views of the line: only the names and the value it returns are copied.
IniLineKind ParseIniLine(std::string_view line, std::pair<std::string, std::string>& result)
{
    result.first.clear();
    result.second.clear();
    line = IniTrimmed(line);
    if (line.empty()) {
        return IniLineKind::None;
    }
    if (line.front() == ';') {
        return IniLineKind::Comment;
    }
    if (line.front() == '[') {
        // A comment may follow a header; the cut also holds if the line turns out to be a key line.
        line = line.substr(0, line.find(';'));
        const std::size_t close = line.rfind(']');
        if (close != std::string_view::npos) {
            result.first.assign(IniTrimmed(line.substr(1, close - 1)));
            return IniLineKind::Section;
        }
    }
    const std::size_t separator = FindIniKeyValueSeparator(line);
    if (separator == std::string_view::npos) {
        return IniLineKind::Unrecognised;
    }
    result.first.assign(IniTrimmed(line.substr(0, separator)));
    IniReplaceAll(result.first, EscapedEquals, "=");
    result.second.assign(IniTrimmed(line.substr(separator + 1)));
    return IniLineKind::KeyValue;
}
