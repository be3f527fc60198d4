#include <windows.h>

#include <string>

#include "Application.h"
#include "startup/ApplicationRun.h"
#include "startup/ModuleInfo.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandTail, int)
{
    Ombrel::Application application;
    // Set to empty, not removed: the main client inherits them and must not pick up plug-in
    // folders of another installation from the user's environment.
    SetEnvironmentVariableW(L"QT_PLUGIN_PATH", L"");
    SetEnvironmentVariableW(L"QT_QPA_PLATFORM_PLUGIN_PATH", L"");

    const std::wstring modulePath = QueryModuleFilePath();
    if (modulePath.empty()) {
        return -1;
    }
    const std::wstring version = QueryProductVersion(modulePath);
    if (version.empty()) {
        return -1;
    }
    return RunApplication(application, modulePath, version, commandTail ? commandTail : L"");
}
