/*
 * Builds the header, content, device, version and log records of an upload report from the system
 * and the launcher's configuration. The record constructors call the helpers in the anonymous
 * namespace. Disk space comes from the install path's volume and storage type from the launcher
 * executable's volume. The GPU name comes from a WMI query, memory from the system, and ids and
 * channel values from the registry area and the app configuration. Per-product values are wrapped
 * in one-key objects, and per-sub-key values are keyed by sub-key prefix. The system calls reach
 * the helpers through injectable call sets, which the ...ForTesting functions pass through
 * unchanged.
 */
#include "LauncherCommon/Base/DataUploadReportModel.h"

#include <windows.h>
#include <wbemidl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/DeviceInfo.h"
#include "LauncherCommon/Base/FilesystemManager.h"
#include "LauncherCommon/Base/RegistryManager.h"
#include "LauncherCommon/Base/StorageType.h"
#include "LauncherCommon/Base/TelemetryManager.h"
#include "LauncherCommon/Common/Clock.h"
#include "LauncherCommon/Common/ComOwners.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/PathRoot.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/UniqueRegKey.h"
#include "LauncherCommon/Common/Version.h"
#include "LauncherCommon/Common/WinRegistry.h"
#include "LauncherCommon/Common/WinUtils.h"

namespace launcher_common {
namespace {

// Returns (total, free) bytes of the volume holding `path`. An empty or ill-formed path, one
// without a drive or share, or a failed query all give (0, 0), so a caller cannot tell a failure
// from an empty volume.
std::pair<std::uint64_t, std::uint64_t> GetDiskSpaceInfo(
    const std::string& path, const DiskFreeSpaceCall& getDiskFreeSpaceEx = GetDiskFreeSpaceExW)
{
    if (path.empty()) {
        return {0, 0};
    }
    // Strict: a replacement character would name another path.
    const std::wstring wide = StrictUtf8ToWide(path);
    if (wide.empty()) {
        LOG_ERROR << "Invalid path: " << path << ", error:ill-formed UTF-8";
        return {0, 0};
    }
    // Without a drive or share the system would answer for the current directory's volume,
    // which need not be the one the path means.
    if (RootNameLength(wide) == 0) {
        LOG_WARN << "No drive or share in the path, no volume to ask about: " << path;
        return {0, 0};
    }
    // Only the root prefix that RootLength measures is passed, so folders of the path that do not
    // exist yet cannot make the query fail.
    const std::wstring root = wide.substr(0, RootLength(wide));
    ULARGE_INTEGER availableToCaller{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!getDiskFreeSpaceEx(root.c_str(), &availableToCaller, &total, &free)) {
        const DWORD error = GetLastError();
        LOG_WARN << "GetDiskFreeSpaceExW failed. Err code = 0x" << std::hex << error;
        return {0, 0};
    }
    // The volume's free space, whatever part of it quotas leave to this user.
    return {total.QuadPart, free.QuadPart};
}

// One storage property of the open device into `buffer`; the number of bytes the device filled.
std::optional<std::size_t> QueryStorageProperty(const StorageQueryCalls& calls, HANDLE device,
                                                STORAGE_PROPERTY_ID property, void* buffer, DWORD size)
{
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = property;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    if (!calls.deviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, size, &returned,
                               nullptr)) {
        return std::nullopt;
    }
    // Clamped to `size` so a caller never reads past the buffer, whatever count the device
    // reports.
    return std::min<std::size_t>(returned, size);
}

// Opens the volume device with no access rights, which the property query needs no more than;
// `drive` "C:" becomes \\.\C:. It then asks twice: first for the fixed header to learn the
// descriptor's full size, then for the whole descriptor in a buffer of that size. A failed open or
// query gives StorageType::Unknown.
int GetStorageDeviceType(const std::wstring& drive, const StorageQueryCalls& calls)
{
    const std::wstring devicePath = L"\\\\.\\" + drive;
    const UniqueHandle device(calls.createFile(devicePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    if (!device.valid()) {
        LOG_WARN << "CreateFile failed on the drive:" << drive;
        return StorageType::Unknown;
    }
    STORAGE_DESCRIPTOR_HEADER header{};
    if (!QueryStorageProperty(calls, device.get(), StorageDeviceProperty, &header, sizeof(header))) {
        LOG_WARN << "DeviceIoControl failed to get header size on the drive:" << drive;
        return StorageType::Unknown;
    }
    std::vector<std::uint8_t> buffer(header.Size, 0);
    const auto filled =
        QueryStorageProperty(calls, device.get(), StorageDeviceProperty, buffer.data(), header.Size);
    if (!filled) {
        LOG_WARN << "DeviceIoControl failed to query storage property on the drive:" << drive;
        return StorageType::Unknown;
    }
    // Only the bytes the device reported are read: a short descriptor leaves the type unknown.
    int code = StorageType::Unknown;
    if (const auto busType = DescriptorBusType(buffer.data(), *filled)) {
        std::optional<bool> incursSeekPenalty;
        // Only ATA and SATA need the seek-penalty answer to tell a spinning disk from a
        // solid-state one, and the same buffer is reused for it. If that query fails, the penalty
        // stays unknown.
        if (BusTypeNeedsSeekPenalty(*busType)) {
            if (const auto penaltyFilled = QueryStorageProperty(calls, device.get(), StorageDeviceSeekPenaltyProperty,
                                                                buffer.data(), header.Size)) {
                incursSeekPenalty = DescriptorIncursSeekPenalty(buffer.data(), *penaltyFilled);
            }
        }
        code = StorageTypeOfBus(*busType, incursSeekPenalty);
    }
    LOG_INFO << "DiskDrive:" << drive << ", DiskType:" << code;
    return code;
}

// Classifies the storage under `path` by its root name. This works only on Windows 8 or later:
// earlier systems and empty paths get Unknown without any device query.
int GetDiskType(const std::string& path, const StorageQueryCalls& calls = StorageQueryCalls())
{
    if (!calls.isWindows8OrLater() || path.empty()) {
        return StorageType::Unknown;
    }
    // Cached per root name for the life of the process, Unknown results included, so each drive is
    // asked once unless two threads race on it.
    static std::mutex cacheLock;
    static std::unordered_map<std::string, int> cache;
    const std::wstring wide = StrictUtf8ToWide(path);
    if (wide.empty()) {
        LOG_ERROR << "Invalid path: " << path << ", error:ill-formed UTF-8";
        return StorageType::Unknown;
    }
    // Uppercased in the classic locale so "c:" and "C:" share one cache entry; for example, a root
    // name "c:" becomes the key "C:".
    std::string drive = WideToUtf8(wide.substr(0, RootNameLength(wide)));
    const std::locale& classic = std::locale::classic();
    std::transform(drive.begin(), drive.end(), drive.begin(), [&classic](char c) { return std::toupper(c, classic); });
    {
        const std::lock_guard lock(cacheLock);
        if (const auto found = cache.find(drive); found != cache.end()) {
            return found->second;
        }
    }
    // The device is asked without the lock; two threads missing one drive both ask, the later wins.
    const int code = GetStorageDeviceType(Utf8ToWide(drive), calls);
    const std::lock_guard lock(cacheLock);
    cache[drive] = code;
    return code;
}

// Reads the Name of each Win32_VideoController through WMI: locator, connection to ROOT\CIMV2,
// proxy security, query, then enumeration. Each step that fails logs its HRESULT and gives an
// empty name.
std::string GetGPUInfo(const VideoControllerQueryCalls& calls = VideoControllerQueryCalls())
{
    // Declared before every COM pointer so it is destroyed after them: locals go in reverse order,
    // and the WMI objects are released while the guard still stands.
    const WinUtils::COMGuard com;
    if (!com.isInitialized()) {
        return {};
    }
    ComPtr<IWbemLocator> locator;
    HRESULT result = calls.createInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                          locator.putVoid());
    if (FAILED(result)) {
        LOG_WARN << "Failed to create IWbemLocator object. Err code = 0x" << std::hex << static_cast<std::uint32_t>(result);
        return {};
    }
    ComPtr<IWbemServices> services;
    const UniqueBstr wmiNamespace(L"ROOT\\CIMV2");
    result = calls.connectServer(locator.get(), wmiNamespace.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                 services.put());
    if (FAILED(result)) {
        LOG_WARN << "Could not connect to WMI server. Err code = 0x" << std::hex << static_cast<std::uint32_t>(result);
        return {};
    }
    // Impersonation at call-level authentication lets the WMI service act with the caller's
    // identity for the query that follows.
    result = calls.setProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                   RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(result)) {
        LOG_WARN << "Could not set proxy blanket. Err code = 0x" << std::hex << static_cast<std::uint32_t>(result);
        return {};
    }
    ComPtr<IEnumWbemClassObject> controllers;
    const UniqueBstr language(L"WQL");
    const UniqueBstr query(L"SELECT * FROM Win32_VideoController");
    // Forward-only, returning at once: rows are fetched as nextName asks for them and cannot be
    // rewound.
    result = calls.execQuery(services.get(), language.get(), query.get(),
                             WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, controllers.put());
    if (FAILED(result)) {
        LOG_WARN << "Query for video controller failed. Err code = 0x" << std::hex << static_cast<std::uint32_t>(result);
        return {};
    }
    // A machine with several adapters reports the last one that has a name. UTF-8 like every
    // text of the record: its compact dump refuses anything else.
    std::string name;
    for (UniqueVariant value; calls.nextName(controllers.get(), value.put());) {
        if (value.get().vt == VT_BSTR && value.get().bstrVal != nullptr) {
            name = WideToUtf8(std::wstring(value.get().bstrVal, SysStringLen(value.get().bstrVal)));
        }
    }
    return name;
}

// The key of the record's per-product objects: the lowercase product code, fixed.
constexpr char kProductKey[] = "zev";

// Wraps a value under the product key; for example, 512000 becomes {"zev": 512000}.
nlohmann::json ProductEntry(nlohmann::json value)
{
    nlohmann::json entry = nlohmann::json::object();
    entry[kProductKey] = std::move(value);
    return entry;
}

// A text value at the root of the registry area; empty text when it cannot be read.
std::string RootValue(const std::string& name)
{
    std::string text;
    RegistryManager::instance().getStringValue(name, text);
    return text;
}

// One entry per sub key of the registry area, keyed by the sub key's prefix; a later sub key with
// the same prefix replaces the earlier entry. Null when there are no sub keys.
template <typename ValueOf>
nlohmann::json PerSubKeyPrefix(ValueOf valueOf)
{
    nlohmann::json entries;
    for (const std::string& name : RegistryManager::instance().subKeys()) {
        entries[GetSubKeyPrefix(name)] = valueOf(name);
    }
    return entries;
}

// "remain_space" and "disk_space": the volume of the install path, in whole MiB.
void GatherDiskSpace(DeviceInfoRecord& record, const DiskFreeSpaceCall& getDiskFreeSpaceEx)
{
    const auto [totalBytes, freeBytes] = GetDiskSpaceInfo(GetInstallPath(), getDiskFreeSpaceEx);
    // Shifting by 20 gives whole MiB, rounded down: 536870912000 bytes become 512000.
    record.remain_space = ProductEntry(freeBytes >> 20);
    record.disk_space = ProductEntry(totalBytes >> 20);
}

} // namespace

