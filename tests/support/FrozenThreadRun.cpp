#include "FrozenThreadRun.h"

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "LauncherCommon/Common/StringUtils.h"
#include "TestSupport.h"

namespace test_support {
namespace {

// How often the debugging thread looks up from the event queue to see whether it must end the run.
constexpr DWORD kDebugPollMs = 100;

} // namespace

FrozenThreadRun::FrozenThreadRun(const std::filesystem::path& program, const std::wstring& arguments,
                                 const std::filesystem::path& workingDirectory)
    : started_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), frozenEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    // The debugging thread must be the one that starts the program: debug events go to it alone.
    debugger_ = std::thread(&FrozenThreadRun::debug, this, std::move(commandLine), workingDirectory);
    WaitForSingleObject(started_.get(), INFINITE);
    EXPECT_TRUE(process_.valid()) << "cannot start " << WideToUtf8(program.wstring());
}

FrozenThreadRun::~FrozenThreadRun()
{
    thaw();
    if (process_.valid() && !waitForEnd(kHangGuardMs)) {
        ADD_FAILURE() << "the program did not end; it is ended now";
    }
    stop_ = true;
    debugger_.join();
}

bool FrozenThreadRun::waitForFrozenThread(unsigned long milliseconds) const
{
    return WaitForSingleObject(frozenEvent_.get(), milliseconds) == WAIT_OBJECT_0;
}

bool FrozenThreadRun::waitForEnd(unsigned long milliseconds) const
{
    return WaitForSingleObject(process_.get(), milliseconds) == WAIT_OBJECT_0;
}

void FrozenThreadRun::thaw()
{
    const std::lock_guard lock(freezeLock_);
    thawed_ = true;
    if (frozenThread_.valid()) {
        ResumeThread(frozenThread_.get());
        frozenThread_.reset();
    }
}

long FrozenThreadRun::exitCode() const
{
    if (!waitForEnd(kHangGuardMs)) {
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<long>(code);
}

void FrozenThreadRun::debug(std::wstring commandLine, std::filesystem::path workingDirectory)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                       workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &started)) {
        const launcher_common::UniqueHandle mainThread(started.hThread);
        process_.reset(started.hProcess);
    }
    SetEvent(started_.get());
    if (!process_.valid()) {
        return;
    }
    bool firstBreakpointSeen = false;
    bool ending = false;
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, kDebugPollMs)) {
            if (stop_ && !ending) {
                TerminateProcess(process_.get(), 1);
                ending = true;
            }
            continue;
        }
        const DWORD status = handle(event, firstBreakpointSeen);
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            return;
        }
    }
}

DWORD FrozenThreadRun::handle(const DEBUG_EVENT& event, bool& firstBreakpointSeen)
{
    switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT:
        launcher_common::UniqueHandle(event.u.CreateProcessInfo.hFile).reset();
        return DBG_CONTINUE;
    case LOAD_DLL_DEBUG_EVENT:
        launcher_common::UniqueHandle(event.u.LoadDll.hFile).reset();
        return DBG_CONTINUE;
    case CREATE_THREAD_DEBUG_EVENT: {
        // The thread waits for this event to be answered before it runs: suspended now, it runs
        // nothing of its own until thaw().
        const std::lock_guard lock(freezeLock_);
        if (!thawed_ && !frozenThread_.valid() && WaitForSingleObject(frozenEvent_.get(), 0) != WAIT_OBJECT_0) {
            HANDLE copy = nullptr;
            if (DuplicateHandle(GetCurrentProcess(), event.u.CreateThread.hThread, GetCurrentProcess(), &copy,
                                THREAD_SUSPEND_RESUME, FALSE, 0) &&
                SuspendThread(copy) != static_cast<DWORD>(-1)) {
                frozenThread_.reset(copy);
                SetEvent(frozenEvent_.get());
            } else {
                launcher_common::UniqueHandle(copy).reset();
            }
        }
        return DBG_CONTINUE;
    }
    case EXCEPTION_DEBUG_EVENT:
        // The system's breakpoint at the start is the debugger's own; every other exception is
        // the program's to handle, as without a debugger.
        if (!firstBreakpointSeen && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
            firstBreakpointSeen = true;
            return DBG_CONTINUE;
        }
        return DBG_EXCEPTION_NOT_HANDLED;
    default:
        return DBG_CONTINUE;
    }
}

} // namespace test_support
