// The component swap with a growing request: every listed file replaces an older one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Base/HotSwapping.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "TestSupport.h"

namespace {

// Components spread over a few directories, as a client's plug-in folders hold them.
constexpr int kDirectories = 10;

// Index i lands in group i % 10, so index 23 gives components\group3\component23.dll. The request
// and the staged files both use this same relative path.
std::string ComponentName(int index)
{
    return "components\\group" + std::to_string(index % kDirectories) + "\\component" + std::to_string(index) +
           ".dll";
}

// Built once per run, outside the timing: an empty file_list and one need_replace_file_list entry
// per component, all with the same md5 text.
std::string RequestText(int files)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < files; ++i) {
        list.push_back({{"name", ComponentName(i)}, {"md5", "0123456789ABCDEF0123456789ABCDEF"}});
    }
    return nlohmann::json{{"id", "bench"}, {"gameBiz", "zev_global"}, {"file_list", nlohmann::json::array()},
                          {"need_replace_file_list", list}}
        .dump();
}

// The state the main client leaves: the request, the new files in temp and the old ones in place.
void Stage(const std::filesystem::path& dir, int files, const std::string& request)
{
    // Only the groups the indices reach are created. With 10 files or more that is all ten; with
    // fewer, one group per file.
    for (int i = 0; i < kDirectories && i < files; ++i) {
        std::filesystem::create_directories(dir / "temp" / "components" / ("group" + std::to_string(i)));
        std::filesystem::create_directories(dir / "components" / ("group" + std::to_string(i)));
    }
    for (int i = 0; i < files; ++i) {
        const std::filesystem::path name = Utf8ToWide(ComponentName(i));
        test_support::WriteFileBytes(dir / "temp" / name, "new component " + std::to_string(i));
        // The old file is written only when it is absent. After the first swap, the previous new
        // copy stands there, so every iteration still has a file to replace.
        if (!std::filesystem::exists(dir / name)) {
            test_support::WriteFileBytes(dir / name, "old component " + std::to_string(i));
        }
    }
    test_support::WriteFileBytes(dir / "app.replace.req.dat", request);
}

void Swap(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const std::string request = RequestText(files);
    test_support::TempDir dir;
    const std::string dirUtf8 = WideToUtf8(dir.path().wstring());
    for (auto _ : state) {
        Stage(dir.path(), files, request);
        // Manual time covers only the swap call, so the staging writes stay out of the
        // measurement.
        const auto start = std::chrono::steady_clock::now();
        launcher_common::HotSwapping::MoveCoreComponentsIfNeeded(dirUtf8);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A finished swap removes the request and empties temp. Only group0 is checked, because it
        // exists for every argument.
        if (std::filesystem::exists(dir / "app.replace.req.dat") ||
            !std::filesystem::is_empty(dir / "temp" / "components" / "group0")) {
            state.SkipWithError("the swap left files behind");
            return;
        }
    }
    state.counters["files"] = files;
}

} // namespace

BENCHMARK(Swap)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
