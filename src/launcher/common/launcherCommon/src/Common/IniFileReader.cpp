#include "LauncherCommon/Common/IniFileReader.h"

#include <filesystem>

#include "LauncherCommon/Common/IniLine.h"
#include "LauncherCommon/Common/IniText.h"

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
    const auto markSize = static_cast<std::streamoff>(IniByteOrderMark.size());
    if (size >= markSize) {
        char head[IniByteOrderMark.size()] = {};
        file_.read(head, markSize);
        hasBom = std::string_view(head, IniByteOrderMark.size()) == IniByteOrderMark;
    }
    file_.clear();
    file_.seekg(hasBom ? markSize : 0, std::ios::beg);
    // After a mark the last places of the buffer stay zero and are dropped below like any NUL.
    std::string buffer(static_cast<std::size_t>(size), '\0');
    file_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto bytesRead = static_cast<std::size_t>(file_.gcount());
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
    if (lines_) {
        buffer.resize(bytesRead);
        text_ = std::move(buffer);
    }
    return lines;
}

bool IniFileReader::read(IniData& document)
{
    if (!file_.is_open()) {
        return false;
    }
    // The section of the last header, looked up once per header rather than once per key line.
    // It stays valid until the next header, the only place that may add a section.
    IniSection* section = nullptr;
    std::pair<std::string, std::string> parsed;
    Lines lines = readLines();
    for (std::string& line : lines) {
        const IniLineKind kind = ParseIniLine(line, parsed);
        if (kind == IniLineKind::Section) {
            section = &document[parsed.first];
        } else if (kind == IniLineKind::KeyValue && section) {
            (*section)[parsed.first] = std::move(parsed.second);
        }
        const bool dropped = kind == IniLineKind::Unrecognised || (kind == IniLineKind::KeyValue && !section);
        if (lines_ && !dropped) {
            lines_->push_back(std::move(line));
        }
    }
    return true;
}
