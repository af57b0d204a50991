// The level bot's search, its recorded run and the tutorials database.
//
// The search keeps a beam of simulated runs. Every 0.1 s (25 ticks, five input
// samples) each run in the beam is continued with every allowed tilt of a small
// set (level, and eight directions at three strengths), and the best runs by a
// cost survive. The cost of a run is the length of the shortest path that each
// ball still has to roll to its goal around walls and springs (from a distance
// field on a 0.05-unit grid; holes that are not the goal cost four times their
// width, and a ball resting in one is penalised), plus a term in the ball's
// squared speed, so that balls arrive slowly enough to stay in a finish circle.
// With several balls and circles, the balls are given to the circles in the way
// that costs least. Half the beam keeps the cheapest runs, half the cheapest
// runs that bring the balls into a layout not seen before. The first run that
// ends by the finish rule wins; when the beam finds none, an archive of the
// best run per layout is explored instead (Explore). Tutorial levels follow a
// plan of phases that limits the tilt and sets the goals in step with their
// hint texts.
#include "LevelBot.h"

#include "foundation/Memory.h"
#include "gamedata/Bytes.h"
#include "gamedata/Options.h"
#include "gamedata/Replay.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/WorldLink.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr float kTableHalf = 5.0f;
constexpr float kTiltLimit = 0.3f;
constexpr float kSegmentSeconds = 0.1f;
constexpr double kKineticWeight = 0.05;   // cost per (unit/s)^2 of speed
constexpr double kStopWeight = 2.0;       // cost per unit/s for a ball that is to stop
constexpr double kHolePenalty = 1.5;      // a ball resting in a hole that is not its goal
constexpr double kSpareInFinish = 3.0;    // a ball without a circle that sits in one
constexpr double kEarlyFinishPenalty = 5.0;
constexpr float kHoleCostFactor = 4.0f;

// ---- input ----------------------------------------------------------------

struct Action {
    int8_t bx;
    int8_t by;
    float tx;
    float ty;
};

