/*
 * Application's init and uninit pass straight to ApplicationBase, adding no steps of their own.
 */
#include "Application.h"

namespace Ombrel {

bool Application::init(const std::string& singletonKey, const std::string& appDirUtf8)
{
    return ApplicationBase::init(singletonKey, appDirUtf8);
}

void Application::uninit()
{
    ApplicationBase::uninit();
}

} // namespace Ombrel
