// Deterministic float sine, cosine and arc tangent: a reduction by multiples of
// pi/4 in three exactly representable pieces, then short minimax polynomials on
// [-pi/4, pi/4]; the arc tangent reduces its argument below tan(pi/8) first.
#include "foundation/Trig.h"

#include <cmath>

namespace {

constexpr float kFourOverPi = 1.27323954473516f;
// pi/4 split so that y * kPiQuarterA and y * kPiQuarterB are exact for the
// multiples the reduction uses.
constexpr float kPiQuarterA = 0.78515625f;
constexpr float kPiQuarterB = 2.4187564849853515625e-4f;
constexpr float kPiQuarterC = 3.77489497744594108e-8f;
constexpr float kQuarterPi = 0.785398163397448f;
constexpr float kTanThreeEighthsPi = 2.414213562373095f;
constexpr float kTanEighthPi = 0.4142135623730950f;
// Beyond this the multiple of pi/4 loses integer precision; fmod (exact, so the
// same everywhere) brings the angle back first.
constexpr float kLargeAngle = 8192.0f;

float SinPolynomial(float x, float z)
{
    return ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;
}

float CosPolynomial(float z)
{
    return ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
        - 0.5f * z + 1.0f;
}

// Reduces |angle| (non-negative, finite) to r in [-pi/4, pi/4] and the octant 0..3
// of the half turn; *pFlip is set when the half turn is the second one.
float Reduce(float angle, int* pOctant, bool* pFlip)
{
    if (angle > kLargeAngle)
        angle = std::fmod(angle, kTrigTwoPi);
    int octant = static_cast<int>(angle * kFourOverPi);
    float multiple = static_cast<float>(octant);
    if (octant & 1) {
        octant += 1;
        multiple += 1.0f;
    }
    octant &= 7;
    *pFlip = octant > 3;
    if (*pFlip)
        octant -= 4;
    *pOctant = octant;
    return ((angle - multiple * kPiQuarterA) - multiple * kPiQuarterB) - multiple * kPiQuarterC;
}

// atan(x) for x >= 0.
float AtanNonNegative(float x)
{
    float base = 0.0f;
    if (x > kTanThreeEighthsPi) {
        base = kTrigHalfPi;
        x = -1.0f / x;
    } else if (x > kTanEighthPi) {
        base = kQuarterPi;
        x = (x - 1.0f) / (x + 1.0f);
    }
    const float z = x * x;
    return base
        + ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * x
            + x);
}

}  // namespace

float Trig_Sin(float angle)
{
    if (!std::isfinite(angle))
        return angle - angle;  // NaN
    bool negative = angle < 0.0f;
    int octant = 0;
    bool flip = false;
    const float r = Reduce(negative ? -angle : angle, &octant, &flip);
    if (flip)
        negative = !negative;
    const float z = r * r;
    const float value = (octant == 1 || octant == 2) ? CosPolynomial(z) : SinPolynomial(r, z);
    return negative ? -value : value;
}

float Trig_Cos(float angle)
{
    if (!std::isfinite(angle))
        return angle - angle;
    int octant = 0;
    bool flip = false;
    const float r = Reduce(angle < 0.0f ? -angle : angle, &octant, &flip);
    bool negative = flip;
    if (octant > 1)
        negative = !negative;
    const float z = r * r;
    const float value = (octant == 1 || octant == 2) ? SinPolynomial(r, z) : CosPolynomial(z);
    return negative ? -value : value;
}

float Trig_Atan2(float y, float x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    if (ax == 0.0f && ay == 0.0f)
        return 0.0f;
    float angle;
    if (std::isinf(ax) && std::isinf(ay))
        angle = kQuarterPi;
    else if (ax == 0.0f)
        angle = kTrigHalfPi;
    else
        angle = AtanNonNegative(ay / ax);
    if (x < 0.0f)
        angle = kTrigPi - angle;
    return y < 0.0f ? -angle : angle;
}
