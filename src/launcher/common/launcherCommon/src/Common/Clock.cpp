/*
 * Gives the current system-clock time as a whole number of milliseconds or seconds since its
 * epoch, with the fraction dropped by duration_cast.
 */
#include "LauncherCommon/Common/Clock.h"

#include <chrono>

namespace {

template <typename Unit>
std::int64_t SinceEpoch()
{
    using namespace std::chrono;
    return static_cast<std::int64_t>(duration_cast<Unit>(system_clock::now().time_since_epoch()).count());
}

} // namespace

std::int64_t CurrentTimeMs()
{
    return SinceEpoch<std::chrono::milliseconds>();
}

std::int64_t CurrentTimeSeconds()
{
    return SinceEpoch<std::chrono::seconds>();
}
