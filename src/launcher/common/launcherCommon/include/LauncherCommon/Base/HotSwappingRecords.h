#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The records of the core-component swap: the request that the main client writes before it exits
// and the response that the start-up program writes after moving the files.
namespace launcher_common::HotSwapping {

// One file to replace; name is relative to the application directory and to its temp directory.
struct ReplaceFileItem {
    std::string name;
    std::string download_url;
    std::string md5;
};

struct ReplaceRequest {
    std::string id;
    std::vector<ReplaceFileItem> file_list;
    std::vector<ReplaceFileItem> need_replace_file_list;
    std::string gameBiz;
};

// One file whose move failed in the last pass.
struct FailedReplaceFileItem {
    std::string name;
    std::string download_url;
    std::string md5;
    std::int32_t fail_err_code = 0;
    std::string fail_msg;
};

struct ReplaceReportData {
    std::int32_t result = 0;
    std::string failCode;
    std::string begin_ts_ms;
    std::string end_ts_ms;
};

struct ReplaceResponse {
    ReplaceReportData reportData;
    bool have_replacement = true;
    std::string id;
    std::vector<ReplaceFileItem> file_list;
    std::vector<ReplaceFileItem> need_replace_file_list;
    std::vector<FailedReplaceFileItem> failed_replace_file_list;
    std::string gameBiz;
};

// Tolerant readers: every field starts at its default; a value that is not an object leaves all
// defaults, a missing key keeps its default, a mistyped one keeps it and writes a debug line.
// A list element that is not an object becomes an item with empty texts.
void from_json(const nlohmann::json& value, ReplaceFileItem& item);
void from_json(const nlohmann::json& value, ReplaceRequest& request);

void to_json(nlohmann::json& value, const ReplaceFileItem& item);
void to_json(nlohmann::json& value, const FailedReplaceFileItem& item);
void to_json(nlohmann::json& value, const ReplaceReportData& report);
void to_json(nlohmann::json& value, const ReplaceResponse& response);

// true when a request's file name, joined to a directory, stays inside it: no root, drive, UNC or
// device prefix, no colon (drive-relative paths, alternate streams) and no component that walks up
// ("..", or only dots and blanks, which Windows trims to it). Both separators count.
bool IsNameInsideDirectory(const std::string& name);

} // namespace launcher_common::HotSwapping
