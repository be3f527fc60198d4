/*
 * Tests the named single-instance guard. A first instance creates an event, a mutex and a buffer
 * under one name with the suffixes -evt, -mtx and -mem, and waits on the event through the thread
 * pool. A later instance opens them, writes a length field and the message under the mutex, and
 * sets the event, so a callback on the first instance reads the message. RecordedWaitCalls stands
 * between the guard and the thread-pool calls so that tests can check when each wait ends and can
 * stall or replace those calls. SingletonCheckTest drives the same guard through the application
 * skeleton, with later instances started as processes of their own.
 */
#include "LauncherCommon/Common/AppSingleton.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ConfigFixture.h"
#include "KernelObjects.h"
#include "LauncherCommon/Base/AppConfigManager.h"
#include "LauncherCommon/Base/ApplicationBase.h"
#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/SharedMem.h"
#include "LauncherCommon/Common/SingletonWaitCalls.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/WinUtils.h"
#include "RecordingLogHandler.h"
#include "TestSupport.h"

using launcher_common::AppConfigManager;
using launcher_common::ApplicationBase;
using launcher_common::AppSingleton;
using launcher_common::SharedMem;
using launcher_common::UniqueHandle;
using test_support::LogRecord;
using test_support::RecordLines;
using testing::Contains;
using testing::Not;

namespace {

// Collects the messages a guard delivers, from whichever thread delivers them.
class Inbox {
public:
    // The notify happens under the lock, so a waitFor that checks its predicate cannot miss a
    // message that has just been pushed.
    void add(const std::string& message)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
        arrived_.notify_all();
    }
    // The callback captures this, so the Inbox must outlive every callback of any guard it is
    // given to.
    AppSingleton::MessageCallback callback()
    {
        return [this](const std::string& message) { add(message); };
    }
    // The messages once count of them have come, or what came within the hang guard.
    std::vector<std::string> waitFor(std::size_t count)
    {
        // On timeout this returns whatever has arrived, possibly fewer than count, and the caller
        // checks the size.
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait_for(lock, std::chrono::milliseconds(test_support::kHangGuardMs),
                          [&] { return messages_.size() >= count; });
        return messages_;
    }
    std::vector<std::string> all()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_;
};

// An application that keeps what later instances hand over. Call uninit before it ends, as the
// program does: that ends the guard's wait while the application is whole.
class RecordingApplication : public ApplicationBase {
public:
    // Called on the guard's callback thread, so the message goes into the locked inbox.
    void onSingletonMessage(const std::string& message) override { inbox.add(message); }
    Inbox inbox;
};

// Log lines with the view address, which differs from run to run, written as "@".
std::vector<std::string> WithoutAddresses(std::vector<std::string> lines)
{
    // For example, "buf:0x000001A2B3C4D5E6" becomes "buf:0x@": exactly sixteen upper-case hex
    // digits must follow "buf:0x".
    for (std::string& line : lines) {
        line = std::regex_replace(line, std::regex("buf:0x[0-9A-F]{16}"), "buf:0x@");
    }
    return lines;
}

// True if any one of the three objects remains, so a false result shows that every object of the
// name is gone.
bool ObjectsExist(const std::string& name)
{
    return test_support::EventExists(name + "-evt") || test_support::MutexExists(name + "-mtx") ||
           test_support::MappingExists(name + "-mem");
}

// True only when the event, the mutex and the buffer all exist under the name.
bool AllObjectsExist(const std::string& name)
{
    return test_support::EventExists(name + "-evt") && test_support::MutexExists(name + "-mtx") &&
           test_support::MappingExists(name + "-mem");
}

// Sets the guard's event as a later instance would, but writes nothing to the buffer, so the
// callback reads whatever the buffer already holds.
void SignalByName(const std::string& name)
{
    const UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, Utf8ToWide(name + "-evt").c_str()));
    ASSERT_TRUE(event.valid());
    ASSERT_TRUE(SetEvent(event.get()));
}

// What one release of a guard without handles logs, in order: the buffer's close, then the mutex's
// release and close, then the event's close.
const std::vector<std::string> kReleaseOfNothing = {
    "3 launcher_common::SharedMem::close: Invalid file mapping handle",
    "3 launcher_common::WinUtils::WinMutex::release: Invalid mutex handle",
    "3 launcher_common::WinUtils::WinMutex::close: Invalid mutex handle",
    "3 launcher_common::WinUtils::WinEvent::close: Invalid event handle",
};

// Concatenates the parts in the order given, so the expected log sequences can be built from
// shared pieces.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class AppSingletonTest : public testing::Test {
protected:
    void SetUp() override { test_support::FailLoudlyOnCrash(); }

    // Makes first the first instance of name_, delivering into inbox_.
    void startFirst(AppSingleton& first)
    {
        ASSERT_TRUE(first.create(name_));
        first.setMessageCallback(inbox_.callback());
    }

    std::string name_ = test_support::UniqueObjectName("guard");
    // Records are captured from fixture construction onwards, so the exact-sequence expectations
    // include every line the test's own calls log.
    std::shared_ptr<std::vector<LogRecord>> records_ = test_support::RecordLogs();
    Inbox inbox_;
};

