#pragma once

#include <string>

#include "LauncherCommon/Base/ApplicationBase.h"

// The start-up once the launcher knows its own path and version: the application's init for the
// version directory beside modulePath, the swap of the core components, the launch of the main
// client from there with commandTail, then uninit. Gives the launch's result (0 or -1). The main
// client is started whatever init did: a false result or an exception out of it is logged, not
// passed on.
int RunApplication(launcher_common::ApplicationBase& application, const std::wstring& modulePath,
                   const std::wstring& version, const std::wstring& commandTail);
