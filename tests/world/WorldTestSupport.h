// Fakes of the world's hooks and helpers shared by the world tests.
#pragma once

#include "foundation/Timer.h"
#include "tests/support/SourceFiles.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A replay that records g_TiltSample every fifth tick and plays the bytes back
// (absolute bytes, not the stored stream's deltas). onTick runs at the start of
// every tick (in PlayFrame or RecordFrame), so a test can take per-tick state.
class CFakeReplay : public IWorldReplay {
public:
    int IsPlaying() override { return m_nState == 2; }
    int IsRecording() override { return m_nState == 1; }
    int IsFinished() override { return m_bFinished; }
    int PlayFrame() override;
    int RecordFrame() override;
    void Finish() override;
    float GetTime() override { return static_cast<float>(m_nTimeMs) * 0.001f; }
    void Rewind() override;

    void StartRecording() { m_nState = 1; m_aBytes.clear(); Rewind(); }
    void StartPlaying(const std::vector<int8_t>& bytes, int frameCount)
    {
        m_aBytes = bytes;
        m_nFrames = frameCount;
        m_nState = 2;
        Rewind();
    }

    int m_nState = 0;
    int m_nStep = 0;
    int m_nFrames = 0;
    int m_bFinished = 0;
    int m_nTimeMs = 0;
    std::vector<int8_t> m_aBytes;  // two per sample
    std::vector<uint64_t>* m_pTrail = nullptr;  // per-tick state hashes when set
};

// Scripted keys, mouse and controller.
class CScriptedInput : public IWorldInput {
public:
    int IsKeyDown(int scanCode) override { return scanCode == m_nKeyDown; }
    int WasKeyPressed(int scanCode) override
    {
        if (scanCode != m_nKeyPressed)
            return 0;
        m_nKeyPressed = -1;
        return 1;
    }
    float GetMouseDX() override { return m_fMouseDX; }
    float GetMouseDY() override { return m_fMouseDY; }
    int GetActiveController() override { return m_nController; }
    float GetControllerX() override { return m_fControllerX; }
    float GetControllerY() override { return m_fControllerY; }
    void PlayController() override { ++m_nPlayControllerCalls; }
    void Update() override { ++m_nUpdates; }

    int m_nKeyDown = -1;
    int m_nKeyPressed = -1;
    float m_fMouseDX = 0.0f;
    float m_fMouseDY = 0.0f;
    int m_nController = -1;
    float m_fControllerX = 0.0f;
    float m_fControllerY = 0.0f;
    int m_nPlayControllerCalls = 0;
    int m_nUpdates = 0;
};

// Installs null hooks, empties the level and resets the run globals.
void World_ResetForTest();

// FNV-1a over the bits of every ball's position and velocity and the table tilt.
uint64_t World_StateHash();

// Reads the level file at szRelative below the source folder into the world.
bool World_LoadSourceLevel(const char* szRelative);
// Reads a trail file: one state hash a line, in hex.
bool World_ReadTrail(const std::string& path, std::vector<uint64_t>* pTrail);

// From a new run, plays tilt (two bytes every fifth tick) through a CFakeReplay
// for tickCount ticks, each as AdvanceSimulation runs it; the state hash after
// every tick. afterTick, when set, runs after each tick's physics, before its
// hash is taken.
std::vector<uint64_t> World_PlayTilt(const std::vector<int8_t>& tilt, int tickCount,
                                     const std::function<void()>& afterTick = {});
