#include "LauncherCommon/Common/AppSingleton.h"

#include <windows.h>

#include <mutex>
#include <utility>
#include <vector>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/SharedMem.h"
#include "LauncherCommon/Common/SingletonWaitCalls.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/WinUtils.h"

namespace launcher_common {

class AppSingleton::Implemntation {
public:
    explicit Implemntation(const SingletonWaitCalls& calls) : calls(calls) {}

    // Starts waiting for signals of the event; false when the wait cannot be registered.
    bool startWait(AppSingleton& owner);
    // Ends the wait registration and, outside a callback of this guard, waits for every callback
    // that still runs or is still to run, also those of a registration a callback ended. From
    // inside a callback it cannot wait for itself: the registration's completion event is kept
    // for the next call on another thread.
    void endWait();
    void waitForEndedWaits();

    // Runs on a thread-pool thread once per signal of the event; context is the AppSingleton.
    static void CALLBACK SingletonEventCallback(PVOID context, BOOLEAN timerOrWaitFired);

    const SingletonWaitCalls calls;
    WinUtils::WinEvent event;
    WinUtils::WinMutex mutex;
    SharedMem sharedMem;
    // The wait registration with its completion event, and the completion events of ended
    // registrations, all under waitLock: a message handler may release the guard on its thread
    // while the owner releases or destroys it on another. The completion event is made before the
    // wait is registered, so that no road out of a registration lacks one.
    HANDLE waitHandle = nullptr;
    UniqueHandle waitDone;
    std::vector<UniqueHandle> endedWaits;
    std::mutex waitLock;
    // Installing the message callback and invoking it exclude each other; callbacks run one at a
    // time under it.
    std::mutex callbackLock;
    // The mutex and buffer wrappers are used by one thread of this process at a time.
    std::mutex bufferLock;

    // The guard whose message callback this thread is delivering, if any.
    static thread_local const Implemntation* delivering;
};

thread_local const AppSingleton::Implemntation* AppSingleton::Implemntation::delivering = nullptr;

bool AppSingleton::Implemntation::startWait(AppSingleton& owner)
{
    if (event.handle() == nullptr) {
        return false;
    }
    UniqueHandle done(calls.createCompletionEvent());
    if (!done.valid()) {
        return false;
    }
    // Registered and stored under one lock: a callback that releases the guard at once finds the
    // wait to end instead of closing the event under it. Registering does not wait for callbacks,
    // so that release only waits until the wait is stored.
    const std::lock_guard<std::mutex> lock(waitLock);
    HANDLE wait = nullptr;
    // INFINITE and WT_EXECUTEDEFAULT: the wait re-arms after every signal of the auto-reset event.
    if (!calls.registerWait(&wait, event.handle(), SingletonEventCallback, &owner, INFINITE, WT_EXECUTEDEFAULT) ||
        wait == nullptr) {
        return false;
    }
    waitHandle = wait;
    waitDone = std::move(done);
    return true;
}

void AppSingleton::Implemntation::endWait()
{
    HANDLE wait = nullptr;
    HANDLE done = nullptr;
    {
        const std::lock_guard<std::mutex> lock(waitLock);
        wait = std::exchange(waitHandle, nullptr);
        if (wait != nullptr) {
            // Listed before the registration ends, so that a release on another thread that finds
            // no registration any more still finds what to wait for.
            done = waitDone.get();
            endedWaits.push_back(std::move(waitDone));
        }
    }
    // Always with the completion event, never letting the call wait itself (INVALID_HANDLE_VALUE):
    // under Wine that call can return while a signal the wait thread caught just before is still
    // to be delivered, and that callback would find the guard freed. The event is set only once
    // the registration is gone, after every callback of it. ERROR_IO_PENDING says callbacks were
    // still to return when the call did.
    if (wait != nullptr && !calls.unregisterWait(wait, done)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            // Nothing will set the event: waiting for it would hang every later release.
            LOG_ERROR << "Failed to end the wait on singleton event:" << error;
            SetEvent(done);
        }
    }
    waitForEndedWaits();
}

void AppSingleton::Implemntation::waitForEndedWaits()
{
    if (delivering == this) {
        return;
    }
    std::vector<HANDLE> pending;
    {
        const std::lock_guard<std::mutex> lock(waitLock);
        for (const UniqueHandle& done : endedWaits) {
            pending.push_back(done.get());
        }
    }
    // The events stay open until the guard is destroyed: another thread may be waiting on them.
    for (HANDLE done : pending) {
        WaitForSingleObject(done, INFINITE);
    }
}

