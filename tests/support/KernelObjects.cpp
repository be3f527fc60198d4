/*
 * Gives tests named kernel objects whose names do not clash across processes, checks whether such
 * objects exist, compares handles and installs a process-wide crash filter. Each existence check
 * opens the object with a small access right and closes the handle at once through a temporary
 * UniqueHandle, so it leaves nothing open.
 */
#include "KernelObjects.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "LauncherCommon/Common/StringUtils.h"
#include "LauncherCommon/Common/UniqueHandle.h"

namespace test_support {

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "unhandled exception 0x%08lx at %p on thread %lu\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                 exception->ExceptionRecord->ExceptionAddress, GetCurrentThreadId());
    std::fflush(stderr);
    // The process ends here with exit code 3, so the return value counts only if TerminateProcess
    // fails.
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

std::string UniqueObjectName(const std::string& stem)
{
    static std::atomic<unsigned> counter{0};
    // The counter separates names made in one process, the process id separates processes, and the
    // tick count separates processes that reuse an id. For example, "ready" gives something like
    // "launcher-test-ready-4120-98765-0".
    return "launcher-test-" + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
}

bool EventExists(const std::string& name)
{
    return launcher_common::UniqueHandle(OpenEventW(SYNCHRONIZE, FALSE, Utf8ToWide(name).c_str())).valid();
}

bool MutexExists(const std::string& name)
{
    return launcher_common::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, Utf8ToWide(name).c_str())).valid();
}

bool MappingExists(const std::string& name)
{
    return launcher_common::UniqueHandle(OpenFileMappingW(FILE_MAP_READ, FALSE, Utf8ToWide(name).c_str())).valid();
}

bool SameObject(HANDLE first, HANDLE second)
{
    // Kept by kernelbase.dll, on Windows 10 and under Wine alike, for which the toolchain has no
    // import library.
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    // Looked up once; when kernelbase.dll lacks the export, every comparison gives false.
    static const auto compare = reinterpret_cast<Compare>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    return compare != nullptr && compare(first, second) != FALSE;
}

void FailLoudlyOnCrash()
{
    SetUnhandledExceptionFilter(ReportCrash);
}

} // namespace test_support
