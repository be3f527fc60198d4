#include "ApplicationRun.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "LaunchProcess.h"
#include "LauncherCommon/Base/HotSwapping.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/StringUtils.h"

namespace {

// The directory part of a path, as PathRemoveFileSpecW leaves it.
std::wstring RemoveFileSpec(const std::wstring& path)
{
    std::vector<wchar_t> buffer(path.begin(), path.end());
    buffer.push_back(L'\0');
    PathRemoveFileSpecW(buffer.data());
    return buffer.data();
}

// PathAppendW in a buffer of at least MAX_PATH characters, its own limit; beyond that limit the
// call fails and the base comes back unchanged.
std::wstring AppendPath(const std::wstring& base, const std::wstring& more)
{
    std::vector<wchar_t> buffer(std::max<std::size_t>(MAX_PATH, base.size() + 1), L'\0');
    std::copy(base.begin(), base.end(), buffer.begin());
    PathAppendW(buffer.data(), more.c_str());
    return buffer.data();
}

// A failed initialisation must not keep the user from the main client, not even one that throws:
// the swap and the launch run after it either way.
void InitApplication(launcher_common::ApplicationBase& application, const std::wstring& applicationDirectory)
{
    try {
        application.init("", WideToUtf8(applicationDirectory));
    } catch (const std::exception& error) {
        LOG_ERROR << "Initialisation stopped by an exception: " << error.what();
    }
}

void MoveCoreComponents(const std::wstring& applicationDirectory)
{
    launcher_common::HotSwapping::MoveCoreComponentsIfNeeded(WideToUtf8(applicationDirectory));
}

} // namespace

int RunApplication(launcher_common::ApplicationBase& application, const std::wstring& modulePath,
                   const std::wstring& version, const std::wstring& commandTail)
{
    const std::wstring launcherDirectory = RemoveFileSpec(modulePath);
    const std::wstring applicationDirectory = AppendPath(launcherDirectory, version);

    InitApplication(application, applicationDirectory);
    MoveCoreComponents(applicationDirectory);
    const int result = LaunchProcess(AppendPath(applicationDirectory, L"ZEV.exe"), commandTail, launcherDirectory);
    application.uninit();
    return result;
}