float Planar(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

std::vector<Action> BuildActions()
{
    std::vector<Action> actions;
    auto add = [&actions](int8_t bx, int8_t by) {
        for (const Action& a : actions)
            if (a.bx == bx && a.by == by)
                return;
        actions.push_back({bx, by, Bot_TiltForSample(bx), Bot_TiltForSample(by)});
    };
    add(0, 0);
    const float strengths[3] = {0.3f, 0.13f, 0.05f};
    for (float strength : strengths) {
        for (int k = 0; k < 8; ++k) {
            const double angle = k * 0.78539816339744831;
            int bx = Physics_QuantiseTilt(static_cast<float>(strength * std::cos(angle)));
            int by = Physics_QuantiseTilt(static_cast<float>(strength * std::sin(angle)));
            // Stay inside the tilt limit, so that the game quantises the target to these bytes.
            while (Planar(Bot_TiltForSample(static_cast<int8_t>(bx)), Bot_TiltForSample(static_cast<int8_t>(by))) >
                   kTiltLimit) {
                if (std::abs(bx) >= std::abs(by))
                    bx -= bx > 0 ? 1 : -1;
                else
                    by -= by > 0 ? 1 : -1;
            }
            add(static_cast<int8_t>(bx), static_cast<int8_t>(by));
        }
    }
    return actions;
}

void SetTiltTarget(const Action& a)
{
    g_vTiltTarget.x = a.tx;
    g_vTiltTarget.y = a.ty;
    g_vTiltTarget.z = std::sqrt(1.0f - (a.tx * a.tx + a.ty * a.ty));
}

// One tick as the game's frame loop runs it; true when the run is over.
bool Tick()
{
    const float dt = 1.0f / static_cast<float>(g_nTicksPerSecond);
    if (SimulatePhysicsTick(dt)) {
        g_fRunTime += dt;
        g_nTick += 1;
    }
    return CheckFinish() != 0;
}

// Runs one segment (or what is left of it) with a constant tilt; true when the run ended.
bool RunSegment(const Action& a, std::vector<int8_t>* pSamples)
{
    SetTiltTarget(a);
    for (int i = 0; i < kBotTicksPerSegment; ++i) {
        const bool bSample = g_nTick % g_nTicksPerSample == 0;
        const bool bOver = Tick();
        if (bSample && pSamples) {
            pSamples->push_back(g_TiltSample[0]);
            pSamples->push_back(g_TiltSample[1]);
        }
        if (bOver)
            return true;
    }
    return false;
}

// ---- simulation state -------------------------------------------------------

struct BallState {
    Vec3 pos, vel, force, prev, move;
    int bInFinish;
    CFinish* pFinish;
};

struct SimState {
    std::vector<BallState> balls;
    std::vector<int> finishInside;
    std::vector<float> finishChange;
    std::vector<float> springHit;
    int tick;
    float runTime, allInTime, finalTime, accumulator, lastControllerRead, mouseDX, mouseDY;
    int runOver, timeout;
    Vec3 tiltTarget, tiltInput, tableTilt, gravity;
    int8_t sample[2];
};

SimState Save()
{
    SimState s;
    for (const CBall* b : g_Balls)
        s.balls.push_back({b->vPos, b->vVel, b->vForce, b->vPrevPos, b->vMoveVel, b->bInFinish, b->pFinish});
    for (const CFinish* f : g_Finishes) {
        s.finishInside.push_back(f->nInside);
        s.finishChange.push_back(f->fChangeTime);
    }
    for (const CMushroom* m : g_Mushrooms)
        s.springHit.push_back(m->fHitTime);
    s.tick = g_nTick;
    s.runTime = g_fRunTime;
    s.allInTime = g_fAllInTime;
    s.finalTime = g_fFinalTime;
    s.accumulator = g_fTickAccumulator;
    s.lastControllerRead = g_fLastControllerRead;
    s.mouseDX = g_fMouseDX;
    s.mouseDY = g_fMouseDY;
    s.runOver = g_bRunOver;
    s.timeout = g_bTimeout;
    s.tiltTarget = g_vTiltTarget;
    s.tiltInput = g_vTiltInput;
    s.tableTilt = g_vTableTilt;
    s.gravity = g_vGravity;
    s.sample[0] = g_TiltSample[0];
    s.sample[1] = g_TiltSample[1];
    return s;
}

void Restore(const SimState& s)
{
    for (uint32_t i = 0; i < g_Balls.GetCount(); ++i) {
        CBall* b = g_Balls[i];
        const BallState& t = s.balls[i];
        b->vPos = t.pos;
        b->vVel = t.vel;
        b->vForce = t.force;
        b->vPrevPos = t.prev;
        b->vMoveVel = t.move;
        b->bInFinish = t.bInFinish;
        b->pFinish = t.pFinish;
    }
    for (uint32_t i = 0; i < g_Finishes.GetCount(); ++i) {
        g_Finishes[i]->nInside = s.finishInside[i];
        g_Finishes[i]->fChangeTime = s.finishChange[i];
    }
    for (uint32_t i = 0; i < g_Mushrooms.GetCount(); ++i)
        g_Mushrooms[i]->fHitTime = s.springHit[i];
    g_nTick = s.tick;
    g_fRunTime = s.runTime;
    g_fAllInTime = s.allInTime;
    g_fFinalTime = s.finalTime;
    g_fTickAccumulator = s.accumulator;
    g_fLastControllerRead = s.lastControllerRead;
    g_fMouseDX = s.mouseDX;
    g_fMouseDY = s.mouseDY;
    g_bRunOver = s.runOver;
    g_bTimeout = s.timeout;
    g_vTiltTarget = s.tiltTarget;
    g_vTiltInput = s.tiltInput;
    g_vTableTilt = s.tableTilt;
    g_vGravity = s.gravity;
    g_TiltSample[0] = s.sample[0];
    g_TiltSample[1] = s.sample[1];
}

// ---- distance fields ------------------------------------------------------

constexpr int kGrid = 201;
constexpr float kCell = 2.0f * kTableHalf / static_cast<float>(kGrid - 1);
constexpr float kInfinity = std::numeric_limits<float>::infinity();

float NodeCoord(int i)
{
    return -kTableHalf + static_cast<float>(i) * kCell;
}

bool InHole(const CHole* hole, float x, float y)
{
    const float dx = x - hole->vPos.x;
    const float dy = y - hole->vPos.y;
    return dx * dx + dy * dy < hole->R * hole->R;
}

// A hole is part of a goal when its opening overlaps the goal circle's middle.
bool HoleIsGoal(const CHole* hole, float gx, float gy, float gr)
{
    const float dx = gx - hole->vPos.x;
    const float dy = gy - hole->vPos.y;
    return std::sqrt(dx * dx + dy * dy) < std::max(gr, hole->R);
}

struct Field {
    std::vector<float> d;

    float At(float x, float y) const
    {
        const float fx = std::clamp((x + kTableHalf) / kCell, 0.0f, static_cast<float>(kGrid - 1));
        const float fy = std::clamp((y + kTableHalf) / kCell, 0.0f, static_cast<float>(kGrid - 1));
        const int ix = std::min(static_cast<int>(fx), kGrid - 2);
        const int iy = std::min(static_cast<int>(fy), kGrid - 2);
        const float tx = fx - static_cast<float>(ix);
        const float ty = fy - static_cast<float>(iy);
        const float w[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
        const int n[4] = {iy * kGrid + ix, iy * kGrid + ix + 1, (iy + 1) * kGrid + ix, (iy + 1) * kGrid + ix + 1};
        float sum = 0.0f;
        float weight = 0.0f;
        for (int k = 0; k < 4; ++k) {
            if (d[n[k]] < kInfinity) {
                sum += w[k] * d[n[k]];
                weight += w[k];
            }
        }
        if (weight > 1e-4f)
            return sum / weight;
        // Pressed against a wall: the nearest reachable node, plus the way to it.
        float best = kInfinity;
        for (int r = 1; r <= 6 && best == kInfinity; ++r)
            for (int j = std::max(0, iy - r); j <= std::min(kGrid - 1, iy + r); ++j)
                for (int i = std::max(0, ix - r); i <= std::min(kGrid - 1, ix + r); ++i)
                    if (d[j * kGrid + i] < kInfinity)
                        best = std::min(best, d[j * kGrid + i] + static_cast<float>(r) * kCell);
        return best < kInfinity ? best : 1000.0f;
    }
};

bool NodeBlocked(float x, float y, float ballR)
{
    for (CWall* wall : g_Walls) {
        Vec3 closest;
        const float d = wall->ClosestPoint(x, y, ballR, ballR + 0.05f, &closest);
        if (d < ballR + 0.01f)
            return true;
    }
    for (const CMushroom* spring : g_Mushrooms) {
        const float dx = x - spring->vPos.x;
        const float dy = y - spring->vPos.y;
        if (std::sqrt(dx * dx + dy * dy) < spring->R + ballR + 0.05f)
            return true;
    }
    return false;
}

Field BuildField(float gx, float gy, float gr, float ballR)
{
    std::vector<uint8_t> blocked(kGrid * kGrid);
    std::vector<float> factor(kGrid * kGrid, 1.0f);
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            const float x = NodeCoord(i);
            const float y = NodeCoord(j);
            blocked[j * kGrid + i] = NodeBlocked(x, y, ballR) ? 1 : 0;
            for (const CHole* hole : g_Holes)
                if (InHole(hole, x, y) && !HoleIsGoal(hole, gx, gy, gr))
                    factor[j * kGrid + i] = kHoleCostFactor;
        }
    }
    Field field;
    field.d.assign(kGrid * kGrid, kInfinity);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const float reach = std::max(gr, kCell);
    for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
            const int n = j * kGrid + i;
            const float dx = NodeCoord(i) - gx;
            const float dy = NodeCoord(j) - gy;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (!blocked[n] && r <= reach) {
                field.d[n] = r;
                open.push({r, n});
            }
        }
    }
    const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty()) {
        const auto [dist, n] = open.top();
        open.pop();
        if (dist > field.d[n])
            continue;
        const int i = n % kGrid;
        const int j = n / kGrid;
        for (const auto& s : steps) {
            const int ni = i + s[0];
            const int nj = j + s[1];
            if (ni < 0 || nj < 0 || ni >= kGrid || nj >= kGrid)
                continue;
            const int m = nj * kGrid + ni;
            if (blocked[m])
                continue;
            const float length = (s[0] != 0 && s[1] != 0) ? kCell * 1.41421356f : kCell;
            const float next = dist + length * 0.5f * (factor[n] + factor[m]);
            if (next < field.d[m]) {
                field.d[m] = next;
                open.push({next, m});
            }
        }
    }
    return field;
}

