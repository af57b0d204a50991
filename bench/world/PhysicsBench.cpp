// Physics ticks per second. Replay seeking and the tutorial demonstrations run
// thousands of ticks inside one frame, so the typical level must simulate at
// least 1000 times real time (250,000 ticks a second).
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// An endless replay whose tilt wanders over the whole range, so the balls keep
// rolling into walls, each other, holes, springs, magnets and wind.
class CWanderingReplay : public IWorldReplay {
public:
    int IsPlaying() override { return 1; }
    int PlayFrame() override
    {
        if (m_nStep % 5 == 0) {
            const float t = static_cast<float>(m_nStep) * 0.002f;
            g_TiltSample[0] = static_cast<int8_t>(120.0f * std::sin(t * 1.3f));
            g_TiltSample[1] = static_cast<int8_t>(120.0f * std::cos(t * 0.9f));
        }
        ++m_nStep;
        return 1;
    }
    int m_nStep = 0;
};

std::string Line(const char* szFormat, double a, double b, double c, double d, double e = 0.0, double f = 0.0)
{
    char szLine[160];
    std::snprintf(szLine, sizeof(szLine), szFormat, a, b, c, d, e, f);
    return szLine;
}

// 2 balls and 30 walls (the border included).
std::string TypicalLevel()
{
    std::string text = "ball -3 -3 0.3\nball 3 3 0.3 2\nfinish 4 -4 0.5 2\nhole 0 2 0.4\n";
    for (int i = 0; i < 20; ++i)
        text += Line("line %f %f %f %f\n", -4.0 + 0.4 * i, -1.0 + (i % 3), -3.6 + 0.4 * i, -0.5 + (i % 3), 0);
    for (int i = 0; i < 3; ++i)
        text += Line("lineex %f %f %f %f %f\n", -3.0 + 2.5 * i, 3.0, -2.0 + 2.5 * i, 3.5, 0.3);
    for (int i = 0; i < 2; ++i)
        text += Line("arc %f %f %f %f %f\n", -2.0 + 4.0 * i, -3.0, 1.0, 30.0 * i, 120.0);
    text += "circle 2 0 0.4\n";
    return text;
}

// 8 balls, every object kind, about 100 walls.
std::string HeavyLevel()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += Line("ball %f %f %f %f %f\n", -4.0 + i, 4.0 - (i % 2) * 8.0, 0.2 + 0.03 * i, 0.5 + 0.4 * i,
                     (i % 3) - 1.0);
    for (int i = 0; i < 40; ++i)
        text += Line("line %f %f %f %f\n", -4.5 + 0.22 * i, -2.0 + (i % 5), -4.2 + 0.22 * i, -1.6 + (i % 5));
    for (int i = 0; i < 20; ++i)
        text += Line("lineex %f %f %f %f %f\n", -4.0 + 0.4 * i, 2.0, -3.8 + 0.4 * i, 2.6, 0.2);
    for (int i = 0; i < 16; ++i)
        text += Line("arc %f %f %f %f %f\n", -3.5 + (i % 4) * 2.3, -3.5 + (i / 4) * 2.3, 0.8, 45.0 * i, 100.0);
    for (int i = 0; i < 12; ++i)
        text += Line("arcex %f %f %f %f %f %f\n", -3.0 + (i % 4) * 2.0, -1.0 + (i / 4) * 1.5, 0.6, 30.0 * i,
                     140.0, 0.15);
    for (int i = 0; i < 8; ++i)
        text += Line("circle %f %f %f\n", -3.7 + i, 0.5, 0.2, 0);
    text += "finish 4 4 0.6 3\nfinish -4 -4 0.6 0\n";
    text += "hole 1 -3 0.5\nhole -2.5 1 0.4\nhole 3 1.2 0.35\n";
    text += "mushroom -1 3.5 0.4 1.2\nmushroom 2.5 -2 0.3\n";
    text += "magnet 0 -2 2.5\nmagnet -3 -1 -1.5\n";
    text += "wind -4.5 -4.5 0.785 4\nwind 4.5 2 3.14 3\n";
    return text;
}

void RunTicks(benchmark::State& state, const std::string& level, bool bBroadPhase = true)
{
    Physics_SetBroadPhase(bBroadPhase);
    CWanderingReplay replay;
    World_SetReplay(&replay);
    ParseLevelText(level.c_str());
    ResetRun();
    state.counters["walls"] = static_cast<double>(g_Walls.GetCount());
    state.counters["balls"] = static_cast<double>(g_Balls.GetCount());
    for (auto _ : state) {
        SimulatePhysicsTick(0.004f);
        ++g_nTick;
        g_fRunTime += 0.004f;
        if (g_nTick >= 150000)
            ResetRun();  // keep the clock in the range of a real run
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 250.0, benchmark::Counter::kIsRate);
    ClearLevel();
    World_SetReplay(nullptr);
    Physics_SetBroadPhase(true);
}

void BM_PhysicsTickTypical(benchmark::State& state)
{
    RunTicks(state, TypicalLevel());
}
BENCHMARK(BM_PhysicsTickTypical);

void BM_PhysicsTickHeavy(benchmark::State& state)
{
    RunTicks(state, HeavyLevel());
}
BENCHMARK(BM_PhysicsTickHeavy);

// The same without skipping walls out of reach, for comparison.
void BM_PhysicsTickHeavyEveryWall(benchmark::State& state)
{
    RunTicks(state, HeavyLevel(), false);
}
BENCHMARK(BM_PhysicsTickHeavyEveryWall);

}  // namespace

BENCHMARK_MAIN();
