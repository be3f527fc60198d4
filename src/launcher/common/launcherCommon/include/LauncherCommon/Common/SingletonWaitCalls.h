#pragma once

#include <windows.h>

#include <functional>

namespace launcher_common {

// The thread-pool calls the single-instance guard makes to wait for messages. The defaults are the
// real ones; a test replaces them to drive answers Windows gives only when it runs out of
// resources, or to see what the guard still holds when it makes a call. Each one leaves its
// failure in the thread's last-error code, as the real call does.
struct SingletonWaitCalls {
    // A manual-reset event, not signalled, that the system sets once the last callback of an ended
    // registration has returned.
    std::function<HANDLE()> createCompletionEvent = [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); };
    std::function<BOOL(PHANDLE wait, HANDLE object, WAITORTIMERCALLBACK callback, PVOID context, ULONG timeout,
                       ULONG flags)>
        registerWait = RegisterWaitForSingleObject;
    // Called with the registration's completion event, and returns at once; FALSE with
    // ERROR_IO_PENDING when callbacks were still to return.
    std::function<BOOL(HANDLE wait, HANDLE completionEvent)> unregisterWait = UnregisterWaitEx;
};

} // namespace launcher_common
