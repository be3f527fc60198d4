#pragma once

#include <string>

#include <nlohmann/json.hpp>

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
    virtual void uninit();
    // A message handed over by a later instance; nothing to do in the skeleton.
    virtual void onSingletonMessage(const std::string& message);

    // Stores the launch type under "open_type" and "show_type" of the launch parameters: "link"
    // with a "url" value, else "v2" with a "data" value, else "self" with the flag "update",
    // else "normal".
    static void parseLaunchParams(const CommandLine& commandLine);
    // The same rules without "self", stored under "show_type" only.
    static void parseShowType(const CommandLine& commandLine);
};

} // namespace launcher_common

// The process-wide launch parameters: null until the application object is constructed.
nlohmann::json& GetLaunchParams();
