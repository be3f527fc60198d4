// The harness that runs a program under the debugging interface to hold one of its threads: past
// the hold the program runs as in an ordinary start, and a program that crashes or never ends
// costs the test that ran it, with a failure, and nothing else.
#include "FrozenThreadRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

class FrozenThreadRunTest : public ::testing::Test {
protected:
    std::wstring probeArguments(const std::wstring& question) const
    {
        return L"\"" + answers().wstring() + L"\" " + question;
    }
    std::filesystem::path answers() const { return dir_ / L"answers.txt"; }

    const std::filesystem::path probe_ = test_support::HostPath(LAUNCHER_PROBE_PATH);
    test_support::TempDir dir_;
};

// A C++ exception thrown after the hold unwinds through its clean-up code and is caught, as
// without the debugging interface.
TEST_F(FrozenThreadRunTest, AnExceptionAfterTheHoldIsTheProgramsOwn)
{
    test_support::FrozenThreadRun run(probe_, probeArguments(L"throw"), {});
    ASSERT_TRUE(run.waitForFrozenThread(test_support::kHangGuardMs)) << "the probe started no thread";
    run.thaw();
    ASSERT_EQ(run.exitCode(), 0);
    EXPECT_EQ(test_support::ReadAnswers(answers()), std::vector<std::wstring>{L"caught"});
}

// Crashes of several kinds, each ending the program with its exception's code: an access
// violation, the end of a failed stack-cookie check (as a fail-fast reports it), a heap found
// corrupted, and a code of a program's own. The harness must take them all, not one it knows.
struct Crash {
    // The code the probe raises, in hex; empty for its write through a null pointer.
    const wchar_t* raised;
    DWORD code;
};
constexpr Crash kCrashes[] = {
    {L"", EXCEPTION_ACCESS_VIOLATION},
    {L"c0000409", STATUS_STACK_BUFFER_OVERRUN},
    {L"c0000374", STATUS_HEAP_CORRUPTION},
    {L"e0000001", 0xE0000001},
};

std::wstring CrashArguments(const std::wstring& question, const Crash& crash)
{
    return *crash.raised == L'\0' ? question : question + L" " + crash.raised;
}

std::string Hex(DWORD code)
{
    char text[16] = {};
    std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

// A crash ends the run at once with the exception's code, and the test is told where it happened.
TEST_F(FrozenThreadRunTest, ACrashEndsTheRunAtOnceAndFailsTheTest)
{
    for (const Crash& crash : kCrashes) {
        SCOPED_TRACE(Hex(crash.code));
        long code = 0;
        EXPECT_NONFATAL_FAILURE(
            {
                test_support::FrozenThreadRun run(probe_, probeArguments(CrashArguments(L"crash", crash)), {});
                code = run.exitCode();
            },
            "the program crashed: exception " + Hex(crash.code) + " at ");
        EXPECT_EQ(static_cast<unsigned long>(code), static_cast<unsigned long>(crash.code));
    }
}

// Past the hold the debugger has left, so a crash is told by the exception's code the program
// ends with; that fails the test too, whatever the caller checks.
TEST_F(FrozenThreadRunTest, ACrashAfterTheHoldFailsTheTest)
{
    for (const Crash& crash : kCrashes) {
        SCOPED_TRACE(Hex(crash.code));
        long code = 0;
        EXPECT_NONFATAL_FAILURE(
            {
                test_support::FrozenThreadRun run(probe_, probeArguments(CrashArguments(L"threadcrash", crash)), {});
                if (run.waitForFrozenThread(test_support::kHangGuardMs)) {
                    run.thaw();
                    code = run.exitCode();
                }
            },
            "the program ended with exception " + Hex(crash.code));
        EXPECT_EQ(static_cast<unsigned long>(code), static_cast<unsigned long>(crash.code));
    }
}

// A program that never ends is ended once the hang guard is up; the test fails and goes on.
TEST_F(FrozenThreadRunTest, AProgramThatNeverEndsIsEndedAtTheHangGuard)
{
    EXPECT_NONFATAL_FAILURE(
        { test_support::FrozenThreadRun run(probe_, probeArguments(L"hang"), {}, 2000); },
        "the program did not end; it is ended now");
}

} // namespace
