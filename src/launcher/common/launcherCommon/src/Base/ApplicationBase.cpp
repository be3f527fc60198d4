#include "LauncherCommon/Base/ApplicationBase.h"

#include "LauncherCommon/Common/CommandLine.h"
#include "LauncherCommon/Common/Log.h"

namespace {

nlohmann::json LaunchParams;

// The launch type by the rules both keys share; "self" only where the flag "update" counts.
std::string LaunchType(const CommandLine& commandLine, bool updateCounts)
{
    if (!commandLine.value("url").empty()) {
        return "link";
    }
    if (!commandLine.value("data").empty()) {
        return "v2";
    }
    if (updateCounts && commandLine.hasFlag("update")) {
        return "self";
    }
    return "normal";
}

} // namespace

nlohmann::json& GetLaunchParams()
{
    return LaunchParams;
}

namespace launcher_common {

ApplicationBase::ApplicationBase()
{
    LaunchParams = nlohmann::json::object();
    CommandLine::initFromProcess();
    parseLaunchParams(CommandLine::instance());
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

void ApplicationBase::parseLaunchParams(const CommandLine& commandLine)
{
    const std::string launchType = LaunchType(commandLine, true);
    LaunchParams["open_type"] = launchType;
    LaunchParams["show_type"] = launchType;
}

void ApplicationBase::parseShowType(const CommandLine& commandLine)
{
    LaunchParams["show_type"] = LaunchType(commandLine, false);
}

} // namespace launcher_common