// Fixed application and event identifiers of the report header; both names are the product key.
ReportHeaderRecord::ReportHeaderRecord()
    : applicationId(900021), applicationName(kProductKey), eventName(kProductKey), eventId(100019)
{
}

UploadContentRecord::UploadContentRecord()
{
    // Every value is read from the configuration model and the registry area as they stand when
    // the record is built.
    const AppSection& app = AppConfigManager::getModel().App;
    zev_source = RootValue("Source");
    channel = ProductEntry(app.Channel);
    sub_channel = ProductEntry(app.SubChannel);
    const std::string uapcMd5 = RootValue("uapc_md5");
    // ua_pc is filled only for the "cn" region, as the configured UAPC joined to the stored
    // uapc_md5 by JoinWithUnderscore. Other regions leave it untouched.
    if (app.Region == "cn") {
        ua_pc = ProductEntry(JoinWithUnderscore(app.UAPC, uapcMd5));
    }
    register_cps = ProductEntry(app.CPS);
    // The per-drive cache in GetDiskType keeps later records from querying the device again.
    media_type = ProductEntry(GetDiskType(WideToUtf8(FilesystemManager::getLauncherExePath())));
    // Each sub key of the registry area contributes its own DeviceID value under its prefix.
    v2_launcher_device_id = PerSubKeyPrefix(GetSubKeyDeviceId);
}

