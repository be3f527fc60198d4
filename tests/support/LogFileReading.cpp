#include "LogFileReading.h"

#include <windows.h>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace test_support {

bool WaitForLogText(const std::filesystem::path& path, const std::string& text)
{
    // Reading a file of many mebibytes takes a while under load: the bound is on the clock.
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kHangGuardMs; Sleep(10)) {
        if (ReadFileBytes(path).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace test_support
