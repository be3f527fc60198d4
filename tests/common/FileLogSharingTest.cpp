// Several launchers started together append to one launcher.log: every record of every process
// must land whole, none overwritten by another process's record.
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
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LogLines.h"
#include "TestSupport.h"

namespace {

constexpr int kProcesses = 8;
constexpr std::uint32_t kRecords = 600;

// The messages of one process in the order they reached the file: the six empty records and the
// start banner, "record 1" to "record N", the end banner.
std::vector<std::string> ExpectedMessages()
{
    std::vector<std::string> messages(6, "");
    messages.push_back(test_support::kStartBanner);
    for (std::uint32_t i = 1; i <= kRecords; ++i) {
        messages.push_back("record " + std::to_string(i));
    }
    messages.push_back(test_support::kEndBanner);
    return messages;
}

} // namespace

TEST(FileLogSharingTest, ProcessesLoggingAtOnceEachLandEveryRecordWhole)
{
    const test_support::TempDir dir;
    const std::filesystem::path logDir = dir / L"logs";
    std::filesystem::create_directory(logDir);
    const std::wstring startName = Utf8ToWide(test_support::UniqueObjectName("launcher-test-log-together"));
    const launcher_common::UniqueHandle start(CreateEventW(nullptr, TRUE, FALSE, startName.c_str()));
    ASSERT_TRUE(start.valid());

    std::vector<launcher_common::UniqueHandle> probes;
    for (int i = 0; i < kProcesses; ++i) {
        const std::filesystem::path answers = dir / (L"answers-" + std::to_wstring(i) + L".txt");
        probes.push_back(test_support::StartProgram(test_support::HostPath(LAUNCHER_PROBE_PATH),
                                                    L"\"" + answers.wstring() + L"\" logtogether \"" +
                                                        logDir.wstring() + L"\" " + std::to_wstring(kRecords) +
                                                        L" " + startName));
        ASSERT_TRUE(probes.back().valid());
    }
    // Each probe has its log open before it waits, so all of them write into one file at once.
    Sleep(500);
    SetEvent(start.get());
    for (const launcher_common::UniqueHandle& probe : probes) {
        ASSERT_EQ(WaitForSingleObject(probe.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        GetExitCodeProcess(probe.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u);
    }
    for (int i = 0; i < kProcesses; ++i) {
        const auto answer = test_support::ReadAnswers(dir / (L"answers-" + std::to_wstring(i) + L".txt"));
        EXPECT_EQ(answer, std::vector<std::wstring>{L"started together"});
    }

    const std::regex wholeLine(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\]\[(\d+):\d+\]\[info\]:.*)");
    std::map<std::string, std::vector<std::string>> messagesByProcess;
    int brokenLines = 0;
    for (const std::string& line : test_support::Lines(test_support::ReadFileBytes(logDir / L"launcher.log"))) {
        std::smatch match;
        if (!std::regex_match(line, match, wholeLine)) {
            if (++brokenLines <= 3) {
                ADD_FAILURE() << "not a whole record: " << line;
            }
            continue;
        }
        messagesByProcess[match[1]].push_back(test_support::TextOf(test_support::MessageOf(line)));
    }
    EXPECT_EQ(brokenLines, 0);
    ASSERT_EQ(messagesByProcess.size(), static_cast<std::size_t>(kProcesses));
    const std::vector<std::string> expected = ExpectedMessages();
    for (const auto& [process, messages] : messagesByProcess) {
        const auto [seen, wanted] = std::mismatch(messages.begin(), messages.end(), expected.begin(), expected.end());
        EXPECT_TRUE(seen == messages.end() && wanted == expected.end())
            << "process " << process << ": " << messages.size() << " records, the first one out of place: \""
            << (seen == messages.end() ? "(none)" : *seen) << "\" where \""
            << (wanted == expected.end() ? "(none)" : *wanted) << "\" belongs";
    }
}
