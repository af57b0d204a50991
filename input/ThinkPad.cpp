// The laptop accelerometer as a tilt controller (built-in row 0). The first
// samples after the start set the centre, so the laptop's attitude at start-up
// reads as level.
#include "input/Controllers.h"

#include "foundation/Log.h"
#include "platform/accel/PlatformAccel.h"

#include <cmath>

namespace {

constexpr int kCentreSamples = 11;

bool g_bThinkPadStarted = false;
int g_nSamples = 0;
int32_t g_nSumA = 0;
int32_t g_nSumB = 0;
int32_t g_nCentreA = 0;
int32_t g_nCentreB = 0;

// One reading relative to the centre; false when the device gave none.
bool ThinkPad_Sample(int32_t* pA, int32_t* pB)
{
    int16_t x = 0;
    int16_t y = 0;
    if (!Accel_ReadPosition(&x, &y))
        return false;
    const int32_t a = x;
    const int32_t b = y;
    if (g_nSamples < kCentreSamples) {
        g_nSumA += a;
        g_nSumB += b;
        ++g_nSamples;
        g_nCentreA = g_nSumA / g_nSamples;
        g_nCentreB = g_nSumB / g_nSamples;
    }
    *pA = a - g_nCentreA;
    *pB = b - g_nCentreB;
    return true;
}

// asin(u) x 2 / pi for the value scaled to -1..1, so that a quarter turn gives 1.
float TiltFromValue(int32_t value)
{
    float u = static_cast<float>(value) * 0.0078125f;
    if (u < -1.0f)
        u = -1.0f;
    if (u > 1.0f)
        u = 1.0f;
    return 2.0f * std::atan(u / (1.0f + std::sqrt(1.0f - u * u))) * 0.63661975f;
}

}  // namespace

const char* ThinkPad_GetName()
{
    LogPrintf("ThinkPad_GetName\n");
    return "ThinkPad";
}

int ThinkPad_Start()
{
    LogPrintf("ThinkPad_Start\n");
    if (!Accel_Open())
        return 0;
    g_bThinkPadStarted = true;
    g_nSamples = 0;
    g_nSumA = g_nSumB = 0;
    g_nCentreA = g_nCentreB = 0;
    LogPrintf("ok\n");
    return 1;
}

void ThinkPad_Stop()
{
    LogPrintf("ThinkPad_Stop\n");
    Accel_Close();
    g_bThinkPadStarted = false;
}

int ThinkPad_IsAvailable()
{
    LogPrintf("ThinkPad_IsAvailable\n");
    if (g_bThinkPadStarted) {
        LogPrintf("true 1\n");
        return 1;
    }
    if (!ThinkPad_Start()) {
        LogPrintf("false\n");
        return 0;
    }
    ThinkPad_Stop();
    LogPrintf("true 2\n");
    return 1;
}

void ThinkPad_Play()
{
    LogPrintf("ThinkPad_Play\n");
}

void ThinkPad_Center()
{
    LogPrintf("ThinkPad_Center\n");
}

int ThinkPad_Read(float* pX, float* pY)
{
    LogPrintf("ThinkPad_Read\n");
    if (!g_bThinkPadStarted)
        return 0;
    *pX = 0.0f;
    *pY = 0.0f;
    int32_t a = 0;
    int32_t b = 0;
    if (ThinkPad_Sample(&a, &b)) {
        *pX = TiltFromValue(a);
        *pY = TiltFromValue(b);
    }
    return 1;
}
