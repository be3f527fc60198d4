#include "LauncherCommon/Common/IniFileWriter.h"

#include <filesystem>
#include <system_error>

#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/IniFileReader.h"
#include "LauncherCommon/Common/IniFormat.h"
#include "LauncherCommon/Common/IniFreshWriter.h"
#include "LauncherCommon/Common/IniLine.h"

namespace {

// The raw key line with its old value, and whatever followed it, replaced by the new value;
// the key, the "=" and the blanks before the old value stay as written.
std::string RewriteKeyLine(const std::string& rawLine, std::string value, bool pretty)
{
    const std::size_t separator = FindIniKeyValueSeparator(rawLine);
    std::size_t valueStart = separator + 1;
    while (valueStart < rawLine.size() && IsIniBlank(rawLine[valueStart])) {
        ++valueStart;
    }
    std::string line = rawLine.substr(0, valueStart);
    if (pretty && valueStart == separator + 1 && valueStart < rawLine.size()) {
        line += ' ';
    }
    IniTrim(value);
    return line + value;
}

// Key lines for the keys of the document's section that the file's section lacks.
std::vector<std::string> NewKeyLines(const std::string& name, const IniData& document, const IniData& fileDocument,
                                     bool pretty)
{
    std::vector<std::string> lines;
    const IniSection* section = document.find(name);
    const IniSection* fileSection = fileDocument.find(name);
    if (!section || !fileSection) {
        return lines;
    }
    for (const auto& [key, value] : *section) {
        if (!fileSection->has(key)) {
            lines.push_back(IniKeyLine(key, value, pretty));
        }
    }
    return lines;
}

} // namespace

IniFileWriter::IniFileWriter(const std::wstring& path, bool pretty) : path_(path), pretty_(pretty) {}

bool IniFileWriter::write(const IniData& document) const
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path_), error);
    if (error || !std::filesystem::exists(status)) {
        return IniFreshWriter(path_, pretty_).generate(document);
    }

    IniData fileDocument;
    std::shared_ptr<std::vector<std::string>> rawLines;
    std::string fileText;
    bool hasBom = false;
    {
        IniFileReader reader(path_, true);
        if (!reader.read(fileDocument)) {
            return false;
        }
        rawLines = reader.lines();
        fileText = reader.takeText();
        hasBom = reader.hasBom;
    }
    const std::string text = JoinIniLines(mergeLines(std::move(*rawLines), document, fileDocument));
    // Most starts merge values the file already holds: leaving it as it is saves a write that
    // waits for the disk, and the file stays exactly as saved. The mark is kept either way.
    if (text == fileText) {
        return true;
    }
    return WriteFileAtomically(path_, hasBom ? std::string(IniByteOrderMark) + text : text);
}

std::vector<std::string> IniFileWriter::mergeLines(std::vector<std::string> rawLines,
                                                   const IniData& document, const IniData& fileDocument) const
{
    std::vector<std::string> output;
    std::string section;
    // The document's values of the current section, looked up once per header.
    const IniSection* values = document.find(section);
    bool inKeptSection = false;
    bool dropNextEmpty = false;
    std::size_t insertionPoint = 0;

    // New keys of the current section go after its last key line written so far.
    const auto flushNewKeys = [&] {
        const std::vector<std::string> lines = NewKeyLines(section, document, fileDocument, pretty_);
        output.insert(output.begin() + static_cast<std::ptrdiff_t>(insertionPoint), lines.begin(), lines.end());
    };

    std::pair<std::string, std::string> parsed;
    for (std::string& line : rawLines) {
        const IniLineKind kind = ParseIniLine(line, parsed);
        if (kind == IniLineKind::Section) {
            if (inKeptSection) {
                // A header ends the kept section before it.
                flushNewKeys();
                inKeptSection = false;
            }
            section = parsed.first;
            values = document.find(section);
            if (!values) {
                // A removed section: its key lines find no values below and are dropped.
                dropNextEmpty = true;
                continue;
            }
            inKeptSection = true;
            dropNextEmpty = false;
            output.push_back(std::move(line));
            insertionPoint = output.size();
        } else if (kind == IniLineKind::KeyValue) {
            const std::string* value = values ? values->find(parsed.first) : nullptr;
            if (value) {
                output.push_back(*value == parsed.second ? std::move(line) : RewriteKeyLine(line, *value, pretty_));
                insertionPoint = output.size();
            }
        } else if (dropNextEmpty && line.empty()) {
            dropNextEmpty = false;
        } else if (kind != IniLineKind::Unrecognised) {
            output.push_back(std::move(line));
        }
    }
    if (inKeptSection) {
        flushNewKeys();
    }

    for (const auto& [name, values] : document) {
        if (!fileDocument.has(name)) {
            AppendIniSectionLines(output, name, values, pretty_);
        }
    }
    return output;
}
