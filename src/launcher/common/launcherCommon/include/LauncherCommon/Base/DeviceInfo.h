#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The device facts of the data-upload record that come from the system's devices. The record
// builders reach them through the default system calls; the entry points below let a test drive
// the storage-type query with answers only some machines give (a USB stick, a short descriptor).

namespace launcher_common {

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

// Test entry points of the record's device queries, with the same results and log lines.

// Total and free bytes of the volume that holds a UTF-8 path; {0, 0} when there is no answer.
std::pair<std::uint64_t, std::uint64_t> GetDiskSpaceInfoForTesting(const std::string& path);
// Storage type code of the drive of a UTF-8 path, remembered per drive for the process.
int GetDiskTypeForTesting(const std::string& path, const StorageQueryCalls& calls);
// Storage type code of a drive such as C:, asked from the device.
int GetStorageDeviceTypeForTesting(const std::wstring& drive, const StorageQueryCalls& calls);
// Name of the last video controller WMI lists, in the ANSI code page; empty text without one.
std::string GetGPUInfoForTesting();

} // namespace launcher_common
