#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class TempDir;

// A temporary directory for the test process's application directory: made on the first call,
// removed at exit after the process-wide objects created later, so the telemetry bridge has
// unloaded the library from it by then.
const TempDir& LastingAppDir();

// One call the recording telemetry.dll received: the export's name, then its arguments as text.
using TelemetryCall = std::vector<std::string>;

// Copies a built variant of the recording stand-in into dir as telemetry.dll (host path as CMake
// gives it).
void InstallTelemetryStandin(const std::filesystem::path& dir, const std::string& builtPath);

// The calls the stand-in in dir recorded, in order; none when it recorded nothing.
std::vector<TelemetryCall> TelemetryCalls(const std::filesystem::path& dir);

} // namespace test_support
