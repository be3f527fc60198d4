// Several launchers started together append to one launcher.log: every record of every process
// must land whole, none overwritten by another process's record, none lost to a rotation, and a
// peer that holds the file's lock or died holding it must not stall the others.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "KernelObjects.h"
#include "LauncherCommon/Common/LogFileLock.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LogFileReading.h"
#include "LogLines.h"
#include "TestSupport.h"

namespace {

constexpr std::uint64_t kLimit = 20971520;
constexpr const char* kWaitedOutNote = "Another process has held the lock of launcher.log";

// The messages of one process in the order they reached the file: the six empty records and the
// start banner, "record 1" to "record N", the end banner.
std::vector<std::string> ExpectedMessages(std::uint32_t records)
{
    std::vector<std::string> messages(6, "");
    messages.push_back(test_support::kStartBanner);
    for (std::uint32_t i = 1; i <= records; ++i) {
        messages.push_back("record " + std::to_string(i));
    }
    messages.push_back(test_support::kEndBanner);
    return messages;
}

// The process id of a log line: its "[pid:tid]" group.
std::string ProcessOf(const std::string& line)
{
    const std::size_t group = line.find("][") + 2;
    return line.substr(group, line.find(':', group) - group);
}

// Lines of earlier runs, numbered, about 100 bytes each, up to size bytes at the most.
std::string EarlierLines(const std::string& stem, std::uint64_t size)
{
    std::string text;
    const std::string padding(80, '.');
    for (std::uint64_t i = 0;; ++i) {
        const std::string line = stem + " " + std::to_string(i) + " " + padding + "\r\n";
        if (text.size() + line.size() > size) {
            return text;
        }
        text += line;
    }
}

class FileLogSharingTest : public ::testing::Test {
protected:
    FileLogSharingTest()
    {
        std::filesystem::create_directory(logDir_);
        start_.reset(CreateEventW(nullptr, TRUE, FALSE, startName_.c_str()));
    }

    std::filesystem::path logFile(const wchar_t* name = L"launcher.log") const { return logDir_ / name; }

    // Starts probes that open the log, wait for the start event and each write records, as fast
    // as they can or each once the one before is in the file (question "logpaced"). With queued,
    // each sets an event of its own (in queued_) once its records are all handed over to its log.
    void startWriters(int processes, std::uint32_t records, const std::wstring& question = L"logtogether",
                      bool queued = false)
    {
        for (int i = 0; i < processes; ++i) {
            const std::wstring index = std::to_wstring(writers_.size());
            std::wstring arguments = L"\"" + (dir_ / (L"answers-" + index + L".txt")).wstring() + L"\" " + question +
                                     L" \"" + logDir_.wstring() + L"\" " + std::to_wstring(records) + L" " +
                                     startName_;
            if (queued) {
                const std::wstring queuedName = startName_ + L"-queued-" + index;
                queued_.emplace_back(CreateEventW(nullptr, TRUE, FALSE, queuedName.c_str()));
                ASSERT_TRUE(queued_.back().valid());
                arguments += L" " + queuedName;
            }
            writers_.push_back(test_support::StartProgram(test_support::HostPath(LAUNCHER_PROBE_PATH), arguments));
            ASSERT_TRUE(writers_.back().valid());
        }
    }

    // Lets the writers go and waits for them.
    void runWriters()
    {
        // Each probe has its log open before it waits, so all of them write into one file at once.
        Sleep(500);
        SetEvent(start_.get());
        waitForWriters();
    }

    // Each writer's start banner is in the file: every one has its log open and waits to start.
    void waitForStartBanners() const
    {
        ASSERT_TRUE(test_support::WaitForLogText(logFile(), test_support::kStartBanner, writers_.size()));
    }

