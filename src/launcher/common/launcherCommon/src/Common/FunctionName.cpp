/*
 * Rewrites GCC's {anonymous} in a qualified name: a leading one becomes `anonymous-namespace', any
 * other becomes (anonymous namespace), and names without it pass through unchanged.
 */
#include "LauncherCommon/Common/FunctionName.h"

namespace launcher_common {

std::string DisplayFunctionName(std::string_view qualified)
{
    constexpr std::string_view kGcc = "{anonymous}";
    std::string name(qualified);
    if (name.find(kGcc) == std::string::npos) {
        return name;
    }
    if (name.starts_with(kGcc)) {
        name.replace(0, kGcc.size(), "`anonymous-namespace'");
    }
    for (std::size_t at = name.find(kGcc); at != std::string::npos; at = name.find(kGcc, at)) {
        name.replace(at, kGcc.size(), "(anonymous namespace)");
    }
    return name;
}

} // namespace launcher_common
