/*
 * Builds the per-product path below a base. The data folder and the registry area both use it, so
 * they share one layout. The components are company, then product, then the client environment
 * unless isProduction or isPre holds, then a standalone marker, then channel_subchannel.
 * Standalone builds add the primary game and launcher id.
 */
#include "LauncherCommon/Base/ProductAreaPath.h"

#include <string>
#include <vector>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace launcher_common::Details {

std::optional<std::filesystem::path> ProductAreaPath(const std::filesystem::path& base, const AppSection& app)
{
    std::vector<std::string> components = {app.Company, app.Product};
    if (!AppConfigManager::isProduction() && !AppConfigManager::isPre()) {
        components.push_back(app.ClientEnv);
    }
    if (app.Standalone) {
        components.push_back("standalone");
    }
    // Never empty: channel "1" with no sub channel gives "1_".
    components.push_back(app.Channel + "_" + app.SubChannel);
    if (app.Standalone) {
        components.push_back(app.PrimaryGame);
        components.push_back(app.LauncherId);
    }

    std::filesystem::path path = base;
    for (const std::string& component : components) {
        // Empty components are skipped instead of adding an empty segment.
        if (component.empty()) {
            continue;
        }
        const std::wstring wide = StrictNarrowPathToWide(component);
        if (wide.empty()) {
            // A component with no form in the process code page fails the whole path.
            return std::nullopt;
        }
        path /= wide;
    }
    return path;
}

} // namespace launcher_common::Details
