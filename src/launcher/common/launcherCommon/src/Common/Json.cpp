#include "LauncherCommon/Common/Json.h"

#include "LauncherCommon/Common/Log.h"

namespace launcher_common::Json {

std::string Safe::sdump() const
{
    try {
        return value_.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& error) {
        const char* what = error.what();
        LOG_ERROR << "Failed to dump json:" << (what ? what : "");
        return {};
    }
}

json Safe::sparse(const std::string& text)
{
    try {
        return json::parse(text, nullptr, true, false);
    } catch (const std::exception& error) {
        const char* what = error.what();
        LOG_ERROR << "Failed to parse json:" << (what ? what : "");
        return nullptr;
    }
}

} // namespace launcher_common::Json
