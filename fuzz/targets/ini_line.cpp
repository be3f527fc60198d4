// The INI line rules on any line: every class comes out consistent with the line, names and values
// trimmed, and a key line written for a parsed key and value reads back as them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "FuzzCheck.h"
#include "LauncherCommon/Common/IniFormat.h"
#include "LauncherCommon/Common/IniLine.h"
#include "LauncherCommon/Common/IniText.h"

namespace {

bool IsTrimmed(const std::string& text)
{
    std::string trimmed = text;
    IniTrim(trimmed);
    return trimmed == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::pair<std::string, std::string> parsed{"stale", "stale"};
    const IniLineKind kind = ParseIniLine(line, parsed);

    std::string trimmed = line;
    IniTrim(trimmed);
    FUZZ_CHECK((kind == IniLineKind::None) == trimmed.empty());
    FUZZ_CHECK(IsTrimmed(parsed.first) && IsTrimmed(parsed.second));
    if (kind != IniLineKind::KeyValue) {
        FUZZ_CHECK(parsed.second.empty());
    }
    if (kind != IniLineKind::KeyValue && kind != IniLineKind::Section) {
        FUZZ_CHECK(parsed.first.empty());
    }

    const std::size_t separator = FindIniKeyValueSeparator(line);
    FUZZ_CHECK(separator == std::string::npos || (separator < line.size() && line[separator] == '='));
    if (kind == IniLineKind::KeyValue) {
        FUZZ_CHECK(separator != std::string::npos);
        // A key that ends with a backslash cannot be spelled back in this dialect (its "=" would
        // read as escaped); no key the program writes looks like that.
        const std::string& key = parsed.first;
        if (key.empty() || key.back() != '\\') {
            for (const bool pretty : {false, true}) {
                std::pair<std::string, std::string> again;
                FUZZ_CHECK(ParseIniLine(IniKeyLine(key, parsed.second, pretty), again) == IniLineKind::KeyValue);
                FUZZ_CHECK(again == parsed);
            }
        }
    }
    if (kind == IniLineKind::Section) {
        std::pair<std::string, std::string> again;
        FUZZ_CHECK(ParseIniLine(IniHeaderLine(parsed.first), again) == IniLineKind::Section);
        FUZZ_CHECK(again == parsed);
    }
    return 0;
}
