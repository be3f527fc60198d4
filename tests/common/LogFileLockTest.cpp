// The lock between the processes that log to one file. Each lock here lives in a thread of its
// own, as it would in a process of its own: a mutex belongs to the thread that took it.
#include "LauncherCommon/Common/LogFileLock.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "TestSupport.h"

namespace {

// Turns of writing: one that begins while another is under way overlaps it.
class Turns {
public:
    void begin()
    {
        if (writing_++ != 0) {
            overlapped_ = true;
        }
    }
    void end() { --writing_; }
    bool overlapped() const { return overlapped_; }

private:
    std::atomic<int> writing_{0};
    std::atomic<bool> overlapped_{false};
};

// A manual-reset event that one thread sets and another waits for, within the hang guard.
class Signal {
public:
    void set() { SetEvent(event_.get()); }
    bool wait() const { return WaitForSingleObject(event_.get(), test_support::kHangGuardMs) == WAIT_OBJECT_0; }

private:
    launcher_common::UniqueHandle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Every local spelling of the log's path names the same lock.
TEST(LogFileLockTest, EverySpellingOfThePathNamesOneLock)
{
    const test_support::TempDir dir;
    const std::filesystem::path logDir = dir / L"Logs Directory";
    std::filesystem::create_directories(logDir / L"sub");
    const std::wstring plain = (logDir / L"launcher.log").wstring();
    test_support::WriteFileBytes(plain, "");
    std::wstring shortDir(MAX_PATH, L'\0');
    shortDir.resize(GetShortPathNameW(logDir.c_str(), shortDir.data(), MAX_PATH));
    ASSERT_FALSE(shortDir.empty());
    ASSERT_NE(shortDir, logDir.wstring());
    std::wstring upper = plain;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    std::wstring slashes = plain;
    std::replace(slashes.begin(), slashes.end(), L'\\', L'/');

    const std::wstring name = LogFileLock::nameFor(plain);
    for (const std::wstring& spelling : {upper, slashes, (logDir / L"sub" / L".." / L"launcher.log").wstring(),
                                         L"\\\\?\\" + plain, shortDir + L"\\launcher.log"}) {
        EXPECT_EQ(LogFileLock::nameFor(spelling), name) << WideToUtf8(spelling);
    }
    EXPECT_NE(LogFileLock::nameFor((logDir / L"sub" / L"launcher.log").wstring()), name);
}

// A mutex is released by the thread that took it; the system's refusal from any other thread is
// passed on, and the lock no longer counts as held.
TEST(LogFileLockTest, AReleaseTheSystemRefusesIsReported)
{
    const test_support::TempDir dir;
    const std::wstring path = (dir / L"launcher.log").wstring();
    test_support::WriteFileBytes(path, "");
    LogFileLock lock(path);
    ASSERT_TRUE(lock.take() && lock.held());
    unsigned long error = 0;
    std::thread([&] { error = lock.release(); }).join();
    EXPECT_EQ(error, static_cast<unsigned long>(ERROR_NOT_OWNER));
    EXPECT_FALSE(lock.held());
}

// Once a stuck holder lets go, the process that wrote past it takes turns as usual again: its turn
// under way ends before the next holder writes, and its next turn waits for that holder instead
// of writing beside it.
TEST(LogFileLockTest, TurnsPastAStuckHolderGiveWayOnceItLetsGo)
{
    const test_support::TempDir dir;
    const std::wstring path = (dir / L"launcher.log").wstring();
    test_support::WriteFileBytes(path, "");
    LogFileLock stuck(path);
    ASSERT_TRUE(stuck.take());

    Turns turns;
    Signal past;
    Signal endPastTurn;
    Signal nextHolds;
    Signal nextLetsGo;
    std::atomic<bool> pastTurnHeld{true};
    std::atomic<bool> laterTurnHeld{false};
    std::thread pastThread([&] {
        LogFileLock lock(path);
        pastTurnHeld = lock.take();
        turns.begin();
        past.set();
        endPastTurn.wait();
        turns.end();
        lock.release();
        laterTurnHeld = lock.take();
        turns.begin();
        turns.end();
        lock.release();
    });
    EXPECT_TRUE(past.wait());
    EXPECT_FALSE(pastTurnHeld) << "the stuck holder was not waited out";
    EXPECT_EQ(stuck.release(), 0u);
    std::thread nextThread([&] {
        LogFileLock lock(path);
        EXPECT_TRUE(lock.take());
        turns.begin();
        nextHolds.set();
        nextLetsGo.wait();
        turns.end();
        lock.release();
    });
    // Time for the next holder to write beside the turn past the stuck holder, were it let.
    Sleep(200);
    endPastTurn.set();
    EXPECT_TRUE(nextHolds.wait());
    // Time for the process that was past the stuck holder to write beside the next holder.
    Sleep(200);
    nextLetsGo.set();
    pastThread.join();
    nextThread.join();
    EXPECT_TRUE(laterTurnHeld) << "the turn after the stuck holder let go went past the lock";
    EXPECT_FALSE(turns.overlapped());
}

} // namespace