    // Waits for the writers, each within the bound that only ends a hung run.
    void waitForWriters()
    {
        for (std::size_t i = 0; i < writers_.size(); ++i) {
            const DWORD waited = WaitForSingleObject(writers_[i].get(), test_support::kHangGuardMs);
            EXPECT_EQ(waited, WAIT_OBJECT_0) << "writer " << i << " did not end";
            if (waited != WAIT_OBJECT_0) {
                TerminateProcess(writers_[i].get(), 1);
                WaitForSingleObject(writers_[i].get(), test_support::kHangGuardMs);
                continue;
            }
            DWORD exitCode = 1;
            GetExitCodeProcess(writers_[i].get(), &exitCode);
            EXPECT_EQ(exitCode, 0u);
            EXPECT_EQ(test_support::ReadAnswers(dir_ / (L"answers-" + std::to_wstring(i) + L".txt")),
                      std::vector<std::wstring>{L"started together"});
        }
    }

    // Every line of text is a whole record, and each writer's records are all there in order.
    void expectEveryRecordWhole(const std::string& text, std::uint32_t records) const
    {
        const std::regex wholeLine(
            R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\]\[(\d+):\d+\]\[(info|warning)\]:.*)");
        std::map<std::string, std::vector<std::string>> messagesByProcess;
        int brokenLines = 0;
        for (const std::string& line : test_support::Lines(text)) {
            std::smatch match;
            if (!std::regex_match(line, match, wholeLine)) {
                if (++brokenLines <= 3) {
                    ADD_FAILURE() << "not a whole record: " << line.substr(0, 200);
                }
                continue;
            }
            if (match[2] == "info") {
                messagesByProcess[match[1]].push_back(test_support::TextOf(test_support::MessageOf(line)));
            }
        }
        EXPECT_EQ(brokenLines, 0);
        EXPECT_EQ(messagesByProcess.size(), writers_.size());
        const std::vector<std::string> expected = ExpectedMessages(records);
        for (const auto& [process, messages] : messagesByProcess) {
            const auto [seen, wanted] =
                std::mismatch(messages.begin(), messages.end(), expected.begin(), expected.end());
            EXPECT_TRUE(seen == messages.end() && wanted == expected.end())
                << "process " << process << ": " << messages.size() << " records, the first one out of place: \""
                << (seen == messages.end() ? "(none)" : *seen) << "\" where \""
                << (wanted == expected.end() ? "(none)" : *wanted) << "\" belongs";
        }
    }

    // How many lines of text carry the note of a wait that ran out.
    static std::size_t waitedOutNotes(const std::string& text)
    {
        const auto lines = test_support::Lines(text);
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return test_support::MessageOf(line).starts_with(kWaitedOutNote);
        }));
    }

    const test_support::TempDir dir_;
    const std::filesystem::path logDir_ = dir_ / L"logs";
    const std::wstring startName_ = Utf8ToWide(test_support::UniqueObjectName("launcher-test-log-together"));
    launcher_common::UniqueHandle start_;
    std::vector<launcher_common::UniqueHandle> writers_;
    std::vector<launcher_common::UniqueHandle> queued_;
};

} // namespace

TEST_F(FileLogSharingTest, ProcessesLoggingAtOnceEachLandEveryRecordWhole)
{
    constexpr std::uint32_t kRecords = 600;
    startWriters(8, kRecords);
    runWriters();
    const std::string text = test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
    EXPECT_EQ(waitedOutNotes(text), 0u);
}

// The log is just under its limit when several launchers write at once: the limit is crossed once,
// so the files move up one place once; every earlier line stays (the old first backup becomes the
// second, the old log the first backup), and every record of every run lands whole after it.
TEST_F(FileLogSharingTest, ProcessesCrossingTheLimitTogetherRotateOnceAndLoseNoLine)
{
    constexpr std::uint32_t kRecords = 200;
    const std::string earlierLog = EarlierLines("earlier log", kLimit - 4096);
    const std::string earlierBackup = EarlierLines("earlier first backup", 1024 * 1024);
    test_support::WriteFileBytes(logFile(), earlierLog);
    test_support::WriteFileBytes(logFile(L"launcher.1.log"), earlierBackup);
    test_support::WriteFileBytes(logFile(L"launcher.2.log"), "the backup one rotation drops\r\n");

    startWriters(8, kRecords);
    runWriters();

    EXPECT_TRUE(test_support::ReadFileBytes(logFile(L"launcher.2.log")) == earlierBackup)
        << "the first backup did not move up exactly once";
    const std::string firstBackup = test_support::ReadFileBytes(logFile(L"launcher.1.log"));
    ASSERT_TRUE(firstBackup.starts_with(earlierLog)) << "the earlier log did not become the first backup whole";
    EXPECT_LE(firstBackup.size(), kLimit);
    EXPECT_FALSE(std::filesystem::exists(logFile(L"launcher.3.log")));
    const std::string text = firstBackup.substr(earlierLog.size()) + test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
}

