#include "LauncherCommon/Common/UniqueHandle.h"

namespace launcher_common {

HANDLE UniqueHandle::release()
{
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

void UniqueHandle::reset(HANDLE handle)
{
    if (handle == handle_) {
        return; // closing it would leave us holding a dead handle
    }
    if (valid()) {
        const DWORD lastError = GetLastError();
        CloseHandle(handle_);
        SetLastError(lastError);
    }
    handle_ = handle;
}

} // namespace launcher_common
