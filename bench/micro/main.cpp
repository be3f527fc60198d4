// The in-process benchmarks. The file log runs for the whole process at the threshold the
// start-up program gives it, so every benchmark pays what logging costs in a real run.
#include <benchmark/benchmark.h>

#include <memory>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "TestSupport.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    test_support::TempDir logs;
    LogSettings::init(logs.path().wstring(), LogLevel::Info, nullptr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LogSettings::shutdown();
    return 0;
}
