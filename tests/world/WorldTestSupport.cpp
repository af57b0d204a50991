/*
 * Replays scripted tilt bytes through the world's physics and reduces each tick to one 64-bit
 * hash, so that runs can be compared tick by tick. World_PlayTilt lends a CFakeReplay to the world
 * through World_SetReplay; the replay writes g_TiltSample and World_StateHash digests what the
 * physics made of it. All of this works on the world's globals, so a test that needs a clean start
 * calls World_ResetForTest first.
 */
#include "WorldTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

void HashBytes(uint64_t* hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        *hash ^= bytes[i];
        *hash *= 0x100000001B3ull;
    }
}

}  // namespace

int CFakeReplay::PlayFrame()
{
    if (m_pTrail)
        m_pTrail->push_back(World_StateHash());
    // The end is tested before anything is sampled: with m_nFrames at 10, ten calls return 1 and
    // the eleventh finishes without moving m_nStep.
    if (m_nStep >= m_nFrames) {
        m_bFinished = 1;
        return 0;
    }
    if (m_nStep % 5 == 0) {
        // Step 10 is the third sample and reads bytes 4 and 5. Once the bytes run out, the last
        // tilt stays in force.
        const size_t index = static_cast<size_t>(m_nStep / 5) * 2;
        if (index + 1 < m_aBytes.size()) {
            g_TiltSample[0] = m_aBytes[index];
            g_TiltSample[1] = m_aBytes[index + 1];
        }
    }
    ++m_nStep;
    return 1;
}

int CFakeReplay::RecordFrame()
{
    if (m_pTrail)
        m_pTrail->push_back(World_StateHash());
    if (m_nStep % 5 == 0) {
        m_aBytes.push_back(g_TiltSample[0]);
        m_aBytes.push_back(g_TiltSample[1]);
    }
    ++m_nStep;
    return 1;
}

void CFakeReplay::Finish()
{
    if (m_nState != 1)
        return;
    m_nFrames = m_nStep;
    m_bFinished = 1;
    // 250 ticks make a second, matching the 0.004 s tick: 375 steps give 1500 ms.
    m_nTimeMs = m_nStep * 1000 / 250;
}

void CFakeReplay::Rewind()
{
    m_nStep = 0;
    m_bFinished = 0;
    // Depends on m_nState and m_nFrames, so StartPlaying sets both before it rewinds.
    m_nTimeMs = m_nState == 2 ? m_nFrames * 1000 / 250 : 0;
}

void World_ResetForTest()
{
    World_SetEditor(nullptr);
    World_SetDraw(nullptr);
    World_SetMesh(nullptr);
    World_SetSound(nullptr);
    World_SetReplay(nullptr);
    World_SetInput(nullptr);
    World_SetOptions(nullptr);
    World_SetFiles(nullptr);
    World_SetAssets(nullptr);
    World_SetGame(nullptr);
    ClearLevel();
    Physics_ResetState();
    g_fStartCountdown = 1.5f;
    g_bRunOver = 0;
    g_bTimeout = 0;
    g_fAllInTime = 0.0f;
    g_bSimPaused = 0;
    g_nCameraMode = 0;
    g_fSimSpeed = 1.0f;
}

uint64_t World_StateHash()
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // Balls are hashed in list order, so the same balls in another order give another hash.
    for (const CBall* ball : g_Balls) {
        HashBytes(&hash, &ball->vPos, sizeof(ball->vPos));
        HashBytes(&hash, &ball->vVel, sizeof(ball->vVel));
    }
    HashBytes(&hash, &g_vTableTilt, sizeof(g_vTableTilt));
    return hash;
}


bool World_LoadSourceLevel(const char* szRelative)
{
    std::string text;
    if (!Test_ReadFile(Test_SourcePath(szRelative), &text))
        return false;
    ParseLevelText(text.c_str());
    return true;
}

bool World_ReadTrail(const std::string& path, std::vector<uint64_t>* pTrail)
{
    std::string text;
    if (!Test_ReadFile(path, &text))
        return false;
    pTrail->clear();
    std::istringstream lines(text);
    std::string line;
    // A blank line would parse as 0 and still take a place in the trail.
    while (std::getline(lines, line))
        pTrail->push_back(std::strtoull(line.c_str(), nullptr, 16));
    return true;
}

std::vector<uint64_t> World_PlayTilt(const std::vector<int8_t>& tilt, int tickCount,
                                     const std::function<void()>& afterTick)
{
    CFakeReplay replay;
    World_SetReplay(&replay);
    ResetRun();
    replay.StartPlaying(tilt, tickCount);
    std::vector<uint64_t> trail;
    for (int tick = 0; tick < tickCount; ++tick) {
        if (SimulatePhysicsTick(0.004f)) {
            g_fRunTime += 0.004f;
            ++g_nTick;
        }
        if (afterTick)
            afterTick();
        // Taken even when the tick did not advance the clock, so the trail has exactly tickCount
        // entries.
        trail.push_back(World_StateHash());
    }
    // The replay is a local object; the hook must let go of it before the return.
    World_SetReplay(nullptr);
    return trail;
}
