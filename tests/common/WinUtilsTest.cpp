/*
 * Exercises the launcher's Win32 wrappers (WinMutex with its scoped WinMutexLock, WinEvent and
 * COMGuard) against real named kernel objects. The tests check ownership as other threads see it
 * and the exact log lines each wrapper records. Each test gets a fresh base name from the fixture;
 * WinMutex appends "-mtx" to it and WinEvent "-evt". Log records collect in a shared vector, which
 * tests clear just before the step whose logging they check. Ownership is probed from another
 * thread because a Windows mutex is recursive, so its owning thread could always take it again.
 */
#include "LauncherCommon/Common/WinUtils.h"

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KernelObjects.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "RecordingLogHandler.h"

using launcher_common::UniqueHandle;
using launcher_common::WinUtils::COMGuard;
using launcher_common::WinUtils::WinEvent;
using launcher_common::WinUtils::WinMutex;
using launcher_common::WinUtils::WinMutexLock;
using test_support::LogRecord;
using test_support::RecordLines;

namespace {

// Each test starts with a name no other test uses, so named objects from one test never collide
// with another's, and with its log records collected into records_.
class WinUtilsTest : public testing::Test {
protected:
    std::string name_ = test_support::UniqueObjectName("sync");
    std::shared_ptr<std::vector<LogRecord>> records_ = test_support::RecordLogs();
};

// Runs work on a thread of its own and waits for it.
void OnOtherThread(const std::function<void()>& work)
{
    // Joining before returning keeps anything the work captured by reference alive, and lets the
    // caller see the work's effects.
    std::thread(work).join();
}

// Whether another thread can take the mutex of that full name right now (and gives it back).
bool OtherThreadCanTake(const std::string& fullName)
{
    bool taken = false;
    OnOtherThread([&] {
        // Opened with just the rights needed to wait on and release the mutex; if the open fails,
        // taken stays false.
        const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, Utf8ToWide(fullName).c_str()));
        // A zero timeout reports the current state instead of blocking, and the immediate release
        // leaves the mutex as the probe found it.
        if (mutex.valid() && WaitForSingleObject(mutex.get(), 0) == WAIT_OBJECT_0) {
            taken = true;
            ReleaseMutex(mutex.get());
        }
    });
    return taken;
}

TEST_F(WinUtilsTest, MutexLockHoldsTheNamedMutexForItsScope)
{
    WinMutex mutex;
    ASSERT_TRUE(mutex.create(name_));
    // The kernel object's full name is the base name plus "-mtx".
    EXPECT_TRUE(test_support::MutexExists(name_ + "-mtx"));
    {
        // false here, unlike the try-lock test's true, so the lock waits for the mutex.
        const WinMutexLock lock(mutex, false);
        EXPECT_TRUE(mutex.isAcquired());
        EXPECT_FALSE(OtherThreadCanTake(name_ + "-mtx"));
    }
    EXPECT_FALSE(mutex.isAcquired());
    EXPECT_TRUE(OtherThreadCanTake(name_ + "-mtx"));
    // The streamed message is only evaluated on failure, so a passing run never calls front() on
    // an empty vector.
    EXPECT_TRUE(records_->empty()) << RecordLines(*records_).front();
}

TEST_F(WinUtilsTest, CreatingAgainLetsGoOfTheMutexHeldBefore)
{
    const std::string other = test_support::UniqueObjectName("sync");
    WinMutex keeper; // keeps the first mutex alive once the other object lets go of it
    ASSERT_TRUE(keeper.create(name_));
    WinMutex mutex;
    ASSERT_TRUE(mutex.create(name_));
    ASSERT_TRUE(mutex.acquire(false));
    // Creating again while holding must release and drop the first handle; the keeper keeps the
    // first mutex existing, so the probe below tests release rather than destruction.
    ASSERT_TRUE(mutex.create(other));
    EXPECT_FALSE(mutex.isAcquired());
    EXPECT_TRUE(OtherThreadCanTake(name_ + "-mtx")) << "still owned by a handle that is gone";
    EXPECT_TRUE(test_support::MutexExists(other + "-mtx"));
}

