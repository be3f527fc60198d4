#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/AppConstants.h"
#include "LauncherCommon/Common/AppSingleton.h"

class CommandLine;

namespace launcher_common {

// The reusable application skeleton: the constructor records how the program was started, init
// brings the process-wide services up in a fixed order, uninit and the destructor take them down.
// No virtual destructor: the program keeps its application object on the stack.
class ApplicationBase {
public:
    ApplicationBase();
    ~ApplicationBase();

    ApplicationBase(const ApplicationBase&) = delete;
    ApplicationBase& operator=(const ApplicationBase&) = delete;

    // true when every start-up step ran; false at the first failing step.
    virtual bool init(const std::string& singletonKey, const std::string& appDirUtf8);
    // Releases the single-instance guard.
    virtual void uninit();
    // A message handed over by a later instance, on a thread-pool thread; nothing to do in the
    // skeleton.
    virtual void onSingletonMessage(const std::string& message);

    // With a non-empty key: true when this process is the first instance of the installation
    // (it then receives later instances' command lines through onSingletonMessage), false when
    // one runs already and was handed this process's command line. The empty key gives true and
    // touches nothing.
    bool checkOrSetupSingleton(const std::string& key);

    // Stores the launch type under "open_type" and "show_type" of the launch parameters: "link"
    // with a "url" value, else "v2" with a "data" value, else "self" with the flag "update",
    // else "normal".
    static void parseLaunchParams(const CommandLine& commandLine);
    // The same rules without "self", stored under "show_type" only.
    static void parseShowType(const CommandLine& commandLine);

    // "ZEV-<region>-<channel>-<sub-channel>", then "-<primary game>-<launcher id>" when
    // standalone and "-<environment>" outside production, with every "_" turned into "-".
    std::string schemaName() const;
    // Stores the schema name under "schema" of the launch parameters.
    void updateSchema();
    // The 21 configuration values worth seeing in the log, one info line each.
    void printAppConfig();
    // The object the telemetry library is configured with: the area ("cn" or "os"), the launch
    // trace id and the two report limits.
    static nlohmann::json telemetryConfig(const std::string& launchTraceId);

private:
    AppSingleton singleton_;
};

} // namespace launcher_common

// The process-wide launch parameters: null until the application object is constructed.
nlohmann::json& GetLaunchParams();
