#pragma once

#include <cstdint>

// The system clock as whole units since 1970-01-01 00:00 UTC, the remainder dropped.
std::int64_t CurrentTimeMs();
std::int64_t CurrentTimeSeconds();
