#pragma once

#include <string>
#include <vector>

#include "LauncherCommon/Common/IniData.h"

// How the INI writers spell lines. Names come from a document and are already normalised.

// The key with every "=" escaped as "\=", then "=" (" = " when `pretty`), then the value
// trimmed of blanks.
std::string IniKeyLine(const std::string& key, std::string value, bool pretty);

// "[" name "]".
std::string IniHeaderLine(const std::string& name);

// Appends a header and all key lines of the section; when `pretty`, a blank line first
// separates it from a non-empty line before it.
void AppendIniSectionLines(std::vector<std::string>& lines, const std::string& name, const IniSection& section,
                           bool pretty);

// The lines joined by CR LF, with nothing after the last line.
std::string JoinIniLines(const std::vector<std::string>& lines);
