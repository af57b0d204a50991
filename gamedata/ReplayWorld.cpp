// The physics state that the recorder reads and the player writes.
#include "gamedata/Replay.h"

namespace {

// Stands in until the world's state is wired: a level without balls.
class CNullReplayWorld final : public IReplayWorld {
public:
    int GetBallCount() override { return 0; }
    void GetTiltSample(int8_t* pSample) override { pSample[0] = m_Tilt[0], pSample[1] = m_Tilt[1]; }
    void SetTiltSample(const int8_t* pSample) override { m_Tilt[0] = pSample[0], m_Tilt[1] = pSample[1]; }
    void GetTableTilt(float* pTilt) override { pTilt[0] = 0.0f, pTilt[1] = 0.0f, pTilt[2] = 1.0f; }
    void SetTableTilt(const float*) override {}
    void GetBall(int, float*, float*) override {}
    void SetBall(int, const float*, const float*) override {}

private:
    int8_t m_Tilt[2] = {0, 0};
};

CNullReplayWorld g_NullReplayWorld;

}  // namespace

IReplayWorld* Replay_DefaultWorld()
{
    return &g_NullReplayWorld;
}