// A peer killed while it holds the lock leaves it abandoned: the others take it at once, and none
// of them waits for it to run out.
TEST_F(FileLogSharingTest, APeerKilledHoldingTheLockStallsNoOne)
{
    constexpr std::uint32_t kRecords = 50;
    test_support::WriteFileBytes(logFile(), "");
    const std::wstring heldName = Utf8ToWide(test_support::UniqueObjectName("launcher-test-log-held"));
    const launcher_common::UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
    ASSERT_TRUE(held.valid());
    const launcher_common::UniqueHandle peer = test_support::StartProgram(
        test_support::HostPath(LAUNCHER_PROBE_PATH), L"\"" + (dir_ / L"peer.txt").wstring() + L"\" loglock \"" +
                                                         logFile().wstring() + L"\" " + heldName);
    ASSERT_TRUE(peer.valid());
    ASSERT_EQ(WaitForSingleObject(held.get(), test_support::kHangGuardMs), WAIT_OBJECT_0) << "the peer took no lock";
    // Kept open, so the lock outlives the processes that use it and can be looked at afterwards.
    const launcher_common::UniqueHandle lock(
        OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, LogFileLock::nameFor(logFile().wstring()).c_str()));
    ASSERT_TRUE(lock.valid());
    TerminateProcess(peer.get(), 1);
    ASSERT_EQ(WaitForSingleObject(peer.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);

    startWriters(3, kRecords);
    runWriters();
    const std::string text = test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
    EXPECT_EQ(waitedOutNotes(text), 0u) << text;
    // The writer that found the lock abandoned gave it back: it is free, not abandoned again.
    EXPECT_EQ(WaitForSingleObject(lock.get(), 0), WAIT_OBJECT_0);
    ReleaseMutex(lock.get());
}

// A peer that holds the lock and does not let go costs a run one wait, not one per record: the run
// ends well within the bound, says once that it wrote without the lock, and its records land. A
// run without the lock does not rotate, even past the limit: the holder may be writing.
TEST_F(FileLogSharingTest, APeerHoldingTheLockCostsTheRunOneWait)
{
    // At one wait per record the run would take minutes.
    constexpr std::uint32_t kRecords = 40;
    const std::string earlierLog = EarlierLines("earlier log", kLimit - 1024);
    test_support::WriteFileBytes(logFile(), earlierLog);
    LogFileLock peer(logFile().wstring());
    ASSERT_TRUE(peer.take() && peer.held());

    startWriters(1, kRecords, L"logpaced");
    runWriters();
    EXPECT_EQ(peer.release(), 0u);
    EXPECT_FALSE(std::filesystem::exists(logFile(L"launcher.1.log")));
    const std::string text = test_support::ReadFileBytes(logFile());
    ASSERT_TRUE(text.starts_with(earlierLog));
    expectEveryRecordWhole(text.substr(earlierLog.size()), kRecords);
    EXPECT_EQ(waitedOutNotes(text), 1u);
}

// Processes that wait out the same stuck holder of the lock then write past it at once: they take
// turns among themselves, so every record of every process lands whole.
TEST_F(FileLogSharingTest, ProcessesPastAStuckHolderEachLandEveryRecordWhole)
{
    constexpr std::uint32_t kRecords = 5000;
    test_support::WriteFileBytes(logFile(), "");
    LogFileLock peer(logFile().wstring());
    ASSERT_TRUE(peer.take() && peer.held());

    startWriters(8, kRecords);
    runWriters();
    EXPECT_EQ(peer.release(), 0u);
    const std::string text = test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
    EXPECT_EQ(waitedOutNotes(text), 8u);
}

