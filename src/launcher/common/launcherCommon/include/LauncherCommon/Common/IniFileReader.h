#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LauncherCommon/Common/IniData.h"

// One reading pass over one INI file. The file opens at construction and closes at the end of
// readLines; a file that cannot be opened is reported by read.
class IniFileReader {
public:
    using Lines = std::vector<std::string>;

    // `keepLines`: also keep the raw lines a later merge needs to keep the file's layout, and the
    // file's text, which tells the merge whether its output changes anything.
    IniFileReader(const std::wstring& path, bool keepLines);

    IniFileReader(const IniFileReader&) = delete;
    IniFileReader& operator=(const IniFileReader&) = delete;

    // False, leaving the document untouched, when the file is not open; otherwise adds the file's
    // sections and keys to the document (the last occurrence of a key wins) and returns true.
    bool read(IniData& document);

    // The whole file split at LF, CR and NUL bytes dropped, without a leading byte-order mark.
    // A file ending with LF gives an empty last line; an empty file gives no lines.
    Lines readLines();

    // The raw lines kept by read: blank, comment and header lines, and key lines after the first
    // header, as they were written (CR and NUL bytes dropped). Null without `keepLines`.
    std::shared_ptr<Lines> lines() const { return lines_; }

    // The file's bytes after the byte-order mark as read kept by read, handed over to the caller;
    // empty without `keepLines`.
    std::string takeText() { return std::move(text_); }

    // Set by readLines: the file began with the UTF-8 byte-order mark EF BB BF.
    bool hasBom = false;

private:
    std::ifstream file_;
    std::shared_ptr<Lines> lines_;
    std::string text_;
};