TEST_F(WinUtilsTest, TryLockOnAMutexAnotherThreadHoldsReturnsAtOnce)
{
    WinMutex holder;
    ASSERT_TRUE(holder.create(name_));
    WinMutex mine;
    ASSERT_TRUE(mine.create(name_)) << "a second create opens the existing mutex";

    // Manual-reset events: held tells this thread the owner has the lock, and done keeps the owner
    // holding it until the try-lock has been checked.
    const UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread owner([&] {
        const WinMutexLock lock(holder, false);
        SetEvent(held.get());
        WaitForSingleObject(done.get(), INFINITE);
    });
    WaitForSingleObject(held.get(), INFINITE);
    // Cleared only once the owner holds the lock, so the recorded lines are just those of the
    // try-lock below.
    records_->clear();
    {
        // The try fails and leaves the mutex unacquired, yet the lock's destructor still calls
        // release, which logs the level-2 not-acquired note.
        const WinMutexLock lock(mine, true);
        EXPECT_FALSE(mine.isAcquired());
    }
    EXPECT_EQ(RecordLines(*records_),
              std::vector<std::string>{"2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired"});
    SetEvent(done.get());
    owner.join();
    // Once the owner thread has let go, the same non-blocking acquire succeeds.
    EXPECT_TRUE(mine.acquire(true));
    mine.release();
}

TEST_F(WinUtilsTest, ReleaseFromAThreadThatDoesNotOwnTheMutexKeepsItAcquired)
{
    WinMutex mutex;
    ASSERT_TRUE(mutex.create(name_));
    ASSERT_TRUE(mutex.acquire(false));
    records_->clear();
    // ReleaseMutex fails on a thread that does not own the mutex; the wrapper logs that and keeps
    // its acquired flag, as the next checks confirm.
    OnOtherThread([&] { mutex.release(); });
    EXPECT_EQ(RecordLines(*records_),
              std::vector<std::string>{"4 launcher_common::WinUtils::WinMutex::release: Failed to release the mutex"});
    EXPECT_TRUE(mutex.isAcquired());
    EXPECT_FALSE(OtherThreadCanTake(name_ + "-mtx"));
    // The owner can still let go of it.
    mutex.release();
    EXPECT_FALSE(mutex.isAcquired());
    EXPECT_TRUE(OtherThreadCanTake(name_ + "-mtx"));
}

TEST_F(WinUtilsTest, AbandonedMutexIsNotAcquiredAndNotKept)
{
    WinMutex mutex;
    ASSERT_TRUE(mutex.create(name_));
    // The other thread takes the mutex with a zero wait and ends without releasing it, so the
    // system marks it abandoned.
    OnOtherThread([&] {
        // Ends owning the mutex without releasing it.
        const UniqueHandle handle(OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToWide(name_ + "-mtx").c_str()));
        ASSERT_EQ(WaitForSingleObject(handle.get(), 0), WAIT_OBJECT_0);
    });
    records_->clear();
    // acquire treats the abandoned wait as a failure, logs it at level 3 and gives back the
    // ownership the wait handed it.
    EXPECT_FALSE(mutex.acquire(true));
    EXPECT_FALSE(mutex.isAcquired());
    EXPECT_EQ(RecordLines(*records_),
              std::vector<std::string>{"3 launcher_common::WinUtils::WinMutex::acquire: Mutex was abandoned by its owner"});
    // The ownership the wait handed over went back: nobody is locked out.
    EXPECT_TRUE(OtherThreadCanTake(name_ + "-mtx"));
}