// ---- plans ------------------------------------------------------------------

enum class EInput { Free, XOnly, YOnly, DownOnly };

struct Goal {
    enum Kind { kFinishes, kFinish, kPoint, kStop, kFree } kind = kFinishes;
    int index = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct Phase {
    float fStart;          // s of run time
    EInput input;
    float fFinishFrom;     // a run that ends before this is not taken
    std::vector<Goal> goals;  // one per ball; empty: every ball to the finish circles
};

Goal FinishGoal(int index)
{
    Goal g;
    g.kind = Goal::kFinish;
    g.index = index;
    return g;
}

Goal PointGoal(float x, float y)
{
    Goal g;
    g.kind = Goal::kPoint;
    g.x = x;
    g.y = y;
    return g;
}

Goal StopGoal()
{
    Goal g;
    g.kind = Goal::kStop;
    return g;
}

Goal FreeGoal()
{
    Goal g;
    g.kind = Goal::kFree;
    return g;
}

// The tutorials' demonstrations are paced by their hints: the first shows
// left/right and up/down separately, then stopping, and reaches the circle
// after 17.5 s; the second lets both balls drop before the wall holds one
// while the other moves; the third parks a ball in a hole first.
std::vector<Phase> PlanFor(uint32_t levelID)
{
    if (levelID == kTutorialLevelIDs[0]) {
        return {
            {0.0f, EInput::XOnly, 1e9f, {PointGoal(3.0f, -3.0f)}},
            {3.0f, EInput::XOnly, 1e9f, {PointGoal(-0.5f, -3.0f)}},
            {6.2f, EInput::YOnly, 1e9f, {PointGoal(-0.5f, 2.5f)}},
            {9.2f, EInput::YOnly, 1e9f, {PointGoal(-0.5f, -1.5f)}},
            {12.0f, EInput::Free, 1e9f, {PointGoal(-3.5f, 1.5f)}},
            {14.0f, EInput::Free, 1e9f, {StopGoal()}},
            {17.5f, EInput::Free, 18.5f, {FinishGoal(0)}},
        };
    }
    if (levelID == kTutorialLevelIDs[1]) {
        return {
            {0.0f, EInput::DownOnly, 1e9f, {PointGoal(-3.1f, -0.6f), PointGoal(2.5f, -4.6f)}},
            {4.0f, EInput::Free, 1e9f, {FreeGoal(), PointGoal(4.4f, -4.6f)}},
            {7.5f, EInput::Free, 9.0f, {FinishGoal(0), FinishGoal(1)}},
        };
    }
    if (levelID == kTutorialLevelIDs[2]) {
        return {
            {0.0f, EInput::YOnly, 1e9f, {FinishGoal(0), FreeGoal()}},
            {4.0f, EInput::Free, 1e9f, {FinishGoal(0), StopGoal()}},
            {8.0f, EInput::Free, 10.5f, {FinishGoal(0), FinishGoal(1)}},
        };
    }
    return {{0.0f, EInput::Free, 0.0f, {}}};
}

bool Allowed(EInput input, const Action& a)
{
    // A positive tilt byte rolls the balls towards negative coordinates.
    switch (input) {
    case EInput::Free: return true;
    case EInput::XOnly: return a.by == 0;
    case EInput::YOnly: return a.bx == 0;
    case EInput::DownOnly: return a.bx == 0 && a.by >= 0;
    }
    return true;
}

// ---- cost -------------------------------------------------------------------

class CCost {
public:
    CCost()
    {
        for (const CFinish* f : g_Finishes)
            m_Required.push_back(f->balls);
        BuildAssignments();
    }