// platform, dpi, screen size and screen count are fixed here, not measured from the display.
DeviceInfoRecord::DeviceInfoRecord()
    : platform("pc"), dpi("1.000000"), sci_x(1920), sci_y(1080), scn(1)
{
    const AppSection& app = AppConfigManager::getModel().App;
    env = app.ClientEnv;
    osv = GetSystemVersion().toString();
    cpu = GetCpuName();
    gpu = GetGPUInfo();
    // One read of the SDK key serves every field that carries the device id.
    game_device_id = GetDeviceId();
    device_id = game_device_id;
    bundle_id = "com." + app.Company + "." + app.Product;

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    // If the call fails, both memory fields keep their initial values; on success the shift gives
    // whole MiB, as for disk space.
    if (GlobalMemoryStatusEx(&memory)) {
        remain_memory = memory.ullAvailPhys >> 20;
        total_memory = memory.ullTotalPhys >> 20;
    }

    GatherDiskSpace(*this, GetDiskFreeSpaceExW);
    // Every sub-key prefix maps to the same SDK device id, unlike v2_launcher_device_id, which
    // reads each sub key's own value.
    v2_game_device_id = PerSubKeyPrefix([this](const std::string&) { return device_id; });
}

// client_version is the module's version, and log_version is a fixed string.
VersionInfoRecord::VersionInfoRecord()
    : client_version(GetModuleVersion().toString()), appid(AppConfigManager::getModel().App.LauncherId),
      log_version("1.0.0")
{
}

// The session id is the telemetry manager's launch trace id at the time the record is built.
LogInfoRecord::LogInfoRecord() : session_id(TelemetryManager::instance().launchTraceId()) {}

