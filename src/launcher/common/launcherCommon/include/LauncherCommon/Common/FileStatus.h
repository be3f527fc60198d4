#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace launcher_common {

// A status query in the error-code form of std::filesystem::status: an absent path gives
// file_type::not_found, any other failure file_type::none, each with the code set. The operations
// that query a status take one, so that a test can make the query fail for another reason than
// absence (Wine answers every failed query with "not found").
using StatusFunction =
    std::function<std::filesystem::file_status(const std::filesystem::path& path, std::error_code& error)>;

// The status of what path leads to, links followed, from the system's own answers: a missing file,
// a missing folder on the way, a bad network path and an invalid name count as absent; the code
// set on a failure is the system error.
std::filesystem::file_status QueryLinkedFileStatus(const std::filesystem::path& path, std::error_code& error);

} // namespace launcher_common
