// The monotonic clock and the file-time clock.
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(Clock, MonotonicNeverGoesBackAndAgreesInUnits)
{
    const uint64_t firstMs = Os_MonotonicMilliseconds();
    const double firstSeconds = Os_MonotonicSeconds();
    double previous = firstSeconds;
    for (int i = 0; i < 1000; ++i) {
        const double now = Os_MonotonicSeconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
    const uint64_t lastMs = Os_MonotonicMilliseconds();
    EXPECT_GE(lastMs, firstMs);
    // Both read one clock: milliseconds and seconds stay within a few ms of each other.
    EXPECT_NEAR(static_cast<double>(lastMs) / 1000.0, Os_MonotonicSeconds(), 0.05);
}

TEST(Clock, FileTimeCountsFrom1601)
{
    const uint64_t fileTime = Os_FileTimeNow();
    const uint64_t unixSeconds = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t fileSeconds = (fileTime - kOsFileTimeOf1970) / 10000000u;
    EXPECT_LE(fileSeconds > unixSeconds ? fileSeconds - unixSeconds : unixSeconds - fileSeconds, 2u);
}
