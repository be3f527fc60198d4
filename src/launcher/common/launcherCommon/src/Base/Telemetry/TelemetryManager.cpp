#include "LauncherCommon/Base/TelemetryManager.h"

#include <windows.h>

#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <type_traits>

#include "LauncherCommon/Common/Json.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/Paths.h"

namespace launcher_common {

namespace {

struct FreeModule {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
// Sole owner of the library's module: freed when the bridge goes at exit.
using ModuleOwner = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeModule>;

} // namespace

// The library's exports in slot order, then its module. A slot stays null when the library did
// not load or lacks that export.
class TelemetryManager::Implementation {
public:
    using InitEnvFunction = void(WINAPI*)(const char* path, std::int32_t first, std::int32_t second);
    using TextFunction = void(WINAPI*)(const char* text);
    using ReportFunction = void(WINAPI*)(const char* serviceId, const char* record, std::int32_t value, bool flag);

    Implementation();

    InitEnvFunction initEnv = nullptr;
    TextFunction setConfig = nullptr;
    TextFunction startLogUploadService = nullptr;
    TextFunction stopLogUploadService = nullptr;
    ReportFunction reportToLogUpload = nullptr;
    TextFunction startKibanaService = nullptr;
    TextFunction stopKibanaService = nullptr;
    ReportFunction reportToKibana = nullptr;
    ModuleOwner module;

private:
    template <typename Function>
    void resolve(Function& slot, const char* exportName)
    {
        // Through the generic function type: a direct cast of FARPROC to another function
        // type is what -Wcast-function-type warns about.
        slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module.get(), exportName)));
    }
};

TelemetryManager::Implementation::Implementation()
{
    // A copy: a reference returned by a call with a temporary argument (the defaulted override)
    // may, as far as the compiler can tell, be to that temporary.
    const std::wstring directory = GetApplicationDirectory();
    // Without a directory the path would name the drive's root, which is not ours to load from.
    if (!directory.empty()) {
        // The separator goes in even after one the directory ends with: always a full path, so
        // the loader never searches for a library of that name elsewhere.
        module.reset(LoadLibraryW((directory + L"\\telemetry.dll").c_str()));
    }
    if (!module) {
        LOG_ERROR << "Failed to load telemetry.dll";
        return;
    }
    resolve(initEnv, "Telemetry_InitEnv");
    resolve(setConfig, "Telemetry_SetConfig");
    resolve(startLogUploadService, "Telemetry_StartLogUploadService");
    resolve(stopLogUploadService, "Telemetry_StopLogUploadService");
    resolve(reportToLogUpload, "Telemetry_ReportToLogUpload");
    resolve(startKibanaService, "Telemetry_StartKibanaService");
    resolve(stopKibanaService, "Telemetry_StopKibanaService");
    resolve(reportToKibana, "Telemetry_ReportToKibana");
}

TelemetryManager& TelemetryManager::instance()
{
    static TelemetryManager manager;
    return manager;
}

TelemetryManager::TelemetryManager()
    : implementation(std::make_unique<Implementation>()), traceId(GenerateLaunchTraceId())
{
}

TelemetryManager::~TelemetryManager() = default;

void TelemetryManager::initEnv(const std::string& path, std::int32_t first, std::int32_t second)
{
    if (initialised || implementation->initEnv == nullptr) {
        return;
    }
    implementation->initEnv(path.c_str(), first, second);
    initialised = true;
    LOG_TRACE << "[Telemetry] init path: " << path;
}

void TelemetryManager::setConfig(const nlohmann::json& config)
{
    if (!initialised || implementation->setConfig == nullptr) {
        return;
    }
    const std::string text = Json::Safe(config).sdump();
    implementation->setConfig(text.c_str());
    LOG_TRACE << "[Telemetry] config: " << text;
}

std::string TelemetryManager::launchTraceId() const
{
    return traceId;
}

namespace {

void CallWithText(bool initialised, TelemetryManager::Implementation::TextFunction function,
                  const std::string& text)
{
    if (initialised && function != nullptr) {
        function(text.c_str());
    }
}

void CallWithRecord(bool initialised, TelemetryManager::Implementation::ReportFunction function,
                    const std::string& serviceId, const nlohmann::json& record, std::int32_t value, bool flag)
{
    if (initialised && function != nullptr) {
        function(serviceId.c_str(), Json::Safe(record).sdump().c_str(), value, flag);
    }
}

} // namespace

void TelemetryManager::startLogUploadService(const std::string& serviceId)
{
    CallWithText(initialised, implementation->startLogUploadService, serviceId);
}

void TelemetryManager::stopLogUploadService(const std::string& serviceId)
{
    CallWithText(initialised, implementation->stopLogUploadService, serviceId);
}

void TelemetryManager::reportToLogUpload(const std::string& serviceId, const nlohmann::json& record,
                                         std::int32_t value, bool flag)
{
    CallWithRecord(initialised, implementation->reportToLogUpload, serviceId, record, value, flag);
}

void TelemetryManager::startKibanaService(const std::string& serviceId)
{
    CallWithText(initialised, implementation->startKibanaService, serviceId);
}

void TelemetryManager::stopKibanaService(const std::string& serviceId)
{
    CallWithText(initialised, implementation->stopKibanaService, serviceId);
}

void TelemetryManager::reportToKibana(const std::string& serviceId, const nlohmann::json& record,
                                      std::int32_t value, bool flag)
{
    CallWithRecord(initialised, implementation->reportToKibana, serviceId, record, value, flag);
}

} // namespace launcher_common

std::string GenerateLaunchTraceId()
{
    std::random_device device;
    std::mt19937 generator(device());
    // Drawn one by one, in this order: the order of the draws is part of the id's make-up.
    const std::uint32_t a = generator();
    const std::uint32_t b = generator();
    const std::uint32_t c = generator();
    const std::uint32_t d = generator();
    const std::uint32_t e = generator();
    const std::uint32_t f = generator();
    const std::uint32_t g = generator();

    std::ostringstream id;
    id << std::hex << std::nouppercase << std::setfill('0');
    id << std::setw(8) << a << '-' << std::setw(4) << (b & 0xffffu) << '-' << std::setw(4) << (c & 0xffffu) << '-'
       << std::setw(4) << ((d & 0x0fffu) | 0x4000u) << '-' << std::setw(4) << ((e & 0x3fffu) | 0x8000u)
       << std::setw(8) << f << std::setw(8) << g;
    return id.str();
}
