// Frame timer over a monotonic counter.
#include "foundation/Timer.h"

#include "platform/os/Clock.h"

float g_FrameDelta = 1.0f / 60.0f;
float g_GameTime = 0.0f;
float g_TotalTime = 0.0f;

namespace {

constexpr float kNominalFrameRate = 60.0f;
constexpr double kMaxClockStep = 0.5;      // s; the most one frame may move the clocks
constexpr float kMaxFrameDelta = 0.1f;     // s; longer frames are simulated as one of...
constexpr float kStallFrameDelta = 0.09876f;  // ...this length
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

uint64_t MonotonicMicroseconds()
{
    return static_cast<uint64_t>(Os_MonotonicSeconds() * static_cast<double>(kMicrosecondsPerSecond));
}

bool AlwaysFocused()
{
    return true;
}

TimerCounter g_ReadCounter = MonotonicMicroseconds;
uint64_t g_qwFrequency = kMicrosecondsPerSecond;
uint64_t g_qwLastReading = 0;
float g_fFrameRate = kNominalFrameRate;
float g_fSmoothedFrameRate = kNominalFrameRate;
TimerFocusQuery g_HasFocus = AlwaysFocused;

// A frame of no time (or a counter that went back) leaves the rates as they were
// instead of making them infinite.
void UpdateFrameRates(double seconds)
{
    if (seconds <= 0.0)
        return;
    g_fFrameRate = static_cast<float>(1.0 / seconds);
    if (g_fSmoothedFrameRate == 0.0f)
        g_fSmoothedFrameRate = g_fFrameRate;
    else
        g_fSmoothedFrameRate = 0.9f * g_fSmoothedFrameRate + 0.1f * g_fFrameRate;
}

float SimulatedDelta(float delta)
{
    return (delta <= 0.0f || delta > kMaxFrameDelta) ? kStallFrameDelta : delta;
}

}  // namespace

void TimerInit()
{
    g_fFrameRate = kNominalFrameRate;
    g_fSmoothedFrameRate = kNominalFrameRate;
    TimerReset();
}

void TimerReset()
{
    g_GameTime = 0.0f;
    g_qwLastReading = g_ReadCounter();
}

void TimerUpdate()
{
    const uint64_t reading = g_ReadCounter();
    // Signed difference: a counter that stepped back gives a negative time, not a huge one.
    const double seconds = static_cast<double>(static_cast<int64_t>(reading - g_qwLastReading)) /
                           static_cast<double>(g_qwFrequency);
    g_qwLastReading = reading;

    const bool bFocus = g_HasFocus();
    double step = seconds < kMaxClockStep ? seconds : kMaxClockStep;
    if (step < 0.0 || !bFocus)
        step = 0.0;
    const float delta = static_cast<float>(step);
    g_GameTime += delta;
    g_TotalTime += delta;
    g_FrameDelta = bFocus ? SimulatedDelta(delta) : 0.0f;
    UpdateFrameRates(seconds);
}

void SetFrameDelta(float delta)
{
    const bool bFocus = g_HasFocus();
    const float step = (bFocus && delta > 0.0f) ? delta : 0.0f;
    g_GameTime += step;
    g_TotalTime += step;
    g_FrameDelta = bFocus ? SimulatedDelta(delta) : 0.0f;
    UpdateFrameRates(delta);
}

float GetGameTime()
{
    return g_GameTime;
}

float Timer_GetFrameRate()
{
    return g_fFrameRate;
}

float Timer_GetSmoothedFrameRate()
{
    return g_fSmoothedFrameRate;
}

void Timer_SetFocusQuery(TimerFocusQuery query)
{
    g_HasFocus = query ? query : AlwaysFocused;
}

void Timer_SetCounter(TimerCounter counter, uint64_t frequency)
{
    if (counter && frequency) {
        g_ReadCounter = counter;
        g_qwFrequency = frequency;
    } else {
        g_ReadCounter = MonotonicMicroseconds;
        g_qwFrequency = kMicrosecondsPerSecond;
    }
    g_qwLastReading = g_ReadCounter();
}