TEST_F(AppSingletonTest, DeliversMessagesUpToTheLimitWhole)
{
    AppSingleton first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));

    // The messages are empty, the longest accepted (one byte under the limit), and UTF-8 with a
    // space and quotes.
    const std::vector<std::string> messages = {"", std::string(AppSingleton::kMessageLimit - 1, 'm'),
                                               "zev://open?x=\xC3\xBC \"quoted\""};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        ASSERT_TRUE(later.notify(messages[i]));
        // Each message is waited for before the next is sent, because the buffer holds only one
        // message and a second write could replace the first before the callback reads it.
        const std::vector<std::string> received = inbox_.waitFor(i + 1);
        ASSERT_EQ(received.size(), i + 1);
        EXPECT_EQ(received.back(), messages[i]) << "message " << i;
    }

    // One byte more is refused, and the buffer keeps the last message.
    EXPECT_FALSE(later.writeMessage(std::string(AppSingleton::kMessageLimit, 'x')));
    // The notify with an over-long message fails inside its own write, so "exceeded the limit" is
    // logged twice (once for this call and once for the direct writeMessage above it) while the
    // write failure is logged once.
    EXPECT_FALSE(later.notify(std::string(AppSingleton::kMessageLimit, 'x')));
    // A direct read on the first instance returns the buffer's contents, which are still the last
    // accepted message.
    EXPECT_EQ(first.readMessage(), messages.back());
    // Releasing first ensures that no callback is still adding while the inbox is compared.
    first.release();
    EXPECT_EQ(inbox_.all(), messages);
    const std::vector<std::string> lines = RecordLines(*records_);
    EXPECT_THAT(lines, Contains("4 launcher_common::AppSingleton::writeMessage: Singleton message length exceeded the limit")
                           .Times(2));
    EXPECT_THAT(lines, Contains("4 launcher_common::AppSingleton::notify: Failed to write app singleton message").Times(1));
    // Only the three accepted messages reach the notified line.
    EXPECT_THAT(lines, Contains("2 launcher_common::AppSingleton::notify: Singleton message notified").Times(3));
}

TEST_F(AppSingletonTest, LengthFieldOutOfRangeGivesAnEmptyMessage)
{
    AppSingleton first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    SharedMem buffer;
    // The test maps the guard's own buffer by its name, so it can write a length field the guard
    // did not write.
    ASSERT_TRUE(buffer.create(name_ + "-mem", AppSingleton::kBufferSize));
    SharedMem::MappedView view = buffer.map(0, 0);

    // One length exactly at the limit and the largest 32-bit value: both are refused, whether by a
    // direct read or by a signalled one.
    const std::uint32_t lengths[] = {AppSingleton::kMessageLimit, 0xFFFFFFFFU};
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        ASSERT_TRUE(view.write(&lengths[i], sizeof(lengths[i]), 0));
        EXPECT_EQ(first.readMessage(), "");
        SignalByName(name_);
        // Each round adds one more empty message, so the counts are one and then two.
        EXPECT_EQ(inbox_.waitFor(i + 1), std::vector<std::string>(i + 1, ""));
    }
    first.release();
    // The count is four: two lengths, each read once directly and once through the callback.
    EXPECT_THAT(RecordLines(*records_),
                Contains("4 launcher_common::AppSingleton::readMessage: Singleton message length exceeded the limit")
                    .Times(4));
}

TEST_F(AppSingletonTest, UnmappableBufferDeliversNothing)
{
    // The buffer's name is taken by an event, so the guard has no buffer to map.
    const UniqueHandle squatter(CreateEventW(nullptr, FALSE, FALSE, Utf8ToWide(name_ + "-mem").c_str()));
    // Because the event holds the -mem name, creating the mapping fails with error 6, yet create
    // still succeeds, as the assertion inside startFirst shows.
    ASSERT_TRUE(squatter.valid());
    AppSingleton first;
    ASSERT_NO_FATAL_FAILURE(startFirst(first));
    SignalByName(name_);
    // Waiting for the map failure ensures that the callback has run and finished before release.
    ASSERT_TRUE(test_support::WaitForLogMessage("Failed to open file mapping view", test_support::kHangGuardMs));
    first.release();
    EXPECT_TRUE(inbox_.all().empty());
    EXPECT_EQ(first.readMessage(), "");
    // The sequence runs as follows: create reports the mapping failure, the signal reaches the
    // callback path, and mapping fails there. Release then has no buffer to close and finds the
    // mutex not acquired. A read after the release finds neither the mutex nor the mapping.
    EXPECT_EQ(RecordLines(*records_),
              Joined({
                  {
                      "4 launcher_common::SharedMem::create: Failed to create file mapping:6",
                      "4 launcher_common::AppSingleton::create: Failed to create singleton shared memory",
                      "2 launcher_common::AppSingleton::Implemntation::SingletonEventCallback: Singleton message received",
                      "4 launcher_common::SharedMem::map: Invalid file mapping handle",
                      "4 launcher_common::AppSingleton::readMessage: Failed to open file mapping view",
                  },
                  {"3 launcher_common::SharedMem::close: Invalid file mapping handle",
                   "2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired"},
                  // readMessage after the release
                  {"4 launcher_common::WinUtils::WinMutex::acquire: Invalid mutex handle",
                   "4 launcher_common::SharedMem::map: Invalid file mapping handle",
                   "4 launcher_common::AppSingleton::readMessage: Failed to open file mapping view",
                   "3 launcher_common::WinUtils::WinMutex::release: Invalid mutex handle"},
              }));
}

