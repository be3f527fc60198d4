#include "LauncherCommon/Base/AppConfig.h"

namespace launcher_common {

namespace {

// Built by the static initialisers, so the defaults are in place before the entry point runs.
AppConfig PublishedAppConfig;

} // namespace

AppConfig& GetPublishedAppConfig()
{
    return PublishedAppConfig;
}

} // namespace launcher_common
