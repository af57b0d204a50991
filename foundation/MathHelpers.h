// Small scalar helpers shared by the game code.
#pragma once

#include <cstdint>

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// -1 for a negative value, else +1 (0 gives +1).
inline float Sign(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

// One step of 2 pi towards zero when |a| exceeds pi; a value beyond 3 pi stays outside.
inline float WrapAngle(float a)
{
    if (a > kPi)
        return a - kTwoPi;
    if (a < -kPi)
        return a + kTwoPi;
    return a;
}

// lo first, then hi: when lo is greater than hi, hi wins.
inline float ClampF(float v, float lo, float hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

inline int32_t ClampI(int32_t v, int32_t lo, int32_t hi)
{
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}
