/*
 * Turns INI data back into text. Each section becomes a bracketed header followed by its key
 * lines, and the lines are joined with CRLF. Pretty mode puts spaces around "=" and a blank line
 * before each section that follows text.
 */
#include "LauncherCommon/Common/IniFormat.h"

std::string IniKeyLine(const std::string& key, std::string value, bool pretty)
{
    std::string line = key;
    // Escaped so that a reader splitting at the first unescaped "=" gets the whole key back.
    IniReplaceAll(line, "=", "\\=");
    line += pretty ? " = " : "=";
    IniTrim(value);
    return line + value;
}

std::string IniHeaderLine(const std::string& name)
{
    return "[" + name + "]";
}

void AppendIniSectionLines(std::vector<std::string>& lines, const std::string& name, const IniSection& section,
                           bool pretty)
{
    // A blank line goes in only after a non-blank line, so the first section never starts with
    // one.
    if (pretty && !lines.empty() && !lines.back().empty()) {
        lines.emplace_back();
    }
    lines.push_back(IniHeaderLine(name));
    for (const auto& [key, value] : section) {
        lines.push_back(IniKeyLine(key, value, pretty));
    }
}

std::string JoinIniLines(const std::vector<std::string>& lines)
{
    // There is one two-character CRLF between each pair of lines. For example, three lines of 4
    // characters reserve 2*2 + 12 = 16.
    std::size_t length = lines.empty() ? 0 : 2 * (lines.size() - 1);
    for (const std::string& line : lines) {
        length += line.size();
    }
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            text += "\r\n";
        }
        text += lines[i];
    }
    return text;
}
