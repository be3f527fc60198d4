// The producer's side of logging: what a thread pays per record before it goes on with its work.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/spdlog.h>

#include "LauncherCommon/Common/Log.h"

namespace {

// Records per timed batch: well below the queue's 8192, so the producer never waits for the
// worker and only its own cost is measured.
constexpr int kBatch = 1024;

// Empties the queue before a batch, so every batch starts from the same state.
void WaitForQueueToDrain()
{
    while (spdlog::thread_pool()->queue_size() != 0) {
        Sleep(0);
    }
}

template <typename Emit>
void TimeBatches(benchmark::State& state, Emit emit)
{
    int sequence = 0;
    for (auto _ : state) {
        WaitForQueueToDrain();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            emit(sequence++);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    WaitForQueueToDrain();
    state.counters["records_per_iteration"] = kBatch;
}

void Log_Facade(benchmark::State& state)
{
    TimeBatches(state, [](int sequence) { LOG_INFO << "record " << sequence << " of the producer benchmark"; });
}

// The same line text through an asynchronous spdlog logger on the file log's own sink and
// thread pool: the message part the facade composes, formatted by fmt in one call.
void Log_SpdlogDirect(benchmark::State& state)
{
    const auto fileLogger = spdlog::default_logger();
    if (!fileLogger) {
        state.SkipWithError("the file log is not running");
        return;
    }
    const auto direct = std::make_shared<spdlog::async_logger>("direct", fileLogger->sinks().front(),
                                                               spdlog::thread_pool(),
                                                               spdlog::async_overflow_policy::block);
    direct->set_level(spdlog::level::info);
    direct->flush_on(spdlog::level::info);
    TimeBatches(state, [&direct](int sequence) {
        direct->info("(LogBench.cpp:{})[{}]record {} of the producer benchmark", __LINE__, "(anonymous namespace)::Log_SpdlogDirect", sequence);
    });
}

// How often an insertion below the threshold was evaluated: it comes after the record is built,
// so any count means the record was built and composed.
long long gComposed = 0;

__attribute__((noinline)) int Composed()
{
    return static_cast<int>(++gComposed);
}

// A record below the threshold, with an argument that would be expensive to build.
void Log_BelowThreshold(benchmark::State& state)
{
    const std::string payload(256, 'x');
    const long long composedBefore = gComposed;
    for (auto _ : state) {
        LOG_DEBUG << "never composed: " << payload << std::to_string(state.iterations()) << Composed();
    }
    state.counters["composed"] = static_cast<double>(gComposed - composedBefore);
}

// The floor: one load of a process-wide threshold and one comparison.
void Log_OneComparison(benchmark::State& state)
{
    static std::atomic<int> threshold{LogLevel::Info};
    for (auto _ : state) {
        bool enabled = LogLevel::Debug >= threshold.load(std::memory_order_relaxed);
        benchmark::DoNotOptimize(enabled);
    }
}

} // namespace

BENCHMARK(Log_Facade)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Log_SpdlogDirect)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Log_BelowThreshold);
BENCHMARK(Log_OneComparison);
