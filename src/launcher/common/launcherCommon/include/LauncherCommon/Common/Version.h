#pragma once

#include <array>
#include <istream>
#include <string>

#include "LauncherCommon/Common/FileStatus.h"

namespace launcher_common {

// A four-part version number, most significant component first. Components are stored as given;
// those read from a version resource lie between 0 and 65535. 0.0.0.0 is what a failed query gives.
class Version {
public:
    Version() = default;
    Version(int major, int minor, int patch, int build);

    // Every character that is not a decimal digit separates numbers, so no component comes out
    // negative; a fifth or later number is dropped, and a number beyond the int range ends the
    // parse with the components read before it. Never fails: text without digits gives 0.0.0.0.
    static Version parse(const std::string& text);

    // The four components in decimal joined by ".", e.g. "3.7.0.12".
    std::string toString() const;

    bool operator==(const Version& other) const { return components_ == other.components_; }
    // Component by component as numbers: 1.2.3.4 is smaller than 1.2.10.0.
    bool operator<(const Version& other) const { return components_ < other.components_; }

private:
    std::array<int, 4> components_{};
};

// Product version of a file's version resource; 0.0.0.0 and one error line when there is none,
// also when the file's status cannot be queried. Throws nothing of its own.
Version GetFileVersion(const std::wstring& path, const StatusFunction& queryStatus = QueryLinkedFileStatus);

// Product version of the system's core library as loaded in this process ("ntdll"); 0.0.0.0 and
// one error line on failure.
Version GetSystemVersion();

} // namespace launcher_common

// Skips characters up to the next decimal digit, then reads that run of digits into number. Sets
// the fail bit without touching number when the stream ends (or goes bad) first, or when the
// number does not fit an int.
std::istream& ReadNextNumber(std::istream& in, int& number);

// Product version of the running executable (see launcher_common::GetFileVersion).
launcher_common::Version GetModuleVersion();