// True on version 6.2, which is Windows 8, or any later version; the mask makes VerifyVersionInfoW
// compare major, minor and service pack with greater-or-equal.
bool IsWindows8OrLater()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 2;
    version.wServicePackMajor = 0;
    ULONGLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition) != FALSE;
}

// Takes one object from the enumerator, waiting with no timeout, and puts its Name into `name`;
// returns false once no object comes back. A Name that cannot be read clears `name` but still
// returns true, so the caller moves on to the next adapter.
bool NextVideoControllerName(IEnumWbemClassObject* controllers, VARIANT* name)
{
    ComPtr<IWbemClassObject> controller;
    ULONG returned = 0;
    controllers->Next(static_cast<long>(WBEM_INFINITE), 1, controller.put(), &returned);
    if (returned == 0 || !controller) {
        return false;
    }
    if (FAILED(controller->Get(L"Name", 0, name, nullptr, nullptr))) {
        VariantClear(name);
    }
    return true;
}

// This and the following ...ForTesting functions forward to the internal helpers with the call
// sets the caller passes.
std::pair<std::uint64_t, std::uint64_t> GetDiskSpaceInfoForTesting(const std::string& path,
                                                                   const DiskFreeSpaceCall& getDiskFreeSpaceEx)
{
    return GetDiskSpaceInfo(path, getDiskFreeSpaceEx);
}

// The default constructor has already used the real system call, and the disk fields are then
// gathered again through the given call; only those two fields reflect it.
DeviceInfoRecord DeviceInfoRecordForTesting(const DiskFreeSpaceCall& getDiskFreeSpaceEx)
{
    DeviceInfoRecord record;
    GatherDiskSpace(record, getDiskFreeSpaceEx);
    return record;
}

int GetDiskTypeForTesting(const std::string& path, const StorageQueryCalls& calls)
{
    return GetDiskType(path, calls);
}

int GetStorageDeviceTypeForTesting(const std::wstring& drive, const StorageQueryCalls& calls)
{
    return GetStorageDeviceType(drive, calls);
}

std::string GetGPUInfoForTesting(const VideoControllerQueryCalls& calls)
{
    return GetGPUInfo(calls);
}

} // namespace launcher_common

namespace {

constexpr wchar_t kDeviceSdkKey[] = L"SOFTWARE\\VelgardSDK";
constexpr wchar_t kDeviceSdkIdValue[] = L"VELGARDSDK_DEVICE_ID";
// Two bytes of the buffer stay zero, so the text always ends, whatever type the value has.
constexpr DWORD kDeviceIdBufferBytes = 2048;
constexpr DWORD kDeviceIdMaxDataBytes = kDeviceIdBufferBytes - 2;

} // namespace

// Reads the SDK's device id value under HKEY_CURRENT_USER. A missing key or value, or data longer
// than the capped size (which the query refuses), gives an empty string.
std::string GetDeviceId()
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kDeviceSdkKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return {};
    }
    const launcher_common::UniqueRegKey key(opened);
    std::vector<wchar_t> buffer(kDeviceIdBufferBytes / sizeof(wchar_t), L'\0');
    DWORD size = kDeviceIdMaxDataBytes;
    if (RegQueryValueExW(key.get(), kDeviceSdkIdValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
        return {};
    }
    // The text ends at the first zero character, which the kept trailing zeros guarantee exists.
    return WideToUtf8(std::wstring(buffer.data()));
}

// Local time of CurrentTimeSeconds as zero-padded year-month-day hour:minute:second; empty when
// the conversion fails.
std::string FormatLocalTime()
{
    const std::time_t now = static_cast<std::time_t>(CurrentTimeSeconds());
    std::tm local{};
    if (localtime_s(&local, &now) != 0) {
        return {};
    }
    std::ostringstream text;
    text << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
    return text.str();
}

// Name of the first processor as recorded in the system's hardware description key; empty when
// that key cannot be opened.
std::string GetCpuName()
{
    launcher_common::WinRegistry key;
    if (key.open(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                 launcher_common::WinRegistry::Read) != ERROR_SUCCESS) {
        return {};
    }
    std::string name;
    // A missing or non-text value leaves the name empty.
    (void)key.queryStringValue("ProcessorNameString", name);
    return name;
}

// DeviceID value in the given sub key of the registry area; empty when it cannot be read.
std::string GetSubKeyDeviceId(const std::string& subKey)
{
    std::string deviceId;
    launcher_common::RegistryManager::instance().getStringValue("DeviceID", deviceId, subKey);
    return deviceId;
}

// InstallPath at the registry area's root. An unset value is empty, which GetDiskSpaceInfo turns
// into (0, 0).
std::string GetInstallPath()
{
    return launcher_common::RootValue("InstallPath");
}
