#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

// A program run under the system's debugging interface, only so that the test can hold the first
// thread the program creates besides its main thread: that thread is suspended when it is created,
// before it runs a single instruction of its own, and stays so until thaw(). Everything else runs
// as in an ordinary start: every exception goes to the program's own handlers, the debugger leaves
// once that first thread has come, and the programs it starts are not debugged. The program ends
// with the test process at the latest.
// A run may take hangGuardMs from its start at the most: waits end there, and a program still
// going when the object is destroyed is thawed and, once that time is up, ended, failing the test.
// A program that crashes (an exception it does not handle) before its first thread ends at once
// with the exception's code as its exit code and fails the test with the code and address; one
// that crashes later, or that ends with an exception's code (0xC0000000 and up) as its exit code
// in any other way, fails the test with the code. Under Wine a stack overflow later ends the
// program with exit code 0, which goes unseen here.
class FrozenThreadRun {
public:
    FrozenThreadRun(const std::filesystem::path& program, const std::wstring& arguments,
                    const std::filesystem::path& workingDirectory, unsigned long hangGuardMs = kHangGuardMs);
    ~FrozenThreadRun();
    FrozenThreadRun(const FrozenThreadRun&) = delete;
    FrozenThreadRun& operator=(const FrozenThreadRun&) = delete;

    // Whether the program has created its first thread (now held) within the time given.
    bool waitForFrozenThread(unsigned long milliseconds) const;
    // Whether the program has ended within the time given.
    bool waitForEnd(unsigned long milliseconds) const;
    // Lets the held thread run.
    void thaw();
    // The exit code once the program has ended; fails the test and gives -1 when it has not ended
    // within the hang guard.
    long exitCode() const;

private:
    void debug(std::wstring commandLine, std::filesystem::path workingDirectory);
    DWORD handle(const DEBUG_EVENT& event, bool& firstBreakpointSeen);
    // Milliseconds left of the hang guard.
    unsigned long guardLeft() const;

    ULONGLONG deadline_;
    launcher_common::UniqueHandle job_;
    launcher_common::UniqueHandle started_;
    launcher_common::UniqueHandle frozenEvent_;
    launcher_common::UniqueHandle process_;
    std::mutex freezeLock_;
    bool thawed_ = false;
    launcher_common::UniqueHandle frozenThread_;
    // The last-chance exception that ended the program; written by the debugging thread, read once
    // that thread has ended.
    std::string crash_;
    std::atomic<bool> stop_{false};
    std::thread debugger_;
};

} // namespace test_support
