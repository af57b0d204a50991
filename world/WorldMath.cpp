// The out-of-line helpers of WorldMath.h.
#include "world/WorldMath.h"

#include <cmath>

float World_WrapAngleFull(float angle)
{
    if (angle >= -kTrigPi && angle <= kTrigPi)
        return angle;
    angle = std::fmod(angle, kTrigTwoPi);  // exact, so the same in every build
    if (angle > kTrigPi)
        angle -= kTrigTwoPi;
    else if (angle < -kTrigPi)
        angle += kTrigTwoPi;
    return angle;
}