TEST_F(AppSingletonTest, SignalBeforeACallbackIsInstalledIsConsumedUnread)
{
    AppSingleton first;
    ASSERT_TRUE(first.create(name_));
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));
    // The callback slot is still empty when this signal arrives.
    ASSERT_TRUE(later.notify("early"));
    // Waiting for the received line shows that the early signal was taken before the callback was
    // installed, so it is consumed without being delivered.
    ASSERT_TRUE(test_support::WaitForLogMessage("Singleton message received", test_support::kHangGuardMs));
    first.setMessageCallback(inbox_.callback());
    ASSERT_TRUE(later.notify("second"));
    // Only the second message arrives, so the early one was not held back for later delivery.
    EXPECT_EQ(inbox_.waitFor(1), std::vector<std::string>{"second"});
    first.release();
    EXPECT_EQ(inbox_.all(), std::vector<std::string>{"second"});
}

TEST_F(AppSingletonTest, ReleaseFromInsideTheCallbackDoesNotWaitForItself)
{
    Inbox inbox;
    // The guard is held on the heap, so that reset can destroy it at a chosen moment while its
    // callback is still running.
    auto first = std::make_unique<AppSingleton>();
    ASSERT_TRUE(first->create(name_));
    AppSingleton* guard = first.get();
    first->setMessageCallback([&inbox, guard](const std::string& message) {
        // Releasing ends the wait from the callback's own thread, so a release that waited for
        // every callback to return would wait for itself.
        guard->release();
        Sleep(50); // the owner destroys the guard meanwhile: that must wait for this callback
        inbox.add(message);
    });
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));
    ASSERT_TRUE(later.notify("bye"));
    // Once the received line appears, the callback is running, and reset below overlaps its sleep.
    ASSERT_TRUE(test_support::WaitForLogMessage("Singleton message received", test_support::kHangGuardMs));
    // If destruction did not wait for the callback, inbox.add would run after the guard was gone
    // and the expectation below would fail.
    first.reset();
    EXPECT_EQ(inbox.all(), std::vector<std::string>{"bye"}) << "destroyed before its callback ended";
}

TEST_F(AppSingletonTest, ReleaseWaitsForACallbackThatEndedTheWaitItself)
{
    AppSingleton first;
    ASSERT_TRUE(first.create(name_));
    // A manual-reset event tells the test thread that the callback's own release has returned.
    const UniqueHandle releasedInside(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> returned{false};
    first.setMessageCallback([&](const std::string&) {
        first.release();
        SetEvent(releasedInside.get());
        Sleep(100); // the owner releases meanwhile: that must wait for this callback
        returned = true;
    });
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));
    ASSERT_TRUE(later.notify("bye"));
    // From here the wait has already been ended by the callback, so the owner's release finds no
    // wait left to end and must still wait for the running callback.
    ASSERT_EQ(WaitForSingleObject(releasedInside.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);
    first.release();
    // Checked right after the owner's release; returned becomes true only after the callback's
    // sleep.
    EXPECT_TRUE(returned) << "release returned while a callback of the guard still ran";
}

// The thread-pool calls of a guard, passed on to the real ones, with what the guard held at each.
// The calls may come from a callback's thread.
class RecordedWaitCalls {
public:
    // The constructor fills calls_ with wrappers around the real thread-pool functions; a guard
    // built with calls() goes through them.
    RecordedWaitCalls()
    {
        calls_.registerWait = [this](PHANDLE wait, HANDLE object, WAITORTIMERCALLBACK callback, PVOID context,
                                     ULONG timeout, ULONG flags) {
            // The real registration happens first, so *wait holds the new wait handle when it is
            // recorded.
            const BOOL registered = RegisterWaitForSingleObject(wait, object, callback, context, timeout, flags);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++registered_;
                // Keyed by the wait handle. The duplicate keeps the event alive on its own, so a
                // later SameObject check can tell whether the guard's handle value still names
                // that event or has been closed and reused.
                watched_[*wait] = Watched{object, Duplicate(object)};
                lastCallback_ = callback;
                lastContext_ = context;
            }
            // This runs outside the lock because the step may stall while a callback calls
            // watchedStillOpen, which takes the same lock.
            if (afterRegistering_) {
                afterRegistering_(object);
            }
            return registered;
        };
        calls_.unregisterWait = [this](HANDLE wait, HANDLE completionEvent) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // Extracting removes the registration, so each ended wait is reported once; a wait
                // that was never recorded is reported as not open.
                const auto watched = watched_.extract(wait);
                watchedStillOpen_.push_back(!watched.empty() && test_support::SameObject(watched.mapped().handle,
                                                                                         watched.mapped().identity.get()));
            }
            // A replacement step, when set, answers in place of UnregisterWaitEx; the recording
            // above happens either way.
            return endThrough_ ? endThrough_(wait, completionEvent) : UnregisterWaitEx(wait, completionEvent);
        };
    }

    launcher_common::SingletonWaitCalls& calls() { return calls_; }
    // Runs after each registration, before the guard gets its answer, with the watched event.
    void afterRegistering(std::function<void(HANDLE event)> step) { afterRegistering_ = std::move(step); }
    // Answers the guard's unregistrations in place of the real call.
    void endThrough(std::function<BOOL(HANDLE wait, HANDLE completionEvent)> step) { endThrough_ = std::move(step); }
    // Invokes the callback of the last registration with its context, as the thread pool does.
    void deliver()
    {
        // The callback and context are copied under the lock, and the call is made outside it so
        // that the callback may call back into this recorder.
        WAITORTIMERCALLBACK callback = nullptr;
        PVOID context = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            callback = lastCallback_;
            context = lastContext_;
        }
        // FALSE marks the call as a signalled event rather than a timeout, as the thread pool
        // passes it.
        callback(context, FALSE);
    }
    int registered()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return registered_;
    }
    // For each ended registration, whether the event it watched was still open when it ended.
    std::vector<bool> watchedStillOpen()
    {
        // The entries are in the order in which the waits were ended.
        const std::lock_guard<std::mutex> lock(mutex_);
        return watchedStillOpen_;
    }

