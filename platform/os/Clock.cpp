// Clocks over clock_gettime.
#include "platform/os/Clock.h"

#include <time.h>

// Reads the monotonic clock for elapsed time, as fractional seconds or truncated milliseconds, and
// the realtime clock for time stamps.
double Os_MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

uint64_t Os_MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t Os_FileTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // One second is 10,000,000 ticks of 100 ns, added to the 1970 offset.
    return kOsFileTimeOf1970 + static_cast<uint64_t>(now.tv_sec) * 10000000u +
           static_cast<uint64_t>(now.tv_nsec) / 100u;
}