    bool Solvable() const { return !m_Assignments.empty(); }

    double Evaluate(const Phase& phase)
    {
        const int balls = static_cast<int>(g_Balls.GetCount());
        const int finishes = static_cast<int>(g_Finishes.GetCount());
        double cost = 0.0;
        bool bAllIn = true;
        for (const CFinish* f : g_Finishes)
            bAllIn = bAllIn && f->nInside == f->balls;
        if (phase.goals.empty()) {
            // cost of ball b in circle f, then the cheapest way to share the balls out
            m_Table.assign(static_cast<size_t>(balls) * (finishes + 1), 0.0);
            for (int b = 0; b < balls; ++b) {
                for (int f = 0; f < finishes; ++f) {
                    const CFinish* fin = g_Finishes[static_cast<uint32_t>(f)];
                    m_Table[b * (finishes + 1) + f] = ToCircle(b, fin->vPos.x, fin->vPos.y, fin->R);
                }
                m_Table[b * (finishes + 1) + finishes] = SpareCost(b);
            }
            double best = std::numeric_limits<double>::infinity();
            for (const std::vector<int>& assignment : m_Assignments) {
                double sum = 0.0;
                for (int b = 0; b < balls; ++b)
                    sum += m_Table[b * (finishes + 1) + assignment[b]];
                best = std::min(best, sum);
            }
            cost = best;
        } else {
            for (int b = 0; b < balls && b < static_cast<int>(phase.goals.size()); ++b) {
                const Goal& goal = phase.goals[b];
                switch (goal.kind) {
                case Goal::kFinish: {
                    const CFinish* fin = g_Finishes[static_cast<uint32_t>(goal.index)];
                    cost += ToCircle(b, fin->vPos.x, fin->vPos.y, fin->R);
                    break;
                }
                case Goal::kPoint: cost += ToCircle(b, goal.x, goal.y, 0.2f); break;
                case Goal::kStop: cost += kStopWeight * Speed(b) + HolePenalty(b, nullptr); break;
                case Goal::kFree: cost += HolePenalty(b, nullptr); break;
                case Goal::kFinishes: break;
                }
            }
        }
        if (bAllIn) {
            if (g_fRunTime < phase.fFinishFrom)
                cost += kEarlyFinishPenalty;
            else
                cost -= 1.0 + 4.0 * (g_fRunTime - g_fAllInTime);
        }
        return cost;
    }

private:
    void BuildAssignments()
    {
        const int balls = static_cast<int>(g_Balls.GetCount());
        const int finishes = static_cast<int>(m_Required.size());
        int required = 0;
        for (int r : m_Required)
            required += r;
        if (required > balls || balls > 8)
            return;
        // Every map of balls to circles (or to none, the last slot) that fills each circle exactly.
        std::vector<int> a(balls, 0);
        const int choices = finishes + 1;
        long long total = 1;
        for (int b = 0; b < balls; ++b)
            total *= choices;
        for (long long code = 0; code < total; ++code) {
            long long c = code;
            std::vector<int> count(finishes + 1, 0);
            for (int b = 0; b < balls; ++b) {
                a[b] = static_cast<int>(c % choices);
                c /= choices;
                ++count[a[b]];
            }
            bool ok = true;
            for (int f = 0; f < finishes; ++f)
                ok = ok && count[f] == m_Required[f];
            if (ok)
                m_Assignments.push_back(a);
        }
    }

