// Saving config.ini into an existing file of growing length: the merge keeps the file's layout.
#include <benchmark/benchmark.h>

#include <string>

#include "LauncherCommon/Common/IniFile.h"
#include "TestSupport.h"

namespace {

constexpr int kKeysPerSection = 8;
// A comment, the header, the keys and a blank line.
constexpr int kLinesPerSection = kKeysPerSection + 3;

std::string IniText(int lines)
{
    std::string text;
    for (int section = 0; section * kLinesPerSection < lines; ++section) {
        text += "; settings of group " + std::to_string(section) + "\r\n";
        text += "[group" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < kKeysPerSection; ++key) {
            text += "key" + std::to_string(key) + " = value " + std::to_string(section * key) + "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

// Each save changes values at the start, the middle and the end of the file and adds nothing,
// so every iteration merges the same amount of work into a file of the same length.
void IniMerge(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    const int lastSection = (lines - 1) / kLinesPerSection;
    test_support::TempDir dir;
    const auto path = dir / "config.ini";
    test_support::WriteFileBytes(path, IniText(lines));
    IniFile ini(path.wstring());
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const std::string value = flip ? "changed" : "restored";
        for (const int section : {0, lastSection / 2, lastSection}) {
            ini.setValue("group" + std::to_string(section), "key3", value);
        }
        if (!ini.save()) {
            state.SkipWithError("save failed");
            return;
        }
    }
    state.counters["lines"] = lines;
}

} // namespace

BENCHMARK(IniMerge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
