// Clocks of the operating system: a monotonic clock for frame and task timing,
// and the wall clock as a Windows file time for stored time stamps.
#pragma once

#include <cstdint>

// Seconds since an arbitrary fixed point (monotonic; never goes back, not
// affected by changes of the wall clock). Safe on any thread.
double Os_MonotonicSeconds();

// The same clock in whole milliseconds.
uint64_t Os_MonotonicMilliseconds();

// The current UTC time as a Windows file time: 100 ns intervals since
// 1 January 1601.
uint64_t Os_FileTimeNow();

// The Windows file time of 1 January 1970 00:00 UTC.
constexpr uint64_t kOsFileTimeOf1970 = 116444736000000000ull;
