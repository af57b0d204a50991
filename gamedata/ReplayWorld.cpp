// The physics state that the recorder reads and the player writes: the
// world's tilt sample, table tilt and balls.
#include "gamedata/Replay.h"

#include "world/Level.h"
#include "world/Physics.h"

namespace {

// Connects the recorder to the live physics by copying between the world's globals and plain
// arrays. Tilt samples pass as two bytes, vectors as three floats in x, y, z order, which the
// Store and Load helpers keep the same in both directions. It holds no state of its own, so one
// shared instance serves every caller.
class CWorldReplayState final : public IReplayWorld {
public:
    int GetBallCount() override { return static_cast<int>(g_Balls.GetCount()); }
    void GetTiltSample(int8_t* pSample) override
    {
        pSample[0] = g_TiltSample[0];
        pSample[1] = g_TiltSample[1];
    }
    void SetTiltSample(const int8_t* pSample) override
    {
        g_TiltSample[0] = pSample[0];
        g_TiltSample[1] = pSample[1];
    }
    void GetTableTilt(float* pTilt) override { Store(g_vTableTilt, pTilt); }
    void SetTableTilt(const float* pTilt) override { Load(pTilt, g_vTableTilt); }
    void GetBall(int index, float* pPos, float* pVel) override
    {
        // The index is not checked here; callers must stay between 0 and GetBallCount() - 1.
        const CBall* pBall = g_Balls[static_cast<uint32_t>(index)];
        Store(pBall->vPos, pPos);
        Store(pBall->vVel, pVel);
    }
    void SetBall(int index, const float* pPos, const float* pVel) override
    {
        CBall* pBall = g_Balls[static_cast<uint32_t>(index)];
        Load(pPos, pBall->vPos);
        Load(pVel, pBall->vVel);
    }

private:
    // Store and Load must keep the same component order, or a recorded key frame would play back
    // with swapped axes.
    static void Store(const Vec3& v, float* pOut)
    {
        pOut[0] = v.x;
        pOut[1] = v.y;
        pOut[2] = v.z;
    }
    static void Load(const float* pIn, Vec3& v)
    {
        v.x = pIn[0];
        v.y = pIn[1];
        v.z = pIn[2];
    }
};

CWorldReplayState g_WorldReplayState;

}  // namespace

IReplayWorld* Replay_DefaultWorld()
{
    return &g_WorldReplayState;
}
