// Text rules of the record; no Windows call, so they also build natively.
#include "LauncherCommon/Base/DataUploadReportModel.h"

std::string JoinWithUnderscore(const std::string& a, const std::string& b)
{
    std::string result = a.empty() ? "_" : a;
    if (result != "_") {
        result += '_';
    }
    result += b;
    if (result == "_") {
        result.clear();
    }
    return result;
}

std::string GetSubKeyPrefix(const std::string& name)
{
    const auto underscore = name.find('_');
    return underscore == std::string::npos ? std::string() : name.substr(0, underscore);
}
