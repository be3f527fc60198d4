#include "LogFileReading.h"

#include <windows.h>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace test_support {

namespace {

std::size_t Occurrences(const std::string& bytes, const std::string& text)
{
    std::size_t found = 0;
    for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size())) {
        ++found;
    }
    return found;
}

} // namespace

bool WaitForLogText(const std::filesystem::path& path, const std::string& text, std::size_t times)
{
    // Reading a file of many mebibytes takes a while under load: the bound is on the clock.
    for (const ULONGLONG start = GetTickCount64(); GetTickCount64() - start < kHangGuardMs; Sleep(10)) {
        if (Occurrences(ReadFileBytes(path), text) >= times) {
            return true;
        }
    }
    return false;
}

} // namespace test_support