// A name already held by a different kind of kernel object makes create and open fail, and the
// logged line ends with the system error code after a colon.
TEST_F(WinUtilsTest, NameTakenByAnotherKindOfObject)
{
    // suffix completes the full name the squatter takes, squat creates the other kind of object
    // there, make is the call under test and line is the one expected log record.
    struct Case {
        const char* suffix;
        std::function<HANDLE(const std::wstring&)> squat;
        std::function<bool(const std::string&)> make;
        const char* line;
    };
    WinMutex mutex;
    WinEvent event;
    // The first case takes a mutex's name with an event; the other two take an event's name with a
    // mutex, once for create and once for open.
    const Case cases[] = {
        {"-mtx", [](const std::wstring& n) { return CreateEventW(nullptr, FALSE, FALSE, n.c_str()); },
         [&](const std::string& base) { return mutex.create(base); },
         "4 launcher_common::WinUtils::WinMutex::create: Failed to create mutex:6"},
        {"-evt", [](const std::wstring& n) { return CreateMutexW(nullptr, FALSE, n.c_str()); },
         [&](const std::string& base) { return event.create(base, false, false); },
         "4 launcher_common::WinUtils::WinEvent::create: Failed to create event:6"},
        {"-evt", [](const std::wstring& n) { return CreateMutexW(nullptr, FALSE, n.c_str()); },
         [&](const std::string& base) { return event.open(base); },
         "4 launcher_common::WinUtils::WinEvent::open: Failed to open event:6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string base = test_support::UniqueObjectName("kind");
        // The squatter handle stays open across the call, so the name is still taken while make
        // runs.
        const UniqueHandle squatter(c.squat(Utf8ToWide(base + c.suffix)));
        ASSERT_TRUE(squatter.valid());
        records_->clear();
        EXPECT_FALSE(c.make(base));
        EXPECT_EQ(RecordLines(*records_), std::vector<std::string>{c.line});
    }
    // After each failure neither wrapper is left holding a handle.
    EXPECT_EQ(mutex.handle(), nullptr);
    EXPECT_EQ(event.handle(), nullptr);
}

TEST_F(WinUtilsTest, WrappersWithoutAnObjectWarnOncePerCall)
{
    {
        WinMutex mutex;
        WinEvent event;
    }
    EXPECT_EQ(RecordLines(*records_), (std::vector<std::string>{
                                          "3 launcher_common::WinUtils::WinEvent::close: Invalid event handle",
                                          "3 launcher_common::WinUtils::WinMutex::release: Invalid mutex handle",
                                          "3 launcher_common::WinUtils::WinMutex::close: Invalid mutex handle",
                                      }));
    records_->clear();
    WinMutex mutex;
    {
        // With no handle, acquire logs at level 4, and the lock's destructor still calls release,
        // which logs at level 3.
        const WinMutexLock lock(mutex, true);
        EXPECT_FALSE(mutex.isAcquired());
    }
    WinEvent event;
    EXPECT_FALSE(event.set());
    EXPECT_FALSE(event.reset());
    EXPECT_EQ(RecordLines(*records_), (std::vector<std::string>{
                                          "4 launcher_common::WinUtils::WinMutex::acquire: Invalid mutex handle",
                                          "3 launcher_common::WinUtils::WinMutex::release: Invalid mutex handle",
                                          "4 launcher_common::WinUtils::WinEvent::set: Invalid event handle",
                                          "4 launcher_common::WinUtils::WinEvent::reset: Invalid event handle",
                                      }));
    records_->clear();
    {
        // A created but never acquired mutex logs only the not-acquired note from release when
        // destroyed; close logs nothing.
        WinMutex open;
        ASSERT_TRUE(open.create(name_));
    }
    EXPECT_EQ(RecordLines(*records_),
              std::vector<std::string>{"2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired"});
}

TEST_F(WinUtilsTest, OpenedEventSignalsTheCreatorsEvent)
{
    WinEvent created;
    // Going by the checks below, the two flags pick manual reset and initial signalled state; both
    // false give an unsignalled auto-reset event.
    ASSERT_TRUE(created.create(name_, false, false));
    WinEvent opened;
    ASSERT_TRUE(opened.open(name_));

    EXPECT_TRUE(opened.set());
    // The first zero wait consumes the signal; the second times out because an auto-reset event
    // clears itself on a successful wait.
    EXPECT_EQ(WaitForSingleObject(created.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(created.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto-reset";
    EXPECT_TRUE(opened.set());
    // reset clears the set before anyone waits, so the creator's handle sees nothing.
    EXPECT_TRUE(opened.reset());
    EXPECT_EQ(WaitForSingleObject(created.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Opened to set and reset only, not to wait on.
    EXPECT_EQ(WaitForSingleObject(opened.handle(), 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(records_->empty()) << RecordLines(*records_).front();
}

TEST_F(WinUtilsTest, ExistingEventKeepsItsResetMode)
{
    WinEvent manual;
    ASSERT_TRUE(manual.create(name_, true, true));
    WinEvent second;
    // Creating over an existing event opens it, so the flags passed here have no effect and the
    // event stays manual-reset and signalled.
    ASSERT_TRUE(second.create(name_, false, false));
    EXPECT_EQ(WaitForSingleObject(second.handle(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second.handle(), 0), WAIT_OBJECT_0) << "still manual-reset and signalled";
}

TEST_F(WinUtilsTest, OpeningAMissingEventFails)
{
    WinEvent event;
    // No object has this name, so open fails and keeps no handle.
    EXPECT_FALSE(event.open(name_));
    EXPECT_EQ(event.handle(), nullptr);
    EXPECT_EQ(RecordLines(*records_),
              std::vector<std::string>{"4 launcher_common::WinUtils::WinEvent::open: Failed to open event:2"});
}

// What CoInitializeEx answers on this thread for the multithreaded apartment: S_OK when COM was
// not initialised, S_FALSE when the thread is in that apartment, RPC_E_CHANGED_MODE in a
// single-threaded one. Balanced at once where it counted.
HRESULT ProbeApartment()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result)) {
        CoUninitialize();
    }
    return result;
}

TEST_F(WinUtilsTest, ComGuardUninitialisesOnlyWhatItInitialised)
{
    struct Case {
        const char* name;
        DWORD before; // apartment the thread is in before the guard, or ~0 for none
        bool initialized;
        HRESULT after;
    };
    // Marks the fresh-thread case, in which the test does not initialise COM itself before the
    // guard.
    constexpr DWORD kNone = ~0UL;
    // after is ProbeApartment's answer once the guard is gone: S_OK shows a fresh thread was left
    // without COM, and the other two show the thread is still in the apartment it started in.
    const Case cases[] = {
        {"fresh thread", kNone, true, S_OK},
        {"single-threaded apartment", COINIT_APARTMENTTHREADED, true, RPC_E_CHANGED_MODE},
        {"multithreaded apartment", COINIT_MULTITHREADED, false, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records_->clear();
        // Each case runs on a new thread, so COM state never carries over between cases or onto
        // the test thread.
        OnOtherThread([&] {
            if (c.before != kNone) {
                ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, c.before)));
            }
            {
                const COMGuard guard;
                EXPECT_EQ(guard.isInitialized(), c.initialized);
            }
            EXPECT_EQ(ProbeApartment(), c.after);
            if (c.before != kNone) {
                // Balances the test's own initialisation, and only after the probe, so the probe
                // sees the apartment the thread started in.
                CoUninitialize();
            }
        });
        // Only the case where the guard did not initialise logs, naming the failed result code.
        if (c.initialized) {
            EXPECT_TRUE(records_->empty());
        } else {
            EXPECT_EQ(RecordLines(*records_),
                      std::vector<std::string>{
                          "3 launcher_common::WinUtils::COMGuard::COMGuard: Failed to initialize COM. Err code = 0x80010106"});
        }
    }
}

} // namespace
