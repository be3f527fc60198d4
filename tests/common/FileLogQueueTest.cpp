// The file log's queue of 8192 records when the log's writer cannot keep up: the probe program's
// writer thread is held from its creation, so nothing leaves the queue until the test lets it run.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FrozenThreadRun.h"
#include "LauncherCommon/Common/SharedMem.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LogLines.h"
#include "TestSupport.h"

namespace {

constexpr std::uint32_t kQueueRecords = 8192;
// The six empty records and the start banner that open the log.
constexpr std::uint32_t kOpeningRecords = 7;
constexpr std::uint32_t kRecords = 9000;
// How long the test watches a producer that must stay where it is.
constexpr DWORD kStillWaitingMs = 1000;

std::uint32_t HandedOver(const launcher_common::SharedMem::MappedView& view)
{
    std::uint32_t count = 0;
    view.read(&count, sizeof(count), 0);
    return count;
}

} // namespace

// With the writer held, the opening records and the program's first 8185 fill the queue, and the
// next record waits for room instead of being dropped or overwriting an older one. Once the
// writer runs, every record reaches the file in order and the program ends.
TEST(FileLogQueueTest, AFullQueueMakesTheProducerWaitAndLosesNoRecord)
{
    const test_support::TempDir dir;
    const std::string name = "launcher-test-log-queue-" + std::to_string(GetCurrentProcessId());
    launcher_common::SharedMem progress;
    ASSERT_TRUE(progress.create(name, sizeof(std::uint32_t)));
    const launcher_common::SharedMem::MappedView handedOver = progress.map(0, sizeof(std::uint32_t));
    ASSERT_TRUE(handedOver.isValid());
    const std::filesystem::path logDir = dir / L"logs";
    std::filesystem::create_directory(logDir);

    test_support::FrozenThreadRun run(test_support::HostPath(LAUNCHER_PROBE_PATH),
                                      L"\"" + (dir / L"answers.txt").wstring() + L"\" logqueue \"" +
                                          logDir.wstring() + L"\" " + std::to_wstring(kRecords) + L" " +
                                          Utf8ToWide(name),
                                      {});
    ASSERT_TRUE(run.waitForFrozenThread(test_support::kHangGuardMs)) << "the probe started no thread";
    const std::uint32_t fitting = kQueueRecords - kOpeningRecords;
    for (const ULONGLONG start = GetTickCount64();
         HandedOver(handedOver) < fitting && GetTickCount64() - start < test_support::kHangGuardMs;) {
        Sleep(10);
    }
    EXPECT_FALSE(run.waitForEnd(kStillWaitingMs));
    EXPECT_EQ(HandedOver(handedOver), fitting);
    EXPECT_EQ(test_support::ReadFileBytes(logDir / L"launcher.log"), "") << "the held thread is not the writer";

    run.thaw();
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(HandedOver(handedOver), kRecords);
    const std::vector<std::string> lines = test_support::Lines(test_support::ReadFileBytes(logDir / L"launcher.log"));
    ASSERT_EQ(lines.size(), kOpeningRecords + kRecords + 1);
    EXPECT_EQ(test_support::MessageOf(lines[kOpeningRecords - 1]), test_support::kStartBanner);
    for (std::uint32_t i = 1; i <= kRecords; ++i) {
        const std::string& line = lines[kOpeningRecords + i - 1];
        // One failure is enough to show where the order breaks.
        ASSERT_EQ(test_support::TextOf(test_support::MessageOf(line)), "record " + std::to_string(i)) << line;
    }
    EXPECT_EQ(test_support::MessageOf(lines.back()), test_support::kEndBanner);
}