    static double Speed(int b)
    {
        const CBall* ball = g_Balls[static_cast<uint32_t>(b)];
        return std::sqrt(static_cast<double>(ball->vVel.x) * ball->vVel.x +
                         static_cast<double>(ball->vVel.y) * ball->vVel.y);
    }

    static double HolePenalty(int b, const float* goal)
    {
        const CBall* ball = g_Balls[static_cast<uint32_t>(b)];
        double penalty = 0.0;
        for (const CHole* hole : g_Holes)
            if (InHole(hole, ball->vPos.x, ball->vPos.y) && !(goal && HoleIsGoal(hole, goal[0], goal[1], goal[2])))
                penalty += kHolePenalty;
        return penalty;
    }

    static double SpareCost(int b)
    {
        const CBall* ball = g_Balls[static_cast<uint32_t>(b)];
        double cost = HolePenalty(b, nullptr);
        for (const CFinish* f : g_Finishes) {
            const float dx = ball->vPos.x - f->vPos.x;
            const float dy = ball->vPos.y - f->vPos.y;
            if (std::sqrt(dx * dx + dy * dy) <= f->R)
                cost += kSpareInFinish;
        }
        return cost;
    }

    double ToCircle(int b, float gx, float gy, float gr)
    {
        const CBall* ball = g_Balls[static_cast<uint32_t>(b)];
        const Field& field = FieldFor(gx, gy, gr, ball->R);
        const double speed = Speed(b);
        const float goal[3] = {gx, gy, gr};
        return field.At(ball->vPos.x, ball->vPos.y) + kKineticWeight * speed * speed + HolePenalty(b, goal);
    }

    const Field& FieldFor(float gx, float gy, float gr, float ballR)
    {
        const auto key = std::make_tuple(gx, gy, gr, ballR);
        auto it = m_Fields.find(key);
        if (it == m_Fields.end())
            it = m_Fields.emplace(key, BuildField(gx, gy, gr, ballR)).first;
        return it->second;
    }

    std::vector<int> m_Required;
    std::vector<std::vector<int>> m_Assignments;
    std::vector<double> m_Table;
    std::map<std::tuple<float, float, float, float>, Field> m_Fields;
};

// Runs that differ less than this are the same for the beam.
uint64_t StateKey()
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](int64_t v) {
        hash ^= static_cast<uint64_t>(v);
        hash *= 1099511628211ull;
    };
    for (const CBall* b : g_Balls) {
        mix(static_cast<int64_t>(std::floor(b->vPos.x / 0.15f)));
        mix(static_cast<int64_t>(std::floor(b->vPos.y / 0.15f)));
        mix(static_cast<int64_t>(std::floor(b->vVel.x / 0.6f)));
        mix(static_cast<int64_t>(std::floor(b->vVel.y / 0.6f)));
    }
    return hash;
}

// The coarse layout of the balls, for the search's curiosity.
uint64_t LayoutKey()
{
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](int64_t v) {
        hash ^= static_cast<uint64_t>(v);
        hash *= 1099511628211ull;
    };
    for (const CBall* b : g_Balls) {
        mix(static_cast<int64_t>(std::floor(b->vPos.x / 0.5f)));
        mix(static_cast<int64_t>(std::floor(b->vPos.y / 0.5f)));
    }
    return hash;
}

void PutU32At(std::vector<uint8_t>& blob, size_t offset, uint32_t value)
{
    PutU32LE(blob.data() + offset, value);
}

// A fresh world for the level and a reset run with its countdown over.
void StartRun(const std::string& text)
{
    ParseLevelText(text.c_str());
    ResetRun();
    g_fStartCountdown = 0.0f;
}

