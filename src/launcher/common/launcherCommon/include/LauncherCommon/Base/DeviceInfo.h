#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The device facts of the data-upload record that come from the system's devices. The record
// builders reach them through the default system calls; the entry points below let a test drive
// the queries with answers only some machines give (a USB stick, a short descriptor, several
// video controllers, a volume whose free bytes are not all the caller's).

namespace launcher_common {

struct DeviceInfoRecord;

// Whether the system is Windows 8 (6.2) or later, by VerifyVersionInfoW.
bool IsWindows8OrLater();

// The system calls of the storage-type query. Each leaves its failure in the thread's last-error
// code, as the real call does.
struct StorageQueryCalls {
    std::function<bool()> isWindows8OrLater = IsWindows8OrLater;
    std::function<HANDLE(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile)>
        createFile = CreateFileW;
    std::function<BOOL(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                       LPDWORD returned, LPOVERLAPPED overlapped)>
        deviceIoControl = DeviceIoControl;
};

// Reads the "Name" of the next controller that a video-controller query lists into name (no text
// when the controller has none). False when no controller is left.
bool NextVideoControllerName(IEnumWbemClassObject* controllers, VARIANT* name);

// The COM steps of the video-controller query. Each returns the HRESULT of the real step.
struct VideoControllerQueryCalls {
    std::function<HRESULT(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId, LPVOID* object)>
        createInstance = CoCreateInstance;
    std::function<HRESULT(IWbemLocator* locator, BSTR networkResource, BSTR user, BSTR password, BSTR locale,
                          LONG securityFlags, BSTR authority, IWbemContext* context, IWbemServices** services)>
        connectServer = &IWbemLocator::ConnectServer;
    std::function<HRESULT(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* serverPrincipal,
                          DWORD authnLevel, DWORD impersonationLevel, RPC_AUTH_IDENTITY_HANDLE identity,
                          DWORD capabilities)>
        setProxyBlanket = CoSetProxyBlanket;
    std::function<HRESULT(IWbemServices* services, BSTR language, BSTR query, LONG flags, IWbemContext* context,
                          IEnumWbemClassObject** controllers)>
        execQuery = &IWbemServices::ExecQuery;
    std::function<bool(IEnumWbemClassObject* controllers, VARIANT* name)> nextName = NextVideoControllerName;
};

// GetDiskFreeSpaceExW's shape: the bytes available to the caller, the volume's total bytes and
// its total free bytes.
using DiskFreeSpaceCall = std::function<BOOL(LPCWSTR root, PULARGE_INTEGER availableToCaller,
                                             PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes)>;

// Test entry points of the record's device queries, with the same results and log lines.

// Total and free bytes of the volume that holds a UTF-8 path (all its free bytes, not only those
// available to the caller); {0, 0} when there is no answer.
std::pair<std::uint64_t, std::uint64_t> GetDiskSpaceInfoForTesting(
    const std::string& path, const DiskFreeSpaceCall& getDiskFreeSpaceEx = GetDiskFreeSpaceExW);
// The device part of the data-upload record, its volume figures taken from this call.
DeviceInfoRecord DeviceInfoRecordForTesting(const DiskFreeSpaceCall& getDiskFreeSpaceEx);
// Storage type code of the drive of a UTF-8 path, remembered per drive for the process.
int GetDiskTypeForTesting(const std::string& path, const StorageQueryCalls& calls);
// Storage type code of a drive such as C:, asked from the device.
int GetStorageDeviceTypeForTesting(const std::wstring& drive, const StorageQueryCalls& calls);
// Name (UTF-8) of the last video controller WMI lists that has one; empty text without one.
std::string GetGPUInfoForTesting(const VideoControllerQueryCalls& calls = VideoControllerQueryCalls());

} // namespace launcher_common