private:
    // The guard's handle to the watched event, and a handle of the test's own to the same event:
    // the guard's still leads there only while the guard keeps it open.
    struct Watched {
        HANDLE handle = nullptr;
        // The test's own duplicate, closed when the entry is removed.
        UniqueHandle identity;
    };

    // Duplicates with the same access in this process; the guard's handle is left unchanged.
    static UniqueHandle Duplicate(HANDLE object)
    {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), object, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return UniqueHandle(copy);
    }

    launcher_common::SingletonWaitCalls calls_;
    std::function<void(HANDLE)> afterRegistering_;
    std::function<BOOL(HANDLE, HANDLE)> endThrough_;
    WAITORTIMERCALLBACK lastCallback_ = nullptr;
    PVOID lastContext_ = nullptr;
    std::mutex mutex_;
    // Holds only registrations that have not yet been ended.
    std::map<HANDLE, Watched> watched_;
    int registered_ = 0;
    std::vector<bool> watchedStillOpen_;
};

// Ends a registration for real and returns once every callback of it has returned. Not from
// inside one of its callbacks.
void EndWaitAndItsCallbacks(HANDLE wait)
{
    // A manual-reset event stays set once UnregisterWaitEx signals it, so the wait below cannot
    // miss it.
    const UniqueHandle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(ended.valid());
    // UnregisterWaitEx given a completion event may report ERROR_IO_PENDING while callbacks still
    // run; that counts as success here because the wait below covers it.
    ASSERT_TRUE(UnregisterWaitEx(wait, ended.get()) || GetLastError() == ERROR_IO_PENDING);
    ASSERT_EQ(WaitForSingleObject(ended.get(), INFINITE), WAIT_OBJECT_0);
}

TEST_F(AppSingletonTest, CreatingAgainEndsTheOldWaitBeforeReplacingItsEvent)
{
    RecordedWaitCalls recorded;
    const std::string other = test_support::UniqueObjectName("guard");
    {
        AppSingleton first(recorded.calls());
        ASSERT_NO_FATAL_FAILURE(startFirst(first));
        // A second create on the same guard under another name must end the old wait while its
        // event is still open, and then register one for the new event.
        ASSERT_TRUE(first.create(other));
        AppSingleton later;
        ASSERT_TRUE(later.open(other));
        ASSERT_TRUE(later.notify("to the new event"));
        EXPECT_EQ(inbox_.waitFor(1), std::vector<std::string>{"to the new event"});
        first.release();
    }
    // There are two registrations, one per create; both were ended with their events open, the
    // second by the release.
    EXPECT_EQ(recorded.registered(), 2);
    EXPECT_EQ(recorded.watchedStillOpen(), (std::vector<bool>{true, true}));
    EXPECT_EQ(inbox_.all(), std::vector<std::string>{"to the new event"});
}

