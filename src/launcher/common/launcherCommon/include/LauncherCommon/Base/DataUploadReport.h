#pragma once

#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace launcher_common {

// Something that contributes to every data-upload report under the key it is registered with.
// The report does not own providers: one must stay alive while it is registered.
class IDataProvider {
public:
    virtual ~IDataProvider() = default;
    // A JSON object, merged (RFC 7396) into the record's top-level member named by the key.
    // Anything else is dropped with an error line.
    virtual nlohmann::json uploadContent() = 0;
};

// Owns the process's data-upload record and sends it through the telemetry bridge's log-upload
// service. The record is gathered once, when the instance is created; each report sends a copy
// with the providers' contributions, time stamps and per-report members.
class DataUploadReport {
public:
    // The process-wide instance; the first call gathers the record (configuration, registry area,
    // device and system facts), so the configuration must be published and the registry area open.
    static DataUploadReport& instance();

    DataUploadReport(const DataUploadReport&) = delete;
    DataUploadReport& operator=(const DataUploadReport&) = delete;

    // A null provider is ignored; a provider registered twice under one key is asked once. A call
    // a provider makes from inside uploadContent takes effect when the running merge ends.
    void registerDataProvider(const std::string& key, IDataProvider* provider);
    void unregisterDataProvider(const std::string& key, IDataProvider* provider);

    // Merges every provider's contribution into the record. A contribution that is not an object,
    // or that would leave no object where a report stamps its members, is skipped with an error line.
    void mergeProviderData(nlohmann::json& record);

    // Sends a copy of the base record with the providers' contributions and time stamps, then the
    // patch merged over it (RFC 7396: a patch that is not an object replaces the whole record).
    void report(const nlohmann::json& patch);
    // Sends a copy of the base record with the providers' contributions and time stamps, the
    // action name and the body under "uploadContent" "logInfo".
    void report(const std::string& actionName, const nlohmann::json& body);

    // Overwrites members that "uploadContent" "logInfo", "uploadContent" "deviceInfo" and
    // "uploadContent" already have; never adds one. A value that would turn "deviceInfo" or
    // "logInfo" into something other than an object is refused with an error line.
    void updateBaseInfo(const nlohmann::json& values);

    void startLogUploadService();
    void stopLogUploadService();

private:
    DataUploadReport();

    struct ProviderChange {
        bool add = false;
        std::string key;
        IDataProvider* provider = nullptr;
    };

    void applyProviderChange(const ProviderChange& change);
    // A copy of the base record with the providers' contributions and the time stamps.
    nlohmann::json stampedCopy();

    std::string serviceId;
    nlohmann::json baseRecord;
    std::shared_mutex baseLock;
    std::unordered_map<std::string, std::unordered_set<IDataProvider*>> providers;
    std::recursive_mutex providersLock;
    // Under providersLock: how deep the merges of the locking thread are nested, and the
    // registrations made from inside them, applied when the outermost merge ends.
    std::size_t mergeDepth = 0;
    std::vector<ProviderChange> deferredChanges;
};

} // namespace launcher_common
