#pragma once

#include <filesystem>
#include <optional>

#include "LauncherCommon/Base/AppConfig.h"

namespace launcher_common::Details {

// The product's own place below `base`, shared by the data root and the registry area:
// base \ Company \ Product [\ ClientEnv] [\ "standalone"] \ Channel_SubChannel [\ PrimaryGame \ LauncherId].
// ClientEnv is left out in the production and pre environments of the published model; the rest
// comes from `app`, and an empty text adds no component. The texts are read as narrow path text
// (the file-system code page); nullopt when one of them cannot be converted.
std::optional<std::filesystem::path> ProductAreaPath(const std::filesystem::path& base, const AppSection& app);

} // namespace launcher_common::Details
