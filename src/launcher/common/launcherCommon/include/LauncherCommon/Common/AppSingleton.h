#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace launcher_common {

struct SingletonWaitCalls;

// Lets the first instance of an application own an event, a mutex and a shared buffer named after
// an instance name, and receive text messages from later instances: a later instance writes its
// text into the buffer under the mutex and sets the event; the first instance reads it on a
// thread-pool thread and hands it to the message callback. No operation throws.
class AppSingleton {
public:
    using MessageCallback = std::function<void(const std::string&)>;

    // Messages of this many bytes or more are refused.
    static constexpr std::uint32_t kMessageLimit = 16384;
    // The shared buffer: the message length as 4 bytes, then the message bytes.
    static constexpr std::uint32_t kBufferSize = sizeof(std::uint32_t) + kMessageLimit;

    AppSingleton();
    // A guard that waits for messages through the given thread-pool calls instead of the real ones.
    explicit AppSingleton(const SingletonWaitCalls& calls);
    // Ends the wait for messages and waits for every callback that runs or is still to come, then
    // closes the objects. Never destroy a guard from inside its own message callback.
    ~AppSingleton();
    AppSingleton(const AppSingleton&) = delete;
    AppSingleton& operator=(const AppSingleton&) = delete;

    // A later instance: true when the first instance's event exists; then opens its mutex and
    // buffer too (failures there are logged, not reported). A wait an earlier create started ends
    // first (as release ends it), whatever the answer.
    bool open(const std::string& name);
    // The first instance: ends a wait started before (as release does), creates the three objects
    // and starts waiting for messages. Always true; each object that cannot be made is logged.
    // A callback that releases the guard before create has returned ends the new wait too.
    bool create(const std::string& name);
    // Writes the message and sets the event; false (and the event untouched) when the message
    // could not be written.
    bool notify(const std::string& message);
    // Writes the message into the buffer, trying the mutex once. False when the mutex is taken,
    // the message has kMessageLimit bytes or more, or the buffer cannot be mapped.
    bool writeMessage(const std::string& message);
    // The message in the buffer, waiting for the mutex; empty when the buffer cannot be mapped or
    // its length field is out of range.
    std::string readMessage();
    // Installs the function that receives each message; waits for a message being delivered.
    // A message that arrives while none is installed is consumed unread. The function must not
    // call setMessageCallback itself.
    void setMessageCallback(MessageCallback callback);
    // Ends the wait for messages and waits for every callback that still runs or is still to come,
    // also when a callback ended the wait itself; called from inside a callback it cannot wait for
    // itself, and the next release or the destructor on another thread does that waiting. A wait
    // the system refuses to end is logged and not waited for. Then closes the buffer, the mutex
    // and the event. The callback stays installed.
    // A callback that releases (or destroys) another guard waits for that guard's callbacks: two
    // guards whose callbacks release each other wait for each other for ever.
    void release();

private:
    class Implemntation;

    // False, with one error line, only when the buffer cannot be mapped.
    bool readMessage(std::string& message);

    MessageCallback callback_;
    std::unique_ptr<Implemntation> impl_;
};

} // namespace launcher_common