// A step of a searched run: the segment's tilt and the step before it.
struct SearchNode {
    int parent;
    int action;
};

// A small fixed-seed generator, so that the exploration is the same every time.
class CRandom {
public:
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return static_cast<uint32_t>(m_State >> 32);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint64_t m_State = 0x9E3779B97F4A7C15ull;
};

// The second way of searching, for levels the beam does not finish: an archive
// keeps, for every coarse layout of the balls reached so far, the cheapest run
// that reached it. Again and again the cheapest layouts that were chosen least
// often are continued with a few seconds of randomly held tilts, and every new
// layout (or a cheaper way to an old one) enters the archive. The balls so
// get gathered against walls, parked in holes or sent round obstacles when no
// single step lowers the cost. Returns the finishing node, or -1.
int Explore(const std::vector<Action>& actions, CCost& cost, const Phase& phase, const SimState& start,
            float maxSeconds, std::vector<SearchNode>& tree, int* pTicks)
{
    struct Cell {
        SimState state;
        int node;
        double cost;
        int chosen;
    };
    std::vector<Cell> cells;
    std::map<uint64_t, size_t> byLayout;
    Restore(start);
    cells.push_back({start, -1, cost.Evaluate(phase), 0});
    byLayout[LayoutKey()] = 0;
    CRandom random;
    constexpr int kIterations = 3000;
    constexpr int kPicks = 8;
    constexpr int kSteps = 20;
    const auto count = static_cast<uint32_t>(actions.size());
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        std::vector<std::pair<double, size_t>> order;
        order.reserve(cells.size());
        for (size_t i = 0; i < cells.size(); ++i)
            order.push_back({cells[i].cost + std::sqrt(static_cast<double>(cells[i].chosen)), i});
        const size_t picks = std::min<size_t>(kPicks, order.size());
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(picks), order.end());
        for (size_t p = 0; p < picks; ++p) {
            const size_t from = order[p].second;
            ++cells[from].chosen;
            Restore(cells[from].state);
            int node = cells[from].node;
            uint32_t action = random.Below(count);
            for (int step = 0; step < kSteps; ++step) {
                if (random.Below(4) == 0)
                    action = random.Below(count);
                const bool bOver = RunSegment(actions[action], nullptr);
                tree.push_back({node, static_cast<int>(action)});
                node = static_cast<int>(tree.size()) - 1;
                if (bOver) {
                    if (!g_bTimeout && g_fRunTime >= phase.fFinishFrom) {
                        *pTicks = g_nTick;
                        return node;
                    }
                    break;
                }
                if (g_fRunTime > maxSeconds)
                    break;
                const double c = cost.Evaluate(phase);
                const uint64_t layout = LayoutKey();
                const auto it = byLayout.find(layout);
                if (it == byLayout.end()) {
                    byLayout[layout] = cells.size();
                    cells.push_back({Save(), node, c, 0});
                } else if (c < cells[it->second].cost - 1e-9) {
                    Cell& cell = cells[it->second];
                    cell.state = Save();
                    cell.node = node;
                    cell.cost = c;
                }
            }
        }
    }
    return -1;
}

}  // namespace

float Bot_TiltForSample(int8_t sample)
{
    if (sample == 0)
        return 0.0f;
    const float sign = sample > 0 ? 1.0f : -1.0f;
    // Quantising is monotonic in the magnitude: search the smallest magnitude
    // that reaches the byte's magnitude, over the bits of positive floats.
    const int want = std::abs(static_cast<int>(sample));
    uint32_t lo = 0;
    uint32_t hi;
    const float top = kTiltLimit;
    std::memcpy(&hi, &top, 4);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        float v;
        std::memcpy(&v, &mid, 4);
        if (std::abs(static_cast<int>(Physics_QuantiseTilt(v))) >= want)
            hi = mid;
        else
            lo = mid + 1;
    }
    float v;
    std::memcpy(&v, &lo, 4);
    return sign * v;
}

uint32_t Bot_ReadLevelID(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        char word[256] = "";
        char value[256] = "";
        if (std::sscanf(line.c_str(), "%255s %255s", word, value) < 1)
            continue;
        std::string lower(word);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (lower != "levelid")
            continue;
        unsigned id = 0;
        return std::sscanf(value, "0x%08x", &id) == 1 ? id : 0;
    }
    return 0;
}

bool Bot_ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool Bot_ListLevels(const fs::path& folder, std::vector<fs::path>& out)
{
    out.clear();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".lev")
            out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return !ec;
}