TEST_F(AppSingletonTest, ReleaseInACallbackWhileCreateStoresTheWaitEndsIt)
{
    // How long registering stalls at the most. The callback's release waits until the wait is
    // stored, so the stall runs to this bound; a release that did not wait would return long
    // before it.
    constexpr DWORD kStallMs = 1000;
    // The step sets the newly watched event at once, so the callback fires before create has
    // stored the wait, and then the step stalls until the callback's release has returned.
    RecordedWaitCalls recorded;
    const UniqueHandle releaseReturned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(releaseReturned.valid());
    recorded.afterRegistering([&](HANDLE event) {
        SetEvent(event);
        WaitForSingleObject(releaseReturned.get(), kStallMs);
    });
    // The callback is installed before create, because a callback installed afterwards would miss
    // the signal set during registration.
    auto first = std::make_unique<AppSingleton>(recorded.calls());
    AppSingleton* guard = first.get();
    std::vector<bool> endedWhenReleaseReturned;
    // Installed before create, so that the first signal is delivered.
    first->setMessageCallback([&](const std::string&) {
        // This release runs while create is still inside registration, so it must wait until the
        // wait is stored before it can end it.
        guard->release();
        // Taken before releaseReturned is set, so it shows what had been ended when the release
        // returned.
        endedWhenReleaseReturned = recorded.watchedStillOpen();
        SetEvent(releaseReturned.get());
    });
    ASSERT_TRUE(first->create(name_));
    ASSERT_EQ(WaitForSingleObject(releaseReturned.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);
    first.reset();
    // A single true means that the one registration had been ended, with its event open, by the
    // time the callback's release returned.
    EXPECT_EQ(endedWhenReleaseReturned, std::vector<bool>{true}) << "the release left the wait registered";
    EXPECT_EQ(recorded.registered(), 1);
    EXPECT_EQ(recorded.watchedStillOpen(), std::vector<bool>{true});
    // Destruction must also remove the event, the mutex and the buffer under the name.
    EXPECT_FALSE(ObjectsExist(name_));
}

TEST_F(AppSingletonTest, OpeningAfterCreatingEndsTheWaitBeforeReplacingItsEvent)
{
    // The other instance's event and buffer, without a wait of their own: a wait left on a handle
    // value that now names the other instance's mutex would own that mutex for ever, and a
    // callback reading the buffer under it would never return.
    const std::string other = test_support::UniqueObjectName("guard");
    // The event is auto-reset, so the wait below consumes the signal from notify.
    const UniqueHandle otherEvent(CreateEventW(nullptr, FALSE, FALSE, Utf8ToWide(other + "-evt").c_str()));
    ASSERT_TRUE(otherEvent.valid());
    SharedMem otherBuffer;
    ASSERT_TRUE(otherBuffer.create(other + "-mem", AppSingleton::kBufferSize));

    RecordedWaitCalls recorded;
    AppSingleton first(recorded.calls());
    ASSERT_TRUE(first.create(name_));
    // Opening another name on a guard that created one turns it into a later instance, so the wait
    // on its own event has to end before that event's handle is replaced.
    ASSERT_TRUE(first.open(other));
    EXPECT_EQ(recorded.watchedStillOpen(), std::vector<bool>{true}) << "the wait outlived the event it watched";

    // Now a later instance of the other name.
    const std::string message = "to the other instance";
    // The first instance now notifies as a later instance of the other name.
    EXPECT_TRUE(first.notify(message));
    EXPECT_EQ(WaitForSingleObject(otherEvent.get(), test_support::kHangGuardMs), WAIT_OBJECT_0);
    const SharedMem::MappedView view = otherBuffer.map(0, 0);
    std::string written(message.size(), '\0');
    // The message starts after the 32-bit length field at offset 0.
    ASSERT_TRUE(view.read(written.data(), written.size(), sizeof(std::uint32_t)));
    EXPECT_EQ(written, message);
    first.release();
    // Opening registers no wait, so the count stays at the one from create.
    EXPECT_EQ(recorded.registered(), 1);
    EXPECT_EQ(recorded.watchedStillOpen(), std::vector<bool>{true});
}

TEST_F(AppSingletonTest, WithoutACompletionEventNoWaitIsRegistered)
{
    // Without the event that tells when an ended registration's callbacks have returned, a guard
    // released from inside a callback could be freed under that callback: it takes no messages.
    RecordedWaitCalls recorded;
    // The factory fails as a failing CreateEvent would: a null handle with an error code set.
    recorded.calls().createCompletionEvent = [] {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HANDLE{nullptr};
    };
    auto first = std::make_unique<AppSingleton>(recorded.calls());
    AppSingleton* guard = first.get();
    // Create still succeeds and makes all three objects; only the wait is left out.
    EXPECT_TRUE(first->create(name_));
    first->setMessageCallback([this, guard](const std::string& message) {
        guard->release();
        inbox_.add(message);
    });
    EXPECT_TRUE(AllObjectsExist(name_));
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));
    ASSERT_TRUE(later.notify("unheard"));
    // Destroying the guard after the notify shows that nothing delivered the message.
    first.reset();
    EXPECT_EQ(recorded.registered(), 0);
    EXPECT_TRUE(inbox_.all().empty());
    EXPECT_THAT(RecordLines(*records_),
                Contains("4 launcher_common::AppSingleton::create: Failed to create waitable callback on singleton event"));
    EXPECT_THAT(RecordLines(*records_), Not(Contains(testing::HasSubstr("Singleton message received"))));
}

