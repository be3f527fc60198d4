#include "LauncherCommon/Base/DataUploadReportModel.h"

#include <windows.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <vector>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueRegKey.h"

namespace {

constexpr wchar_t kDeviceSdkKey[] = L"SOFTWARE\\VelgardSDK";
constexpr wchar_t kDeviceSdkIdValue[] = L"VELGARDSDK_DEVICE_ID";
// Two bytes of the buffer stay zero, so the text always ends, whatever type the value has.
constexpr DWORD kDeviceIdBufferBytes = 2048;
constexpr DWORD kDeviceIdMaxDataBytes = kDeviceIdBufferBytes - 2;

} // namespace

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
    return WideToUtf8(std::wstring(buffer.data()));
}

std::string FormatLocalTime()
{
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::time_t now = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    if (localtime_s(&local, &now) != 0) {
        return {};
    }
    std::ostringstream text;
    text << std::put_time(&local, "%Y-%m-%d %H:%M:%S");
    return text.str();
}
