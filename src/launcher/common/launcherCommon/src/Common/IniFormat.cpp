#include "LauncherCommon/Common/IniFormat.h"

std::string IniKeyLine(const std::string& key, std::string value, bool pretty)
{
    std::string line = key;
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
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) {
            text += "\r\n";
        }
        text += lines[i];
    }
    return text;
}