BotRun Bot_PlayLevel(const std::string& levelText, uint32_t levelID, const BotOptions& options)
{
    BotRun run;
    World_SetReplay(nullptr);
    g_Replay.Stop();
    StartRun(levelText);
    if (g_Balls.GetCount() == 0 || g_Finishes.GetCount() == 0) {
        run.message = "the level needs a ball and a finish circle";
        ClearLevel();
        return run;
    }
    const std::vector<Action> actions = BuildActions();
    const std::vector<Phase> plan = PlanFor(levelID);
    CCost cost;
    if (!cost.Solvable()) {
        run.message = "the finish circles need more balls than the level has";
        ClearLevel();
        return run;
    }

    using Node = SearchNode;
    struct Entry {
        SimState state;
        int node;
    };
    struct Candidate {
        double cost;
        int from;
        int action;
        uint64_t key;
        uint64_t layout;
        SimState state;
    };
    std::set<uint64_t> seenLayouts;
    std::vector<Node> tree;
    std::vector<Entry> beam = {{Save(), -1}};
    const int maxSegments = static_cast<int>(options.fMaxSeconds / kSegmentSeconds);
    int finishNode = -1;
    int finishTicks = 0;
    for (int segment = 0; segment < maxSegments && finishNode < 0; ++segment) {
        const float start = static_cast<float>(segment) * kSegmentSeconds;
        const Phase* phase = &plan.front();
        for (const Phase& p : plan)
            if (p.fStart <= start + 1e-4f)
                phase = &p;
        std::vector<Candidate> candidates;
        int bestFinish = std::numeric_limits<int>::max();
        int bestFrom = -1;
        int bestAction = -1;
        for (size_t from = 0; from < beam.size(); ++from) {
            for (size_t a = 0; a < actions.size(); ++a) {
                if (!Allowed(phase->input, actions[a]))
                    continue;
                Restore(beam[from].state);
                if (RunSegment(actions[a], nullptr)) {
                    if (!g_bTimeout && g_fRunTime >= phase->fFinishFrom && g_nTick < bestFinish) {
                        bestFinish = g_nTick;
                        bestFrom = static_cast<int>(from);
                        bestAction = static_cast<int>(a);
                    }
                    continue;
                }
                candidates.push_back({cost.Evaluate(*phase), static_cast<int>(from), static_cast<int>(a), StateKey(),
                                      LayoutKey(), Save()});
            }
        }
        if (bestFrom >= 0) {
            tree.push_back({beam[static_cast<size_t>(bestFrom)].node, bestAction});
            finishNode = static_cast<int>(tree.size()) - 1;
            finishTicks = bestFinish;
            break;
        }
        std::vector<size_t> order(candidates.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&candidates](size_t a, size_t b) { return candidates[a].cost < candidates[b].cost; });
        // Half the beam goes to the cheapest runs, half to the cheapest runs
        // that bring the balls into a layout no run of the search has shown
        // before, so that the search also tries what costs more at first
        // (two balls gathered against a wall before they roll together).
        std::vector<Entry> next;
        std::set<uint64_t> taken;
        const int cheapSlots = std::max(1, options.nBeamWidth / 2);
        auto take = [&](Candidate& c) {
            tree.push_back({beam[static_cast<size_t>(c.from)].node, c.action});
            next.push_back({std::move(c.state), static_cast<int>(tree.size()) - 1});
            seenLayouts.insert(c.layout);
        };
        for (size_t i : order) {
            if (static_cast<int>(next.size()) >= cheapSlots)
                break;
            Candidate& c = candidates[i];
            if (taken.insert(c.key).second)
                take(c);
        }
        for (size_t i : order) {
            if (static_cast<int>(next.size()) >= options.nBeamWidth)
                break;
            Candidate& c = candidates[i];
            if (c.state.balls.empty() || seenLayouts.count(c.layout) || !taken.insert(c.key).second)
                continue;
            take(c);
        }
        if (options.bVerbose && segment % 20 == 0 && !order.empty()) {
            const Candidate& best = candidates[order.front()];
            std::fprintf(stderr, "  %5.1f s  best cost %.3f  beam %zu:", static_cast<double>(start), best.cost,
                         next.size());
            for (const BallState& b : next.front().state.balls)
                std::fprintf(stderr, " (%.2f %.2f | %.2f %.2f)", static_cast<double>(b.pos.x),
                             static_cast<double>(b.pos.y), static_cast<double>(b.vel.x), static_cast<double>(b.vel.y));
            std::fprintf(stderr, "\n");
        }
        if (next.empty())
            break;
        beam = std::move(next);
    }
    if (finishNode < 0 && plan.size() == 1) {
        if (options.bVerbose)
            std::fprintf(stderr, "  the beam found no finish; exploring\n");
        StartRun(levelText);
        finishNode = Explore(actions, cost, plan.front(), Save(), options.fMaxSeconds, tree, &finishTicks);
    }
    if (finishNode < 0) {
        run.message = "no finishing run found";
        ClearLevel();
        return run;
    }

    std::vector<int> chosen;
    for (int n = finishNode; n >= 0; n = tree[static_cast<size_t>(n)].parent)
        chosen.push_back(tree[static_cast<size_t>(n)].action);
    std::reverse(chosen.begin(), chosen.end());

    // The recorded run: afresh from the level text, through the game's recorder.
    GameData_InstallReplayHook();
    StartRun(levelText);
    g_Replay.SetOwner(nullptr, nullptr);
    g_Replay.StartRecording();
    bool bOver = false;
    for (int a : chosen) {
        bOver = RunSegment(actions[static_cast<size_t>(a)], &run.samples);
        if (bOver)
            break;
    }
    const bool bRecorded = bOver && !g_bTimeout && g_nTick == finishTicks && g_Replay.IsFinished() &&
                           g_Replay.GetFrameCount() == finishTicks;
    if (bRecorded) {
        uint32_t size = 0;
        uint8_t* pBlob = g_Replay.Pack(&size);
        if (pBlob) {
            run.replay.assign(pBlob, pBlob + size);
            memFree(pBlob);
            // The demonstration key: level, game 1, player 2, date 3; the time stays.
            PutU32At(run.replay, 4, levelID);
            PutU32At(run.replay, 8, kBotGameUID);
            PutU32At(run.replay, 12, kBotPlayerUID);
            PutU32At(run.replay, 16, kBotDate);
        }
    }
    World_SetReplay(nullptr);
    g_Replay.Stop();
    ClearLevel();
    if (!bRecorded || run.replay.empty()) {
        run.message = "the recorded run did not end as the search did";
        run.samples.clear();
        return run;
    }
    run.bFinished = true;
    run.nTicks = finishTicks;
    char summary[96];
    std::snprintf(summary, sizeof(summary), "finished in %d ticks (%.3f s), %zu replay bytes", finishTicks,
                  finishTicks * 0.004, run.replay.size());
    run.message = summary;
    return run;
}

