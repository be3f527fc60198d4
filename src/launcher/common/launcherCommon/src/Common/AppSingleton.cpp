#include "LauncherCommon/Common/AppSingleton.h"

#include <windows.h>

#include <mutex>
#include <utility>

#include "LauncherCommon/Common/Log.h"
#include "LauncherCommon/Common/SharedMem.h"
#include "LauncherCommon/Common/UniqueHandle.h"
#include "LauncherCommon/Common/WinUtils.h"

namespace launcher_common {

class AppSingleton::Implemntation {
public:
    // Ends the wait registration and waits for every callback that runs or is queued, so that
    // none outlives the objects and the memory it uses. From inside a message callback of this
    // guard it cannot wait for itself: then waitForCallbacks, in the destructor, does the waiting.
    void endWait();
    void waitForCallbacks();
    void startWait(HANDLE wait);

    // Runs on a thread-pool thread once per signal of the event; context is the AppSingleton.
    static void CALLBACK SingletonEventCallback(PVOID context, BOOLEAN timerOrWaitFired);

    WinUtils::WinEvent event;
    WinUtils::WinMutex mutex;
    SharedMem sharedMem;
    // The wait registration, and the event set once the callbacks of a registration ended from
    // inside a callback have returned; both under waitLock, as a message handler may release the
    // guard on its thread while the owner releases or destroys it on another.
    HANDLE waitHandle = nullptr;
    UniqueHandle callbacksDone;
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

void AppSingleton::Implemntation::endWait()
{
    const bool inCallback = delivering == this;
    HANDLE wait = nullptr;
    HANDLE done = INVALID_HANDLE_VALUE; // INVALID_HANDLE_VALUE: wait for the callbacks here
    {
        const std::lock_guard<std::mutex> lock(waitLock);
        wait = std::exchange(waitHandle, nullptr);
        if (wait != nullptr && inCallback) {
            callbacksDone.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            done = callbacksDone.get();
        }
    }
    if (wait != nullptr) {
        UnregisterWaitEx(wait, done);
    }
}

void AppSingleton::Implemntation::waitForCallbacks()
{
    HANDLE done = nullptr;
    {
        const std::lock_guard<std::mutex> lock(waitLock);
        done = callbacksDone.get();
    }
    if (done != nullptr && delivering != this) {
        WaitForSingleObject(done, INFINITE);
    }
}

void AppSingleton::Implemntation::startWait(HANDLE wait)
{
    const std::lock_guard<std::mutex> lock(waitLock);
    waitHandle = wait;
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

AppSingleton::AppSingleton() : impl_(std::make_unique<Implemntation>()) {}

AppSingleton::~AppSingleton()
{
    impl_->endWait();
    impl_->waitForCallbacks();
}

bool AppSingleton::open(const std::string& name)
{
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
    impl_->endWait();
    // INFINITE and WT_EXECUTEDEFAULT: the wait re-arms after every signal of the auto-reset event.
    HANDLE wait = nullptr;
    if (impl_->event.handle() == nullptr ||
        !RegisterWaitForSingleObject(&wait, impl_->event.handle(), Implemntation::SingletonEventCallback, this,
                                     INFINITE, WT_EXECUTEDEFAULT) ||
        wait == nullptr) {
        LOG_ERROR << "Failed to create waitable callback on singleton event";
        return true;
    }
    impl_->startWait(wait);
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
