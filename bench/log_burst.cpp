// A burst of one million records from four threads through the logging facade into the rotating
// file log, then a count of what reached the files. Each record carries its producer and number
// and is short enough that the burst fits in the log file and its two backups: rotation runs,
// yet nothing may be missing. Prints one JSON object; exits 0 when every record arrived.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/LogHandler.h"
#include "TestSupport.h"

namespace {

constexpr int kProducers = 4;
constexpr int kRecordsPerProducer = 250000;
// Six empty records and the start banner, and the end banner.
constexpr long long kBannerLines = 8;
constexpr const wchar_t* kLogFiles[] = {L"launcher.log", L"launcher.1.log", L"launcher.2.log"};

// Marks every record "b<producer>.<number>" found in the file; counts all lines.
void CountLines(const std::filesystem::path& file, std::vector<std::vector<bool>>& seen, long long& lines,
                long long& duplicates)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++lines;
        const std::size_t mark = line.rfind("]:b");
        int producer = 0;
        int number = 0;
        if (mark != std::string::npos && std::sscanf(line.c_str() + mark + 3, "%d.%d", &producer, &number) == 2 &&
            producer >= 0 && producer < kProducers && number >= 0 && number < kRecordsPerProducer) {
            if (seen[producer][number]) {
                ++duplicates;
            }
            seen[producer][number] = true;
        }
    }
}

} // namespace

int main()
{
    test_support::TempDir logs;
    LogSettings::init(logs.path().wstring(), LogLevel::Info, nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([producer] {
            for (int number = 0; number < kRecordsPerProducer; ++number) {
                // No source location: the record stays short enough for the three files.
                LogMessage(LogLevel::Info) << 'b' << producer << '.' << number;
            }
        });
    }
    for (auto& thread : producers) {
        thread.join();
    }
    const double producedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LogSettings::shutdown();
    const double writtenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<std::vector<bool>> seen(kProducers, std::vector<bool>(kRecordsPerProducer, false));
    long long lines = 0;
    long long duplicates = 0;
    int files = 0;
    for (const wchar_t* name : kLogFiles) {
        if (std::filesystem::exists(logs / name)) {
            ++files;
            CountLines(logs / name, seen, lines, duplicates);
        }
    }
    long long missing = 0;
    for (const auto& producer : seen) {
        for (const bool found : producer) {
            missing += found ? 0 : 1;
        }
    }
    const long long records = static_cast<long long>(kProducers) * kRecordsPerProducer;
    const bool complete = missing == 0 && duplicates == 0 && lines == records + kBannerLines;
    const nlohmann::json result = {{"records", records},         {"lines", lines},
                                   {"expected_lines", records + kBannerLines},
                                   {"missing", missing},         {"duplicates", duplicates},
                                   {"files", files},             {"produced_seconds", producedSeconds},
                                   {"written_seconds", writtenSeconds}, {"complete", complete}};
    std::printf("%s\n", result.dump().c_str());
    return complete && files == 3 ? 0 : 1;
}
