#include "LauncherCommon/Base/HotSwappingRecords.h"

#include "LauncherCommon/Common/Json.h"

// The readers live in a file-local namespace, so their debug lines read
// "`anonymous-namespace'::from_json" like those of the swap's other file-local helpers; the JSON
// library finds them through the forwarders in the records' own namespace below.
namespace {

using launcher_common::HotSwapping::ReplaceFileItem;
using launcher_common::HotSwapping::ReplaceRequest;

void from_json(const nlohmann::json& value, ReplaceFileItem& item)
{
    LAUNCHER_READ_JSON_FIELD(value, "name", item.name, std::string());
    LAUNCHER_READ_JSON_FIELD(value, "download_url", item.download_url, std::string());
    LAUNCHER_READ_JSON_FIELD(value, "md5", item.md5, std::string());
}

void from_json(const nlohmann::json& value, ReplaceRequest& request)
{
    LAUNCHER_READ_JSON_FIELD(value, "id", request.id, std::string());
    LAUNCHER_READ_JSON_FIELD(value, "file_list", request.file_list, std::vector<ReplaceFileItem>());
    LAUNCHER_READ_JSON_FIELD(value, "need_replace_file_list", request.need_replace_file_list,
                             std::vector<ReplaceFileItem>());
    LAUNCHER_READ_JSON_FIELD(value, "gameBiz", request.gameBiz, std::string());
}

} // namespace

namespace launcher_common::HotSwapping {

void from_json(const nlohmann::json& value, ReplaceFileItem& item)
{
    ::from_json(value, item);
}

void from_json(const nlohmann::json& value, ReplaceRequest& request)
{
    ::from_json(value, request);
}

void to_json(nlohmann::json& value, const ReplaceFileItem& item)
{
    value = nlohmann::json{{"name", item.name}, {"download_url", item.download_url}, {"md5", item.md5}};
}

void to_json(nlohmann::json& value, const FailedReplaceFileItem& item)
{
    value = nlohmann::json{{"name", item.name},
                           {"download_url", item.download_url},
                           {"md5", item.md5},
                           {"fail_err_code", item.fail_err_code},
                           {"fail_msg", item.fail_msg}};
}

void to_json(nlohmann::json& value, const ReplaceReportData& report)
{
    value = nlohmann::json{{"result", report.result},
                           {"failCode", report.failCode},
                           {"begin_ts_ms", report.begin_ts_ms},
                           {"end_ts_ms", report.end_ts_ms}};
}

void to_json(nlohmann::json& value, const ReplaceResponse& response)
{
    // Lists become arrays also when empty.
    value = nlohmann::json{{"reportData", response.reportData},
                           {"have_replacement", response.have_replacement},
                           {"id", response.id},
                           {"file_list", response.file_list},
                           {"need_replace_file_list", response.need_replace_file_list},
                           {"failed_replace_file_list", response.failed_replace_file_list},
                           {"gameBiz", response.gameBiz}};
}

namespace {

// "..", and names such as "..." or ".. " made of dots and blanks only, which Windows path
// normalisation trims and may reduce to "..".
bool WalksUp(const std::string& component)
{
    return component.size() >= 2 && component.find_first_not_of(". ") == std::string::npos;
}

} // namespace

bool IsNameInsideDirectory(const std::string& name)
{
    if (!name.empty() && (name.front() == '\\' || name.front() == '/')) {
        return false; // rooted, UNC ("\\server\share") or device ("\\?\", "\\.\") path
    }
    if (name.find(':') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        if (WalksUp(name.substr(start, end == std::string::npos ? std::string::npos : end - start))) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace launcher_common::HotSwapping