TEST_F(AppSingletonTest, ReleaseWaitsForACallbackStillToComeAfterTheWaitEnded)
{
    // Under Wine, ending a wait can return while a signal its wait thread caught just before is
    // still to be delivered; only the registration's completion event waits for that callback too.
    // Here that happens on every end, the callback coming a while after the call returned.
    constexpr DWORD kLateMs = 200;
    RecordedWaitCalls recorded;
    std::thread late;
    std::atomic<bool> lateReturned{false};
    // The replacement ends the wait for real together with its callbacks. It then replays the last
    // callback on a thread of its own after kLateMs. With INVALID_HANDLE_VALUE it returns TRUE at
    // once. With a completion event it reports ERROR_IO_PENDING and sets the event only after the
    // replay returns. So only a guard that waits on its completion event waits for the late
    // callback.
    recorded.endThrough([&](HANDLE wait, HANDLE completionEvent) {
        EndWaitAndItsCallbacks(wait);
        late = std::thread([&, completionEvent] {
            Sleep(kLateMs);
            recorded.deliver();
            lateReturned = true;
            if (completionEvent != INVALID_HANDLE_VALUE) {
                SetEvent(completionEvent);
            }
        });
        if (completionEvent == INVALID_HANDLE_VALUE) {
            return TRUE; // as if every callback had returned
        }
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    });
    auto first = std::make_unique<AppSingleton>(recorded.calls());
    ASSERT_NO_FATAL_FAILURE(startFirst(*first));
    AppSingleton later;
    ASSERT_TRUE(later.open(name_));
    ASSERT_TRUE(later.notify("caught before the end"));
    // This is the real delivery through the thread pool, which arrives before release starts.
    ASSERT_EQ(inbox_.waitFor(1).size(), 1U);

    first->release();
    // Read at once: the flag is already true only if release waited for the replayed callback.
    const bool returnedBeforeRelease = lateReturned;
    if (late.joinable()) {
        // Joining before reset keeps the guard alive for a replay that release did not wait for,
        // so the check fails instead of crashing.
        late.join(); // a guard that did not wait is still whole until here
    }
    first.reset();
    EXPECT_TRUE(returnedBeforeRelease) << "release returned before a callback still to come";
    // There are two copies: the real delivery, and the replay, which reads the same buffer through
    // the same context.
    EXPECT_EQ(inbox_.all(), std::vector<std::string>(2, "caught before the end"));
}

TEST_F(AppSingletonTest, AWaitTheSystemRefusesToEndIsReportedAndReleaseReturns)
{
    RecordedWaitCalls recorded;
    std::atomic<HANDLE> completion{nullptr};
    // The replacement really ends the wait and its callbacks, then reports failure with error 6
    // and never sets the completion event.
    recorded.endThrough([&](HANDLE wait, HANDLE completionEvent) {
        completion = completionEvent;
        EndWaitAndItsCallbacks(wait); // so that nothing outlives the guard, whatever it does
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
    AppSingleton first(recorded.calls());
    ASSERT_TRUE(first.create(name_));

    // Released on a thread of its own, so that a release waiting for an event nobody sets fails
    // the test instead of hanging it.
    const UniqueHandle released(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // A manual-reset event that the releasing thread sets once release returns.
    ASSERT_TRUE(released.valid());
    std::thread releasing([&] {
        first.release();
        SetEvent(released.get());
    });
    // On timeout the stored completion event is set by hand, so the stuck release can return and
    // the join does not hang.
    if (WaitForSingleObject(released.get(), test_support::kHangGuardMs) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "release waited for a wait the system did not end";
        SetEvent(completion.load());
    }
    releasing.join();
    EXPECT_THAT(RecordLines(*records_),
                Contains("4 launcher_common::AppSingleton::Implemntation::endWait: Failed to end the wait on singleton event:6"));
    // Even when ending the wait fails, release closes every object of the name.
    EXPECT_FALSE(ObjectsExist(name_));
}

TEST_F(AppSingletonTest, ReleaseAndDestructionWhileSignalsAreInFlight)
{
    // Thousands of records would only slow the rounds down.
    LogSettings::setLevel(LogLevel::Critical);
    // Each round takes a fresh name, so the objects of earlier rounds cannot be confused with this
    // round's.
    constexpr int kRounds = 400;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = test_support::UniqueObjectName("stress");
        std::atomic<int> delivered{0};
        auto first = std::make_unique<AppSingleton>();
        ASSERT_TRUE(first->create(name));
        AppSingleton* guard = first.get();
        // Rounds cycle through every combination over six: round 0 releases only from the owner, 1
        // releases in neither place, 2 in both, 3 in neither, 4 only from the owner, and 5 only
        // inside the callback.
        const bool releaseInside = round % 3 == 2;
        first->setMessageCallback([&delivered, guard, releaseInside](const std::string&) {
            ++delivered;
            if (releaseInside) {
                guard->release();
            }
        });
        // Another instance keeps writing and signalling through handles of its own while the
        // first one goes away.
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            AppSingleton later;
            if (later.open(name)) {
                // The results of notify are not checked, because it keeps running across the first
                // instance's release and destruction.
                while (!stop) {
                    later.notify("message " + std::to_string(round));
                }
            }
        });
        // Spins until the first delivery or the hang guard, so that release and destruction happen
        // while signals are already flowing.
        const ULONGLONG end = GetTickCount64() + test_support::kHangGuardMs;
        while (delivered == 0 && GetTickCount64() < end) {
            Sleep(0);
        }
        EXPECT_GT(delivered, 0) << "round " << round;
        if (round % 2 == 0) {
            first->release();
        }
        // The sender is stopped only after destruction, so the guard goes away under continuing
        // signals.
        first.reset();
        stop = true;
        sender.join();
    }
}

TEST_F(AppSingletonTest, DestroyingANeverCreatedGuardWarnsPerObject)
{
    {
        AppSingleton guard;
        // The explicit release and then the destructor each release nothing, which gives the log
        // lines twice.
        guard.release();
    }
    EXPECT_EQ(RecordLines(*records_), Joined({kReleaseOfNothing, kReleaseOfNothing}));
}

