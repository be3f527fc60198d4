#pragma once

#include <string>
#include <vector>

#include "LauncherCommon/Common/IniData.h"

// Saves a document to its INI file. An existing file keeps its layout: comments, blank lines,
// headers and key lines as written, line order and byte-order mark; only changed values are
// rewritten, what the document no longer holds is dropped, new keys go to the end of their
// section and new sections to the end of the file. Line ends become CR LF.
class IniFileWriter {
public:
    IniFileWriter(const std::wstring& path, bool pretty);

    // Merges into the existing file, or writes a fresh one when there is none. An existing file
    // that already holds exactly the merged bytes is not written at all. False when the
    // existing file cannot be read or the new text cannot be wholly written; the file on disk is
    // then the old one, untouched, unless it could only be written in place (see
    // WriteFileAtomically) and that write failed midway.
    bool write(const IniData& document) const;

    // The output lines for the file's raw lines (as IniFileReader keeps them), the document to
    // write and the document read from the same file. The raw lines are taken over: the lines the
    // output keeps are moved, not copied.
    std::vector<std::string> mergeLines(std::vector<std::string> rawLines, const IniData& document,
                                        const IniData& fileDocument) const;

private:
    std::wstring path_;
    bool pretty_;
};
