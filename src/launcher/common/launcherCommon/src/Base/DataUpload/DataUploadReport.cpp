/*
 * Builds and sends data-upload records through the telemetry manager, under the upload service id
 * from the app config. Each report starts from a copy of the base record, merges in content from
 * registered providers, stamps the current times and sends the result. Providers are kept per
 * top-level record key and may register or unregister at any time, even from inside their own
 * uploadContent. Such changes are queued while a merge runs and applied once it ends. The base
 * record is read under a shared lock and changed only by updateBaseInfo under an exclusive one,
 * which keeps logInfo and deviceInfo able to take stamps.
 */
#include "LauncherCommon/Base/DataUploadReport.h"

#include <exception>
#include <string>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/DataUploadReportModel.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Clock.h"
#include "LauncherCommon/Common/Log.h"

namespace launcher_common {
namespace {

using json = nlohmann::json;

// Whether a member can take the report's stamps: an object, or missing or null (a stamp makes
// those an object).
bool CanHoldStamps(const json& parent, const char* key)
{
    // Example: {"logInfo": 1} fails, while {"logInfo": null} and {} pass.
    const auto member = parent.find(key);
    return member == parent.end() || member->is_null() || member->is_object();
}

// The "uploadContent" members that the reports stamp into, in the order base updates visit them.
constexpr const char* kStampedContentMembers[] = {"logInfo", "deviceInfo"};

bool IsStampedContentMember(const std::string& key)
{
    for (const char* member : kStampedContentMembers) {
        if (key == member) {
            return true;
        }
    }
    return false;
}

bool ContentCanHoldStamps(const json& content)
{
    for (const char* key : kStampedContentMembers) {
        if (!CanHoldStamps(content, key)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Constructed on first use, which reads the service id from the model at that moment; calling it
// before AppConfigManager::initialize fixes the default model's id for the rest of the process.
DataUploadReport& DataUploadReport::instance()
{
    static DataUploadReport report;
    return report;
}

DataUploadReport::DataUploadReport()
    : serviceId(AppConfigManager::getModel().DataUpload.Url), baseRecord(ReportHeaderRecord())
{
}

void DataUploadReport::registerDataProvider(const std::string& key, IDataProvider* provider)
{
    // A null provider is ignored. Registering one provider twice under one key keeps a single
    // entry, because each key holds a set.
    if (provider == nullptr) {
        return;
    }
    const std::lock_guard lock(providersLock);
    applyProviderChange({true, key, provider});
}

void DataUploadReport::unregisterDataProvider(const std::string& key, IDataProvider* provider)
{
    if (provider == nullptr) {
        return;
    }
    const std::lock_guard lock(providersLock);
    applyProviderChange({false, key, provider});
}

void DataUploadReport::applyProviderChange(const ProviderChange& change)
{
    // Only the merging thread gets here during a merge (it holds the lock): a provider changing
    // the table from inside uploadContent must not change it under the running loop.
    if (mergeDepth > 0) {
        // Queued in call order and replayed when the outermost merge ends.
        deferredChanges.push_back(change);
        return;
    }
    // Unregistering a key or provider that is not present does nothing, and a key whose set
    // becomes empty is removed.
    if (change.add) {
        providers[change.key].insert(change.provider);
        return;
    }
    const auto entry = providers.find(change.key);
    if (entry != providers.end()) {
        entry->second.erase(change.provider);
        if (entry->second.empty()) {
            providers.erase(entry);
        }
    }
}

void DataUploadReport::mergeProviderData(json& record)
{
    const std::lock_guard lock(providersLock);
    // Ends the merge also when a provider throws: the table changes a provider asked for then
    // take effect, in the order asked.
    struct MergeScope {
        DataUploadReport& report;
        explicit MergeScope(DataUploadReport& owner) : report(owner) { ++report.mergeDepth; }
        ~MergeScope()
        {
            if (--report.mergeDepth == 0) {
                // Moved out and then cleared before the replay, since a moved-from vector is left
                // in an unspecified state. The replay runs at depth zero, so nothing is queued
                // again.
                auto changes = std::move(report.deferredChanges);
                report.deferredChanges.clear();
                for (const ProviderChange& change : changes) {
                    report.applyProviderChange(change);
                }
            }
        }
    } scope(*this);

    for (const auto& [key, set] : providers) {
        for (IDataProvider* provider : set) {
            json content = provider->uploadContent();
            if (!content.is_object()) {
                LOG_ERROR << "Invalid uploadContent from data provider, json_object expected";
                continue;
            }
            const auto existing = record.find(key);
            json merged = existing != record.end() ? *existing : json();
            // Merge-patch onto the member as it stands: later providers under one key override
            // earlier ones, and a null value in the content deletes that member.
            merged.merge_patch(content);
            // A provider whose patch would make logInfo or deviceInfo non-objects is skipped,
            // which leaves the record as it was before that provider.
            if (key == "uploadContent" && !ContentCanHoldStamps(merged)) {
                LOG_ERROR << "Invalid uploadContent from data provider, logInfo and deviceInfo must stay objects";
                continue;
            }
            record[key] = std::move(merged);
        }
    }
}

// The base lock is released before providers run, so a provider may call updateBaseInfo without
// blocking on it. Stamps are written after the merge, so provider values for these fields are
// overwritten, and deviceInfo.lang always ends up empty.
json DataUploadReport::stampedCopy()
{
    json record;
    {
        const std::shared_lock lock(baseLock);
        record = baseRecord;
    }
    mergeProviderData(record);
    record["eventTime"] = std::to_string(CurrentTimeSeconds());
    json& content = record["uploadContent"];
    content["event_time_ms"] = std::to_string(CurrentTimeMs());
    content["logInfo"]["log_time"] = std::to_string(CurrentTimeSeconds());
    content["deviceInfo"]["lang"] = "";
    return record;
}

void DataUploadReport::report(const json& patch)
{
    // The caller's patch is applied after the stamps and can replace them. A patch that fails to
    // merge drops the whole report.
    json record = stampedCopy();
    try {
        record.merge_patch(patch);
    } catch (const std::exception& error) {
        LOG_ERROR << "Failed to merge report data: " << error.what();
        return;
    }
    TelemetryManager::instance().reportToLogUpload(serviceId, record, 0, true);
}

void DataUploadReport::report(const std::string& actionName, const json& body)
{
    json record = stampedCopy();
    json& content = record["uploadContent"];
    // These set values overwrite whatever providers or the base record held for device_fp,
    // action_name and c_body.
    content["deviceInfo"]["device_fp"] = "";
    content["logInfo"]["action_name"] = actionName;
    content["logInfo"]["c_body"] = body;
    TelemetryManager::instance().reportToLogUpload(serviceId, record, 0, true);
}

// Only overwrites keys that already exist, and does nothing without an object uploadContent.
// Example: values {"lang": "x"} changes deviceInfo.lang if that key is present, and
// uploadContent.lang if that key is present.
void DataUploadReport::updateBaseInfo(const json& values)
{
    const std::unique_lock lock(baseLock);
    const auto content = baseRecord.find("uploadContent");
    if (content == baseRecord.end() || !content->is_object()) {
        return;
    }
    auto overwrite = [&values](json& target, bool keepStampTargets) {
        if (!target.is_object()) {
            return;
        }
        for (const auto& [key, value] : values.items()) {
            const auto member = target.find(key);
            if (member == target.end()) {
                continue;
            }
            // At the uploadContent level, a value for logInfo or deviceInfo must be null or an
            // object, so that stamping can still write into it.
            if (keepStampTargets && IsStampedContentMember(key) && !value.is_null() && !value.is_object()) {
                LOG_ERROR << "Refused to replace " << key << " of the base record with a value that is not an object";
                continue;
            }
            *member = value;
        }
    };
    // The nested members are updated first, so a logInfo or deviceInfo value in the same call then
    // replaces them whole.
    for (const char* member : kStampedContentMembers) {
        if (const auto target = content->find(member); target != content->end()) {
            overwrite(*target, false);
        }
    }
    overwrite(*content, true);
}

void DataUploadReport::startLogUploadService()
{
    TelemetryManager::instance().startLogUploadService(serviceId);
}

void DataUploadReport::stopLogUploadService()
{
    TelemetryManager::instance().stopLogUploadService(serviceId);
}

} // namespace launcher_common
