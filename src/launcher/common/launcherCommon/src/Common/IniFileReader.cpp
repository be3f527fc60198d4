#include "LauncherCommon/Common/IniFileReader.h"

#include <filesystem>

#include "LauncherCommon/Common/IniLine.h"

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::streamoff ByteOrderMarkSize = 3;

} // namespace

IniFileReader::IniFileReader(const std::wstring& path, bool keepLines)
    : file_(std::filesystem::path(path), std::ios::in | std::ios::binary)
    , lines_(keepLines ? std::make_shared<Lines>() : nullptr)
{
}

IniFileReader::Lines IniFileReader::readLines()
{
    file_.seekg(0, std::ios::end);
    const std::streamoff size = file_.tellg();
    file_.seekg(0, std::ios::beg);
    if (size < 0) {
        file_.close();
        return {};
    }

    hasBom = false;
    if (size >= ByteOrderMarkSize) {
        char head[ByteOrderMarkSize] = {};
        file_.read(head, ByteOrderMarkSize);
        hasBom = std::string(head, ByteOrderMarkSize) == ByteOrderMark;
    }
    file_.clear();
    file_.seekg(hasBom ? ByteOrderMarkSize : 0, std::ios::beg);
    // After a mark the last places of the buffer stay zero and are dropped below like any NUL.
    std::string buffer(static_cast<std::size_t>(size), '\0');
    file_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file_.close();

    Lines lines;
    if (buffer.empty()) {
        return lines;
    }
    std::string current;
    for (const char c : buffer) {
        if (c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
        } else if (c != '\r' && c != '\0') {
            current.push_back(c);
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

bool IniFileReader::read(IniData& document)
{
    if (!file_.is_open()) {
        return false;
    }
    std::string section;
    bool sectionSeen = false;
    std::pair<std::string, std::string> parsed;
    for (const std::string& line : readLines()) {
        const IniLineKind kind = ParseIniLine(line, parsed);
        if (kind == IniLineKind::Section) {
            section = parsed.first;
            document[section];
            sectionSeen = true;
        } else if (kind == IniLineKind::KeyValue && sectionSeen) {
            document[section][parsed.first] = parsed.second;
        }
        const bool dropped = kind == IniLineKind::Unrecognised || (kind == IniLineKind::KeyValue && !sectionSeen);
        if (lines_ && !dropped) {
            lines_->push_back(line);
        }
    }
    return true;
}
