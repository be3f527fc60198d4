#include "FrozenThreadRun.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "LauncherCommon/Common/StringUtils.h"
#include "TestSupport.h"

namespace test_support {
namespace {

// How often the debugging thread looks up from the event queue to see whether the run is over.
constexpr DWORD kDebugPollMs = 100;

// Exit codes from here up are the codes of exceptions, which a program ends with when it crashes.
constexpr DWORD kFirstExceptionCode = 0xC0000000;

std::string DescribeException(DWORD code)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "exception 0x%08lx", static_cast<unsigned long>(code));
    return text;
}

std::string DescribeCrash(const EXCEPTION_RECORD& record)
{
    char address[32] = {};
    std::snprintf(address, sizeof(address), "%p", record.ExceptionAddress);
    return DescribeException(record.ExceptionCode) + " at " + address;
}

} // namespace

FrozenThreadRun::FrozenThreadRun(const std::filesystem::path& program, const std::wstring& arguments,
                                 const std::filesystem::path& workingDirectory, unsigned long hangGuardMs)
    : deadline_(GetTickCount64() + hangGuardMs), job_(CreateJobObjectW(nullptr, nullptr)),
      started_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), frozenEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    // Should the test process die (a test runner's time-out), the program goes with it instead of
    // living on with a thread held; the programs it starts stay out of the job.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    std::wstring commandLine = L"\"" + program.wstring() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    // The debugging thread must be the one that starts the program: debug events go to it alone.
    debugger_ = std::thread(&FrozenThreadRun::debug, this, std::move(commandLine), workingDirectory);
    WaitForSingleObject(started_.get(), INFINITE);
    EXPECT_TRUE(process_.valid()) << "cannot start " << WideToUtf8(program.wstring());
}

FrozenThreadRun::~FrozenThreadRun()
{
    thaw();
    if (process_.valid() && !waitForEnd(guardLeft())) {
        ADD_FAILURE() << "the program did not end; it is ended now";
        // Ended from here, not by the debugging thread: a program that keeps raising exceptions
        // keeps that thread busy answering them.
        TerminateProcess(process_.get(), 1);
    }
    stop_ = true;
    debugger_.join();
    if (!crash_.empty()) {
        ADD_FAILURE() << "the program crashed: " << crash_;
        return;
    }
    // A crash after the debugger left is told by the exit code alone.
    DWORD code = 0;
    if (process_.valid() && GetExitCodeProcess(process_.get(), &code) && code >= kFirstExceptionCode) {
        ADD_FAILURE() << "the program ended with " << DescribeException(code);
    }
}

unsigned long FrozenThreadRun::guardLeft() const
{
    const ULONGLONG now = GetTickCount64();
    return now < deadline_ ? static_cast<unsigned long>(deadline_ - now) : 0;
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
    if (!waitForEnd(guardLeft())) {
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
        // Still stopped at its first debug event, so nothing of it runs outside the job.
        AssignProcessToJobObject(job_.get(), process_.get());
    }
    SetEvent(started_.get());
    if (!process_.valid()) {
        return;
    }
    bool firstBreakpointSeen = false;
    for (;;) {
        DEBUG_EVENT event{};
        if (WaitForDebugEvent(&event, kDebugPollMs)) {
            const DWORD status = handle(event, firstBreakpointSeen);
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
                return;
            }
            // Once the first thread is held (or was let go before it came), the debugger has done
            // its part and leaves: under Wine an exception of a debugged program comes back from
            // the debugger with registers the unwinder restores frames from changed, and a C++
            // exception then crashes in its clean-up code.
            if (event.dwDebugEventCode == CREATE_THREAD_DEBUG_EVENT) {
                DebugActiveProcessStop(event.dwProcessId);
                return;
            }
        }
        // Looked at after every event, not only when none came: a program can keep the queue full.
        if (stop_ && waitForEnd(0)) {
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
        // The system's breakpoint at the start is the debugger's own. Every other exception is the
        // program's, as without a debugger: answered "handled", a C++ throw would return from the
        // raise into the run-time's give-up path, and the unwinding of one already under way
        // would fall off its clean-up code. The second, last chance comes when the program's
        // handlers refused it: a crash, which ends the program with the exception's code.
        if (!firstBreakpointSeen && event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
            firstBreakpointSeen = true;
            return DBG_CONTINUE;
        }
        if (!event.u.Exception.dwFirstChance) {
            crash_ = DescribeCrash(event.u.Exception.ExceptionRecord);
        }
        return DBG_EXCEPTION_NOT_HANDLED;
    default:
        return DBG_CONTINUE;
    }
}

} // namespace test_support
