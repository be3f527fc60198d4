/*
 * Keeps one INI file in memory: the constructor reads it through IniFileReader, the getters and
 * setters work on the parsed document, and save hands the whole document to IniFileWriter. Changes
 * stay in memory until save, and reload drops them by reading the file again.
 */
#include "LauncherCommon/Common/IniFile.h"

#include "LauncherCommon/Common/IniFileReader.h"
#include "LauncherCommon/Common/IniFileWriter.h"

struct IniFile::Implementation {
    std::wstring path;
    IniData document;
};

IniFile::IniFile(const std::wstring& path) : impl_(std::make_unique<Implementation>())
{
    impl_->path = path.c_str();
    read(impl_->document);
}

IniFile::~IniFile() = default;

bool IniFile::read(IniData& document)
{
    // Cleared first, so an empty path or an unreadable file leaves an empty document, not the old
    // one.
    document.clear();
    if (impl_->path.empty()) {
        return false;
    }
    return IniFileReader(impl_->path, false).read(document);
}

bool IniFile::reload()
{
    return read(impl_->document);
}

std::string IniFile::getValue(const std::string& section, const std::string& key) const
{
    const IniSection* values = impl_->document.find(section);
    return values ? values->get(key) : std::string();
}

void IniFile::setValue(const std::string& section, const std::string& key, const std::string& value)
{
    // Creates the section and the key if they are missing.
    impl_->document[section][key] = value;
}

bool IniFile::hasSection(const std::string& section) const
{
    return impl_->document.has(section);
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const
{
    const IniSection* values = impl_->document.find(section);
    return values && values->has(key);
}

void IniFile::clear()
{
    impl_->document.clear();
}

bool IniFile::save()
{
    if (impl_->path.empty()) {
        return false;
    }
    return IniFileWriter(impl_->path, false).write(impl_->document);
}
