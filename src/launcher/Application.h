#pragma once

#include <string>

#include "LauncherCommon/Base/ApplicationBase.h"

namespace Ombrel {

// The start-up program's application: the skeleton as it is, kept on wWinMain's stack.
class Application : public launcher_common::ApplicationBase {
public:
    bool init(const std::string& singletonKey, const std::string& appDirUtf8) override;
    void uninit() override;
};

} // namespace Ombrel
