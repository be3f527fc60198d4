/*
 * Unmaps views for a smart pointer without disturbing the caller's last error.
 */
#include "LauncherCommon/Common/UniqueView.h"

#include <windows.h>

namespace launcher_common {

void ViewUnmapper::operator()(void* data) const
{
    const DWORD lastError = GetLastError();
    UnmapViewOfFile(data);
    SetLastError(lastError);
}

} // namespace launcher_common
