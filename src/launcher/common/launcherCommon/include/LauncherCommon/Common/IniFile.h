#pragma once

#include <memory>
#include <string>

#include "LauncherCommon/Common/IniData.h"

// An INI document bound to one file, loaded at construction. Section and key names are stored
// trimmed with ASCII letters lowered, so lookups ignore case; values are kept as given.
// Changes stay in memory until save.
class IniFile {
public:
    // Loads the file at once (up to the path's first NUL); a missing or unreadable file gives an
    // empty document.
    explicit IniFile(const std::wstring& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Loads the file again, replacing the document; false (and an empty document) when it cannot
    // be read.
    bool reload();

    // The stored value, or empty text when the section or key is absent; creates nothing.
    std::string getValue(const std::string& section, const std::string& key) const;

    // Stores the value unchanged, creating the section and key at the end of their order.
    void setValue(const std::string& section, const std::string& key, const std::string& value);

    bool hasSection(const std::string& section) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    void clear();

    // Writes the document to the file, merged into its existing layout. False for an empty path,
    // an existing file that cannot be read, or text that cannot be wholly written (the old file
    // then stays as it was).
    bool save();

private:
    struct Implementation;

    bool read(IniData& document);

    std::unique_ptr<Implementation> impl_;
};
