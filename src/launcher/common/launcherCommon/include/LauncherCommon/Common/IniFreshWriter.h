#pragma once

#include <string>

#include "LauncherCommon/Common/IniData.h"

// Writes a document as a new file: each section's header and key lines in document order, CR LF
// between lines, no byte-order mark and no line end after the last line; `pretty` puts " = "
// between key and value and a blank line between sections.
class IniFreshWriter {
public:
    explicit IniFreshWriter(const std::wstring& path, bool pretty = false);

    // False when the file could not be wholly written; a file already at the path then stays
    // as it was, unless it could only be written in place and that write failed midway.
    bool generate(const IniData& document) const;

private:
    std::wstring path_;
    bool pretty_;
};
