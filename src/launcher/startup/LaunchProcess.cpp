#include "LaunchProcess.h"

#include <vector>

#include "LauncherCommon/Common/UniqueHandle.h"

namespace {

// The class name tells the shell to treat the file as a program whatever its extension; no UI of
// its own for errors, which the error box reports instead.
constexpr ULONG ElevatedStartMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE;
static_assert(ElevatedStartMask == 0x4401);

int LaunchElevated(const std::wstring& executablePath, const std::wstring& arguments,
                   const std::wstring& workingDirectory, const std::wstring& commandLine,
                   const LaunchSystemCalls& calls)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = ElevatedStartMask;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = executablePath.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    info.nShow = SW_SHOWNORMAL;
    info.lpClass = L"exefile";
    if (calls.shellExecuteEx(&info)) {
        return 0;
    }
    if (GetLastError() == ERROR_CANCELLED) {
        return 0; // the user declined the elevation prompt: not an error
    }
    calls.showErrorBox(2, 1, commandLine);
    return -1;
}

} // namespace

int LaunchProcess(const std::wstring& executablePath, const std::wstring& arguments,
                  const std::wstring& workingDirectory, const LaunchSystemCalls& calls)
{
    const std::wstring commandLine = L"\"" + executablePath + L"\" " + arguments;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> writableCommandLine(commandLine.begin(), commandLine.end());
    writableCommandLine.push_back(L'\0');
    STARTUPINFOW startupInfo = {};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInfo = {};
    if (calls.createProcess(nullptr, writableCommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startupInfo,
                            &processInfo)) {
        // The child is not waited for: both handles go at once (the thread's first).
        const launcher_common::UniqueHandle process(processInfo.hProcess);
        const launcher_common::UniqueHandle thread(processInfo.hThread);
        return 0;
    }
    if (GetLastError() == ErrorElevationRequired) {
        return LaunchElevated(executablePath, arguments, workingDirectory, commandLine, calls);
    }
    calls.showErrorBox(2, 0, commandLine);
    return -1;
}
