#include "LauncherCommon/Common/Clock.h"

#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace {

// The system clock in 100-nanosecond units since 1970-01-01 UTC, read through the platform.
std::int64_t SystemTime100ns()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::int64_t since1601 = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::int64_t k1601To1970 = 116444736000000000;
    return since1601 - k1601To1970;
}

} // namespace

TEST(ClockTest, MillisecondsAndSecondsSince1970AgreeWithTheSystemClock)
{
    const std::int64_t before = SystemTime100ns();
    const std::int64_t ms = CurrentTimeMs();
    const std::int64_t seconds = CurrentTimeSeconds();
    const std::int64_t after = SystemTime100ns();
    // Within a second of the platform's answer; also rules out a local-time offset or 1601 epoch.
    EXPECT_GE(ms, before / 10000 - 1000);
    EXPECT_LE(ms, after / 10000 + 1000);
    EXPECT_GE(seconds, before / 10000000 - 1);
    EXPECT_LE(seconds, after / 10000000 + 1);
    EXPECT_LE(seconds * 1000, ms + 1000);
}