void CALLBACK AppSingleton::Implemntation::SingletonEventCallback(PVOID context, BOOLEAN /*timerOrWaitFired*/)
{
    auto* singleton = static_cast<AppSingleton*>(context);
    if (singleton == nullptr) {
        return;
    }
    Implemntation& implementation = *singleton->impl_;
    // The line is written under the lock: once it is out, whether this signal finds a callback is
    // settled, and one installed later waits for the next signal.
    const std::lock_guard<std::mutex> lock(implementation.callbackLock);
    LOG_INFO << "Singleton message received";
    if (!singleton->callback_) {
        return; // the signal is consumed, the buffer left unread
    }
    std::string message;
    if (!singleton->readMessage(message)) {
        return;
    }
    delivering = &implementation;
    singleton->callback_(message);
    delivering = nullptr;
}

AppSingleton::AppSingleton() : AppSingleton(SingletonWaitCalls()) {}

AppSingleton::AppSingleton(const SingletonWaitCalls& calls) : impl_(std::make_unique<Implemntation>(calls)) {}

AppSingleton::~AppSingleton()
{
    impl_->endWait();
}

bool AppSingleton::open(const std::string& name)
{
    // The wait of an earlier create watches the event replaced below.
    impl_->endWait();
    // A first instance fails here with the event wrapper's line and goes on to create.
    if (!impl_->event.open(name)) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(impl_->bufferLock);
    if (!impl_->mutex.create(name)) {
        LOG_ERROR << "Failed to open singleton mutex";
    }
    if (!impl_->sharedMem.create(name + "-mem", kBufferSize)) {
        LOG_ERROR << "Failed to open singleton shared memory";
    }
    return true;
}

bool AppSingleton::create(const std::string& name)
{
    // The wait of an earlier create watches the event replaced below.
    impl_->endWait();
    if (!impl_->event.create(name, false, false)) {
        LOG_ERROR << "Failed to create singleton event";
    }
    {
        const std::lock_guard<std::mutex> lock(impl_->bufferLock);
        if (!impl_->mutex.create(name)) {
            LOG_ERROR << "Failed to create singleton mutex";
        }
        if (!impl_->sharedMem.create(name + "-mem", kBufferSize)) {
            LOG_ERROR << "Failed to create singleton shared memory";
        }
    }
    if (!impl_->startWait(*this)) {
        LOG_ERROR << "Failed to create waitable callback on singleton event";
    }
    return true;
}

bool AppSingleton::notify(const std::string& message)
{
    if (!writeMessage(message)) {
        LOG_ERROR << "Failed to write app singleton message";
        return false;
    }
    LOG_INFO << "Singleton message notified";
    return impl_->event.set();
}

bool AppSingleton::writeMessage(const std::string& message)
{
    LOG_INFO << "Acquire mutex for singleton message buffer";
    const std::lock_guard<std::mutex> lock(impl_->bufferLock);
    // One try only: a later instance must not hang on a first instance that holds the buffer.
    const WinUtils::WinMutexLock mutexLock(impl_->mutex, true);
    if (!impl_->mutex.isAcquired()) {
        LOG_ERROR << "Failed to acquire the mutex";
        return false;
    }
    if (message.size() >= kMessageLimit) {
        LOG_ERROR << "Singleton message length exceeded the limit";
        return false;
    }
    SharedMem::MappedView view = impl_->sharedMem.map(0, 0);
    if (!view.isValid()) {
        LOG_ERROR << "Failed to open file mapping view";
        return false;
    }
    LOG_INFO << "Write message length to singleton message buffer";
    const auto length = static_cast<std::uint32_t>(message.size());
    if (!view.write(&length, sizeof(length), 0)) {
        return false;
    }
    LOG_INFO << "Write message to singleton message buffer";
    if (!view.write(message.data(), message.size(), sizeof(length))) {
        return false;
    }
    LOG_INFO << "Singleton message write done";
    return true;
}

std::string AppSingleton::readMessage()
{
    std::string message;
    readMessage(message);
    return message;
}

bool AppSingleton::readMessage(std::string& message)
{
    const std::lock_guard<std::mutex> lock(impl_->bufferLock);
    // The read goes ahead also when the wait did not yield ownership.
    const WinUtils::WinMutexLock mutexLock(impl_->mutex, false);
    const SharedMem::MappedView view = impl_->sharedMem.map(0, 0);
    std::uint32_t length = 0;
    if (!view.isValid() || !view.read(&length, sizeof(length), 0)) {
        LOG_ERROR << "Failed to open file mapping view";
        return false;
    }
    // Whatever another process wrote there, nothing is read past the buffer.
    if (length >= kMessageLimit) {
        LOG_ERROR << "Singleton message length exceeded the limit";
        return true;
    }
    message.resize(length);
    if (!view.read(message.data(), length, sizeof(length))) {
        message.clear();
        return false;
    }
    return true;
}

void AppSingleton::setMessageCallback(MessageCallback callback)
{
    const std::lock_guard<std::mutex> lock(impl_->callbackLock);
    callback_ = std::move(callback);
}

void AppSingleton::release()
{
    impl_->endWait();
    const std::lock_guard<std::mutex> lock(impl_->bufferLock);
    impl_->sharedMem.close();
    impl_->mutex.release();
    impl_->mutex.close();
    impl_->event.close();
}

} // namespace launcher_common
