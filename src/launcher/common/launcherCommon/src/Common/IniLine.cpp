#include "LauncherCommon/Common/IniLine.h"

#include "LauncherCommon/Common/IniText.h"

namespace {

constexpr const char* EscapedEquals = "\\=";

} // namespace

std::size_t FindIniKeyValueSeparator(const std::string& line)
{
    if (line.find(EscapedEquals) == std::string::npos) {
        return line.find('=');
    }
    // Blanking out the escapes keeps every position, so the first "=" left is the separator.
    std::string unescaped = line;
    IniReplaceAll(unescaped, EscapedEquals, "  ");
    return unescaped.find('=');
}

IniLineKind ParseIniLine(std::string line, std::pair<std::string, std::string>& result)
{
    result.first.clear();
    result.second.clear();
    IniTrim(line);
    if (line.empty()) {
        return IniLineKind::None;
    }
    if (line.front() == ';') {
        return IniLineKind::Comment;
    }
    if (line.front() == '[') {
        // A comment may follow a header; the cut also holds if the line turns out to be a key line.
        const std::size_t comment = line.find(';');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        const std::size_t close = line.rfind(']');
        if (close != std::string::npos) {
            result.first = line.substr(1, close - 1);
            IniTrim(result.first);
            return IniLineKind::Section;
        }
    }
    const std::size_t separator = FindIniKeyValueSeparator(line);
    if (separator == std::string::npos) {
        return IniLineKind::Unrecognised;
    }
    result.first = line.substr(0, separator);
    IniTrim(result.first);
    IniReplaceAll(result.first, EscapedEquals, "=");
    result.second = line.substr(separator + 1);
    IniTrim(result.second);
    return IniLineKind::KeyValue;
}