// A stuck holder that lets go while the processes past it still write: from then on they wait for
// their turns again, so none of them writes beside the process that takes the lock next, and every
// record of every process lands whole.
TEST_F(FileLogSharingTest, ProcessesPastAStuckHolderTakeTurnsAgainOnceItLetsGo)
{
    constexpr std::uint32_t kRecords = 10000;
    test_support::WriteFileBytes(logFile(), "");
    startWriters(8, kRecords);
    waitForStartBanners();
    // Taken once every writer is ready, so all of them wait it out together with their first record.
    LogFileLock holder(logFile().wstring());
    ASSERT_TRUE(holder.take() && holder.held());
    SetEvent(start_.get());
    // Each says once that it writes past the holder; thousands of records each are still to come.
    EXPECT_TRUE(test_support::WaitForLogText(logFile(), kWaitedOutNote, writers_.size()));
    EXPECT_EQ(holder.release(), 0u);
    waitForWriters();
    const std::string text = test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
    EXPECT_EQ(waitedOutNotes(text), writers_.size());
}

// A process with a long burst writes a bounded number of records in a turn and then leaves the lock
// to the others. With every record of every process queued before the lock is free, every turn but
// a process's last is a whole one, so each run of a process's records in the file ends at a whole
// number of turns (a process whose peers were not waiting yet as its turn ended writes two turns
// in one run), and the processes' runs interleave.
TEST_F(FileLogSharingTest, ALongBurstLeavesTheOtherProcessesTheirTurns)
{
    constexpr std::uint32_t kRecords = 3000;
    constexpr std::uint32_t kRecordsPerTurn = 1024;
    test_support::WriteFileBytes(logFile(), "");
    startWriters(3, kRecords, L"logtogether", true);
    waitForStartBanners();
    LogFileLock holder(logFile().wstring());
    ASSERT_TRUE(holder.take() && holder.held());
    SetEvent(start_.get());
    std::vector<HANDLE> queued;
    for (const launcher_common::UniqueHandle& event : queued_) {
        queued.push_back(event.get());
    }
    // Handing a few thousand records over takes a moment, well within the writers' wait for the lock.
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(queued.size()), queued.data(), TRUE,
                                     test_support::kHangGuardMs),
              WAIT_OBJECT_0);
    EXPECT_EQ(holder.release(), 0u);
    waitForWriters();
    const std::string text = test_support::ReadFileBytes(logFile());
    expectEveryRecordWhole(text, kRecords);
    EXPECT_EQ(waitedOutNotes(text), 0u);

    std::map<std::string, std::vector<std::uint32_t>> runsByProcess;
    std::string previous;
    for (const std::string& line : test_support::Lines(text)) {
        if (!test_support::TextOf(test_support::MessageOf(line)).starts_with("record ")) {
            continue;
        }
        const std::string process = ProcessOf(line);
        std::vector<std::uint32_t>& runs = runsByProcess[process];
        if (process != previous) {
            runs.push_back(0);
        }
        ++runs.back();
        previous = process;
    }
    EXPECT_EQ(runsByProcess.size(), writers_.size());
    std::size_t allRuns = 0;
    for (const auto& [process, runs] : runsByProcess) {
        allRuns += runs.size();
        std::uint32_t written = 0;
        const bool wholeTurns = std::all_of(runs.begin(), runs.end() - 1, [&](std::uint32_t run) {
            written += run;
            return written % kRecordsPerTurn == 0;
        });
        EXPECT_TRUE(wholeTurns) << "process " << process << ", runs " << ::testing::PrintToString(runs);
    }
    EXPECT_GT(allRuns, writers_.size()) << "each process wrote its records in one turn";
}
