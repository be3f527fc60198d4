#include "TelemetryStandin.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

namespace test_support {

const TempDir& LastingAppDir()
{
    static const TempDir dir;
    return dir;
}

void InstallTelemetryStandin(const std::filesystem::path& dir, const std::string& builtPath)
{
    std::error_code error;
    std::filesystem::copy_file(HostPath(builtPath), dir / L"telemetry.dll", error);
    // ASSERT_FALSE returns only from this helper, so callers must check for a fatal failure before
    // going on.
    ASSERT_FALSE(error) << "cannot install " << builtPath << ": " << error.message();
}

std::vector<TelemetryCall> TelemetryCalls(const std::filesystem::path& dir)
{
    const std::string text = ReadFileBytes(dir / L"telemetry-record.txt");
    std::vector<TelemetryCall> calls;
    // Only text ending in '\n' counts, so an unfinished last line is skipped; a missing file reads
    // as empty and gives no calls.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        TelemetryCall call;
        const std::string line = text.substr(start, end - start);
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            call.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        calls.push_back(call);
    }
    return calls;
}

} // namespace test_support
