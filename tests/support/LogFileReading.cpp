#include "LogFileReading.h"

#include <windows.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

std::string ReadLogBytes(const std::filesystem::path& path)
{
    const launcher_common::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file.valid()) {
        return bytes;
    }
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read != 0) {
        bytes.append(chunk, read);
    }
    return bytes;
}

bool WaitForLogText(const std::filesystem::path& path, const std::string& text)
{
    // Reading a file of many mebibytes takes a while under load: the bound is on the clock.
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kHangGuardMs; Sleep(10)) {
        if (ReadLogBytes(path).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace test_support
