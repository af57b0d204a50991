// Our own single-precision sine, cosine and arc tangent. The physics and
// everything it calls use these instead of the C library's, whose last bits
// differ between library versions; these are plain float arithmetic in a fixed
// order and so give the same bits in every build and on every machine.
// Accuracy: within a few units in the last place of the true value.
#pragma once

constexpr float kTrigPi = 3.14159265358979f;
constexpr float kTrigTwoPi = 6.28318530717959f;
constexpr float kTrigHalfPi = 1.57079632679490f;

float Trig_Sin(float angle);
float Trig_Cos(float angle);
// The angle of (x, y) in [-pi, pi]; (0, 0) gives 0.
float Trig_Atan2(float y, float x);
