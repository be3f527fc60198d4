#include "LauncherCommon/Base/ApplicationBase.h"

#include "LauncherCommon/Common/Log.h"

namespace {

nlohmann::json LaunchParams;

} // namespace

nlohmann::json& GetLaunchParams()
{
    return LaunchParams;
}

namespace launcher_common {

ApplicationBase::ApplicationBase()
{
    LaunchParams = nlohmann::json::object();
}

ApplicationBase::~ApplicationBase()
{
    LogSettings::shutdown();
}

bool ApplicationBase::init(const std::string& /*singletonKey*/, const std::string& /*appDirUtf8*/)
{
    // The start-up services (configuration, directories, registry, log, telemetry) are not part
    // of this build yet, so there is nothing that could come up.
    return false;
}

void ApplicationBase::uninit() {}

void ApplicationBase::onSingletonMessage(const std::string& /*message*/) {}

} // namespace launcher_common
