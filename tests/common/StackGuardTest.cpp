// The stack-protector runtime the build links into every program in place of libssp's.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestSupport.h"

extern "C" void* __stack_chk_guard;

namespace {

const std::filesystem::path& Probe()
{
    static const std::filesystem::path probe = test_support::HostPath(LAUNCHER_PROBE_PATH);
    return probe;
}

std::wstring Hex(const void* value)
{
    wchar_t text[17] = {};
    std::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
    return text;
}

// Each process seeds its canary from the random source: a canary shared between processes, or
// the fixed value kept when seeding fails, would let an attacker who learned it in one run
// forge it in the next.
TEST(StackGuardTest, EveryProcessHasACanaryOfItsOwn)
{
    const std::vector<std::wstring> first = test_support::AskProgram(Probe(), L"stackguard");
    const std::vector<std::wstring> second = test_support::AskProgram(Probe(), L"stackguard");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(first[0], Hex(__stack_chk_guard));
    EXPECT_NE(first[0], Hex(nullptr));
    EXPECT_NE(Hex(__stack_chk_guard), L"5e1f0c2a7d93b648");
}

// A write inside the buffer leaves the canary alone; one past its end ends the process with the
// status of a failed stack-cookie check before the function returns into a corrupted frame.
TEST(StackGuardTest, AnOverrunEndsTheProcessBeforeTheFunctionReturns)
{
    EXPECT_EQ(test_support::AskProgram(Probe(), L"overrun 16"), std::vector<std::wstring>{L"x"});

    const test_support::TempDir dir;
    const std::filesystem::path answers = dir / L"answers.txt";
    EXPECT_EQ(static_cast<unsigned long>(test_support::RunProgram(Probe(), L"\"" + answers.wstring() + L"\" overrun 64")),
              static_cast<unsigned long>(STATUS_STACK_BUFFER_OVERRUN));
    EXPECT_FALSE(std::filesystem::exists(answers));
}

} // namespace
