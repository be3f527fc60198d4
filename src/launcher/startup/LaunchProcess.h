#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

#include "ErrorBox.h"

// CreateProcessW's answer for a program whose manifest demands elevation (mingw's headers lack
// the name).
constexpr DWORD ErrorElevationRequired = 740;

// The system calls a launch makes. The defaults are the real ones; a test replaces them to drive
// answers Windows gives only on some machines (elevation required, prompt declined). Each one
// leaves its failure in the thread's last-error code, as the real call does.
struct LaunchSystemCalls {
    std::function<BOOL(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                       LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                       LPPROCESS_INFORMATION processInformation)>
        createProcess = CreateProcessW;
    std::function<BOOL(SHELLEXECUTEINFOW* info)> shellExecuteEx = ShellExecuteExW;
    ShowErrorBoxFunction showErrorBox = ShowErrorBox;
};

// Starts executablePath with "\"<executablePath>\" <arguments>" in workingDirectory and does not
// wait for it. When Windows demands elevation the shell starts it with "runas" instead. 0 when
// the program was started or the user declined the elevation prompt; -1 after an error box.
int LaunchProcess(const std::wstring& executablePath, const std::wstring& arguments,
                  const std::wstring& workingDirectory, const LaunchSystemCalls& calls = LaunchSystemCalls());