// The guard as the application skeleton holds it, with a published configuration.
class SingletonCheckTest : public testing::Test {
protected:
    // Recording starts only after the configuration is published, so the compared lines begin with
    // the skeleton's own.
    void SetUp() override
    {
        test_support::FailLoudlyOnCrash();
        test_support::PublishConfig(dir_.path(), test_support::ValidConfigJson());
        records_ = test_support::RecordLogs();
    }

    // Runs a later instance in a process of its own with the key and the further arguments, and
    // gives its answers: "first" or "later", its command line, then its log lines.
    std::vector<std::string> runInstance(const std::string& key, const std::wstring& arguments)
    {
        // The command line is the quoted config directory, then the quoted key, then the arguments
        // as given.
        const std::vector<std::wstring> answers =
            test_support::AskProgram(test_support::HostPath(LAUNCHER_SINGLETON_PATH),
                                     L"\"" + dir_.path().wstring() + L"\" \"" + Utf8ToWide(key) + L"\" " + arguments);
        std::vector<std::string> lines;
        for (const std::wstring& answer : answers) {
            lines.push_back(WideToUtf8(answer));
        }
        return lines;
    }

    test_support::TempDir dir_;
    std::string key_ = test_support::UniqueObjectName("key");
    std::shared_ptr<std::vector<LogRecord>> records_;
};

