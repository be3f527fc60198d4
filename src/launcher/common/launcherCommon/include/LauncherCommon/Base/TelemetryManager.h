#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace launcher_common {

// The one door to telemetry.dll of the application directory. The library is loaded when the
// instance is first used and unloaded at exit without stopping its services. Nothing is read back:
// a missing library, a missing Telemetry_InitEnv or a call before initEnv makes every operation a
// no-op, and another missing export only its own operation. Texts are UTF-8; each is handed to
// the library only for the duration of the call.
class TelemetryManager {
public:
    // The process-wide instance; the first call loads the library and draws the launch trace id.
    static TelemetryManager& instance();

    ~TelemetryManager();
    TelemetryManager(const TelemetryManager&) = delete;
    TelemetryManager& operator=(const TelemetryManager&) = delete;

    // Hands the library its environment once; a second call does nothing.
    void initEnv(const std::string& path, std::int32_t first, std::int32_t second);
    // The configuration as compact text (keys sorted; empty text when it cannot be dumped).
    void setConfig(const nlohmann::json& config);
    // The id that names this run; the same for the whole process, also without the library.
    std::string launchTraceId() const;

    void startLogUploadService(const std::string& serviceId);
    void stopLogUploadService(const std::string& serviceId);
    void reportToLogUpload(const std::string& serviceId, const nlohmann::json& record, std::int32_t value, bool flag);
    void startKibanaService(const std::string& serviceId);
    void stopKibanaService(const std::string& serviceId);
    void reportToKibana(const std::string& serviceId, const nlohmann::json& record, std::int32_t value, bool flag);

    // The library's function table and module; defined beside the bridge.
    class Implementation;

private:
    TelemetryManager();

    bool initialised = false;
    std::unique_ptr<Implementation> implementation;
    std::string traceId;
};

} // namespace launcher_common

// A new launch trace id: 44 lowercase hex digits and dashes in the groups 8-4-4-4-20; the fourth
// group starts with "4", the fifth with one of "8", "9", "a", "b". Drawn afresh on every call.
std::string GenerateLaunchTraceId();