std::string Bot_BuildTutorialDB(const std::string& levelsFolder, const std::string& replaysFolder,
                                const std::string& outPath)
{
    std::vector<fs::path> levels;
    if (!Bot_ListLevels(levelsFolder, levels))
        return "cannot list " + levelsFolder;

    std::vector<std::pair<RecordKey, std::string>> runs;
    for (uint32_t id : kTutorialLevelIDs) {
        fs::path found;
        for (const fs::path& level : levels) {
            std::string text;
            if (Bot_ReadFile(level.string(), text) && Bot_ReadLevelID(text) == id) {
                found = level;
                break;
            }
        }
        char szID[16];
        std::snprintf(szID, sizeof(szID), "0x%08x", id);
        if (found.empty())
            return std::string("no level has the tutorial id ") + szID;
        fs::path replay = fs::path(replaysFolder) / fs::relative(found, levelsFolder);
        replay.replace_extension(".replay");
        std::string blob;
        if (!Bot_ReadFile(replay.string(), blob) || blob.size() < kReplayHeaderBytes)
            return "no stored run " + replay.string();
        const auto* p = reinterpret_cast<const uint8_t*>(blob.data());
        const RecordKey key = {GetU32LE(p + 4), GetU32LE(p + 8), GetU32LE(p + 12), GetU32LE(p + 16), GetU32LE(p + 20)};
        if (GetU32LE(p) != FourCC("ZTRY") || key.dwLevelID != id || key.dwGameUID != kBotGameUID ||
            key.dwPlayerUID != kBotPlayerUID || key.dwDate != kBotDate)
            return "the stored run " + replay.string() + " has not the tutorial key of " + szID;
        runs.push_back({key, std::move(blob)});
    }

    // The tutorials database is opened accepting any stamp; a fixed one keeps
    // the pack's bytes the same from build to build.
    g_Options.dwDataVersion = 0;
    std::error_code ec;
    fs::remove(outPath, ec);
    fs::create_directories(fs::path(outPath).parent_path(), ec);
    CReplayDB db;
    db.Open(outPath.c_str(), 1);
    for (const auto& [key, blob] : runs)
        db.Add(key, blob.data(), static_cast<uint32_t>(blob.size()), 1);
    if (db.GetCount() != runs.size())
        return "cannot write " + outPath;
    for (uint32_t i = 0; i < db.GetCount(); ++i)
        if (!(db.GetEntry(i)->key == runs[i].first))
            return "the entries of " + outPath + " are out of order";
    return "";
}