TEST_F(SingletonCheckTest, InstanceNameFollowsTheConfiguration)
{
    struct Case {
        const char* clientEnv;
        bool standalone;
        const char* suffix;
    };
    // SubChannel 2 ends the common part of the name; beta adds "-beta" at the end, and standalone
    // inserts PrimaryGame and LauncherId ahead of it, as in "-cn-1-2-g-7-beta".
    const Case cases[] = {
        {"production", false, "-cn-1-2"},
        {"beta", false, "-cn-1-2-beta"},
        {"production", true, "-cn-1-2-g-7"},
        {"beta", true, "-cn-1-2-g-7-beta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        nlohmann::json config = test_support::ValidConfigJson();
        config["App"]["SubChannel"] = "2";
        config["App"]["ClientEnv"] = c.clientEnv;
        config["App"]["Standalone"] = c.standalone;
        config["App"]["PrimaryGame"] = "g";
        config["App"]["LauncherId"] = "7";
        test_support::PublishConfig(dir_.path(), config);
        const std::string key = test_support::UniqueObjectName("k");
        const std::string name = key + c.suffix;
        // A fresh recording for each case, so the expectation holds only this case's lines.
        records_ = test_support::RecordLogs();

        RecordingApplication application;
        EXPECT_TRUE(application.checkOrSetupSingleton(key));
        EXPECT_TRUE(AllObjectsExist(name));
        // Opening the event fails with error 2 because no instance exists yet, and that failure is
        // what makes this instance the first.
        EXPECT_EQ(RecordLines(*records_), (std::vector<std::string>{
                                              "2 launcher_common::ApplicationBase::checkOrSetupSingleton: Check app singleton:" + name,
                                              "4 launcher_common::WinUtils::WinEvent::open: Failed to open event:2",
                                              "2 launcher_common::ApplicationBase::checkOrSetupSingleton: Create app singleton:" + name,
                                          }));
        // uninit releases the guard, so none of the three objects may remain.
        application.uninit();
        EXPECT_FALSE(ObjectsExist(name));
    }
}

TEST_F(SingletonCheckTest, EmptyKeyCreatesNothing)
{
    // The name is composed only so the test can check that nothing exists under it.
    const std::string emptyKeyName = AppConfigManager::composeName("");
    {
        RecordingApplication application;
        // An empty key succeeds without logging or creating anything.
        EXPECT_TRUE(application.checkOrSetupSingleton(""));
        // The streamed message is evaluated only when the expectation fails, that is when at least
        // one record exists, so front is safe there.
        EXPECT_TRUE(records_->empty()) << RecordLines(*records_).front();
        EXPECT_FALSE(ObjectsExist(emptyKeyName));
        application.uninit();
    }
    const std::vector<std::string> release = Joined({
        {"2 launcher_common::ApplicationBase::uninit: Begin to release app singleton"},
        kReleaseOfNothing,
        {"2 launcher_common::ApplicationBase::uninit: After app singleton released"},
    });
    // uninit logs one release between its two lines; the destructor then releases nothing a second
    // time.
    EXPECT_EQ(RecordLines(*records_), Joined({release, kReleaseOfNothing}));

    // The same in a process of its own.
    const std::vector<std::string> answers = runInstance("", L"--url=zev://x");
    ASSERT_GE(answers.size(), 2U);
    EXPECT_EQ(answers[0], "first");
    // The second answer, the child's command line, is skipped; the remaining lines must match the
    // in-process release.
    EXPECT_EQ(std::vector<std::string>(answers.begin() + 2, answers.end()), Joined({release, kReleaseOfNothing}));
    EXPECT_FALSE(ObjectsExist(emptyKeyName));
}

TEST_F(SingletonCheckTest, FirstInstanceReceivesTheLaterInstancesWholeCommandLine)
{
    RecordingApplication first;
    ASSERT_TRUE(first.checkOrSetupSingleton(key_));
    const std::string name = AppConfigManager::composeName(key_);

    // The arguments hold a query string, a quoted pair of words and two non-ASCII characters, to
    // check that the whole command line arrives unchanged.
    const std::vector<std::string> answers = runInstance(key_, L"--url=zev://open?a=1&b=2 \"two words\" \u00FC\u65E5");
    ASSERT_GE(answers.size(), 2U);
    EXPECT_EQ(answers[0], "later");
    const std::string& commandLine = answers[1];
    // The same two characters appear here as UTF-8.
    EXPECT_THAT(commandLine, testing::EndsWith("--url=zev://open?a=1&b=2 \"two words\" \xC3\xBC\xE6\x97\xA5"));
    // The first instance receives exactly the command line the child reports.
    EXPECT_EQ(first.inbox.waitFor(1), std::vector<std::string>{commandLine});
    EXPECT_EQ(WithoutAddresses({answers.begin() + 2, answers.end()}),
              Joined({
                  {
                      "2 launcher_common::ApplicationBase::checkOrSetupSingleton: Check app singleton:" + name,
                      "2 launcher_common::ApplicationBase::checkOrSetupSingleton: App singleton exists, pass command line:" +
                          commandLine,
                      "2 launcher_common::AppSingleton::writeMessage: Acquire mutex for singleton message buffer",
                      "2 launcher_common::SharedMem::MappedView::MappedView: File mapping view created, buf:0x@, length:4004",
                      "2 launcher_common::AppSingleton::writeMessage: Write message length to singleton message buffer",
                      "2 launcher_common::AppSingleton::writeMessage: Write message to singleton message buffer",
                      "2 launcher_common::AppSingleton::writeMessage: Singleton message write done",
                      "2 launcher_common::AppSingleton::notify: Singleton message notified",
                      "2 launcher_common::ApplicationBase::uninit: Begin to release app singleton",
                      "2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired",
                      "2 launcher_common::ApplicationBase::uninit: After app singleton released",
                  },
                  kReleaseOfNothing,
              }));
    first.uninit();
    // After uninit nothing further arrives.
    EXPECT_EQ(first.inbox.all(), std::vector<std::string>{commandLine});
}

TEST_F(SingletonCheckTest, OverLongCommandLineIsRefusedAndNotSignalled)
{
    RecordingApplication first;
    ASSERT_TRUE(first.checkOrSetupSingleton(key_));

    // kMessageLimit characters alone reach the limit, so with the path and the key before them the
    // command line is longer than the limit.
    const std::vector<std::string> refused = runInstance(key_, std::wstring(AppSingleton::kMessageLimit, L'x'));
    ASSERT_GE(refused.size(), 2U);
    EXPECT_EQ(refused[0], "later");
    EXPECT_GT(refused[1].size(), AppSingleton::kMessageLimit);
    EXPECT_THAT(refused, Contains("4 launcher_common::AppSingleton::writeMessage: Singleton message length exceeded the limit"));
    EXPECT_THAT(refused, Contains("4 launcher_common::AppSingleton::notify: Failed to write app singleton message"));
    EXPECT_THAT(refused, Not(Contains("2 launcher_common::AppSingleton::notify: Singleton message notified")));

    // Not signalled: the first message to arrive is the next instance's.
    const std::vector<std::string> next = runInstance(key_, L"next");
    ASSERT_GE(next.size(), 2U);
    EXPECT_EQ(first.inbox.waitFor(1), std::vector<std::string>{next[1]});
    first.uninit();
    EXPECT_EQ(first.inbox.all(), std::vector<std::string>{next[1]});
}

TEST_F(SingletonCheckTest, MutexHeldByAnotherProcessFailsTheTryLock)
{
    RecordingApplication first;
    ASSERT_TRUE(first.checkOrSetupSingleton(key_));
    const std::string name = AppConfigManager::composeName(key_);
    launcher_common::WinUtils::WinMutex held;
    ASSERT_TRUE(held.create(name));
    // The mutex is held by this process, so the child's write fails instead of waiting for it.
    ASSERT_TRUE(held.acquire(false));

    const std::vector<std::string> answers = runInstance(key_, L"blocked");
    ASSERT_GE(answers.size(), 2U);
    EXPECT_EQ(answers[0], "later");
    EXPECT_EQ(std::vector<std::string>(answers.begin() + 2, answers.end()),
              Joined({
                  {
                      "2 launcher_common::ApplicationBase::checkOrSetupSingleton: Check app singleton:" + name,
                      "2 launcher_common::ApplicationBase::checkOrSetupSingleton: App singleton exists, pass command line:" +
                          answers[1],
                      "2 launcher_common::AppSingleton::writeMessage: Acquire mutex for singleton message buffer",
                      "4 launcher_common::AppSingleton::writeMessage: Failed to acquire the mutex",
                      "2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired",
                      "4 launcher_common::AppSingleton::notify: Failed to write app singleton message",
                      "2 launcher_common::ApplicationBase::uninit: Begin to release app singleton",
                      "2 launcher_common::WinUtils::WinMutex::release: Mutex was not acquired",
                      "2 launcher_common::ApplicationBase::uninit: After app singleton released",
                  },
                  kReleaseOfNothing,
              }));
    // The mutex is released before uninit, so the first instance's release is not blocked by the
    // test's own hold.
    held.release();
    first.uninit();
    // The blocked child never signalled, so nothing arrived.
    EXPECT_TRUE(first.inbox.all().empty());
}

} // namespace
