// launcher.exe ended from outside (a crash, Task Manager, a shutdown) while it saves config.ini.
// Whenever it ends, config.ini holds the user's settings, as before the save or after it, and the
// next run completes the save and leaves nothing of the ended one beside it.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ConfigFixture.h"
#include "FullRunFixture.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using launcher_common::UniqueHandle;

// The user's settings, which the start-up completes with the missing "cps" from the configuration.
const std::string kSettings = "; mine\r\n[ZEV]\r\nchannel=7\r\nsub_channel=2\r\nprimary_game=mine\r\n";
// A line that is no key line: the save drops it, so the saved text is shorter than the old one.
const std::string kDroppedLine = "this line is neither a key, a comment nor a header and goes at the next save\r\n";

struct EndedSaveRoad {
    const char* name;
    // Another program (an editor) holds config.ini open sharing reading and writing, so it is
    // written in place. Nothing shows such a save before its write, which ends it within
    // microseconds: its runs are ended at moments spread over the whole start-up instead, and the
    // steps within the write are the business of the save's own tests.
    bool heldOpen;
    std::string oldText;
    std::string newText;
};

void PrintTo(const EndedSaveRoad& road, std::ostream* os)
{
    *os << road.name;
}

class LauncherEndedDuringSaveTest : public test_support::LauncherFullRunTest,
                                    public testing::WithParamInterface<EndedSaveRoad> {
protected:
    void SetUp() override
    {
        LauncherFullRunTest::SetUp();
        channelDir_ = L"7_2";
        config_["App"]["CPS"] = "from-config";
        test_support::WriteSealedConfig(appDir_, config_.dump());
    }

    // The first sign that the save has begun: config.ini changed, or a file beside it that was not
    // there before (one an ended run left is not).
    bool saveBegun(const WIN32_FILE_ATTRIBUTE_DATA& before, const std::vector<fs::path>& besideBefore) const
    {
        WIN32_FILE_ATTRIBUTE_DATA now{};
        if (!GetFileAttributesExW(configIni().c_str(), GetFileExInfoStandard, &now) ||
            now.nFileSizeLow != before.nFileSizeLow ||
            CompareFileTime(&now.ftLastWriteTime, &before.ftLastWriteTime) != 0) {
            return true;
        }
        const std::vector<fs::path> beside = leftBesideConfigIni();
        return std::any_of(beside.begin(), beside.end(), [&besideBefore](const fs::path& name) {
            return std::find(besideBefore.begin(), besideBefore.end(), name) == besideBefore.end();
        });
    }

    // Starts a run and ends it from outside `delayUs` microseconds after its save shows (or once
    // two seconds have passed without a sign of it), or after its start.
    void runEndedAt(long long delayUs, bool afterTheSaveShows)
    {
        WIN32_FILE_ATTRIBUTE_DATA before{};
        ASSERT_TRUE(GetFileAttributesExW(configIni().c_str(), GetFileExInfoStandard, &before));
        const std::vector<fs::path> besideBefore = leftBesideConfigIni();
        const UniqueHandle launcher = test_support::StartProgram(launcherPath(), L"", root_.path());
        ASSERT_TRUE(launcher.valid());
        LARGE_INTEGER frequency{};
        LARGE_INTEGER start{};
        LARGE_INTEGER now{};
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        const auto elapsedUs = [&] {
            QueryPerformanceCounter(&now);
            return (now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
        };
        if (afterTheSaveShows) {
            while (!saveBegun(before, besideBefore) && elapsedUs() < 2000000 &&
                   WaitForSingleObject(launcher.get(), 0) == WAIT_TIMEOUT) {
            }
            QueryPerformanceCounter(&start);
        }
        while (elapsedUs() < delayUs) {
        }
        TerminateProcess(launcher.get(), 1);
        ASSERT_EQ(WaitForSingleObject(launcher.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);
    }

    // config.ini as the INI reader takes it, without NUL bytes: a file written in place may end
    // with some.
    std::string iniText() const
    {
        std::string text = test_support::ReadFileBytes(configIni());
        std::erase(text, '\0');
        return text;
    }

    std::vector<fs::path> leftBesideConfigIni() const
    {
        std::vector<fs::path> left;
        for (const fs::path& entry : test_support::DirectoryEntries(launcherDir_)) {
            if (entry.wstring().starts_with(L"config.ini.")) {
                left.push_back(entry);
            }
        }
        return left;
    }
};

TEST_P(LauncherEndedDuringSaveTest, ConfigIniHoldsTheOldOrTheNewSettingsAndTheNextRunCompletesTheSave)
{
    const EndedSaveRoad& road = GetParam();
    // Under Wine a process ended while it starts another can leave that one waiting for ever, with
    // this test's output still open: the runs to be ended find no main client to start.
    const fs::path client = appDir_ / L"ZEV.exe";
    const fs::path clientAside = appDir_ / L"ZEV.exe.aside";
    fs::rename(client, clientAside);
    for (long long run = 0; run < 60; ++run) {
        // From the first sign of the save to a little after its end, in steps of 20 us; or from
        // the start to well past the save, in steps of 2 ms.
        const long long delayUs = road.heldOpen ? run * 2000 : run * 20;
        SCOPED_TRACE("ended " + std::to_string(delayUs) + " us after the " +
                     (road.heldOpen ? "start" : "save showed"));
        forgetLastRun();
        test_support::WriteFileBytes(configIni(), road.oldText);
        UniqueHandle editor;
        if (road.heldOpen) {
            editor.reset(CreateFileW(configIni().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(editor.valid());
        }
        runEndedAt(delayUs, !road.heldOpen);
        const std::string left = iniText();
        ASSERT_TRUE(left == road.oldText || left == road.newText) << "config.ini holds: " << left;
    }

    fs::rename(clientAside, client);
    forgetLastRun();
    expectChildStarted(L"");
    // A file an ended run left padded reads as complete already: the run has nothing to save.
    EXPECT_EQ(iniText(), road.newText);
    EXPECT_EQ(leftBesideConfigIni(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Roads, LauncherEndedDuringSaveTest,
    testing::Values(EndedSaveRoad{"Replaced", false, kSettings, kSettings + "cps=from-config\r\n"},
                    EndedSaveRoad{"WrittenInPlaceShorter", true, kSettings + kDroppedLine,
                                  kSettings + "cps=from-config\r\n"}),
    test_support::CaseName<EndedSaveRoad>);

} // namespace
