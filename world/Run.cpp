// Run state, the finish rule, the run reset and the per-frame world update.
#include "world/Run.h"

#include "foundation/Timer.h"

#include "world/Level.h"
#include "world/Physics.h"
#include "world/WorldHooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

float g_fStartCountdown = 1.5f;
int g_bRunOver = 0;
int g_bTimeout = 0;
float g_fFinalTime = 0.0f;
float g_fAllInTime = 0.0f;
int g_bSimPaused = 0;
int g_nCameraMode = 0;
float g_fFinishHoldTime = 0.25f;
float g_fRunEndDelay = 1.0f;
int g_nLastTick = 0;
int g_bShowingReplay = 0;
Vec3 g_vCamEye = {0.0f, -8.0f, 8.0f};
Vec3 g_vCamAt = {0.0f, -1.5f, 0.0f};
Vec3 g_vCamUp = {0.0f, 0.0f, 1.0f};

namespace {

constexpr int kKeyC = 0x2E;
constexpr int kKeyR = 0x13;
constexpr int kGuiCancelSound = 2;

struct CameraView {
    Vec3 eye;
    Vec3 at;
    Vec3 up;
};

// The last view looks almost straight down, so its up vector is +y; +z would lie nearly along the
// line of sight.
constexpr CameraView kCameraViews[4] = {
    {{0.0f, -8.0f, 8.0f}, {0.0f, -1.5f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, -6.0f, 10.0f}, {0.0f, -0.75f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, -3.0f, 12.0f}, {0.0f, -0.25f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.0f, 0.0f, 12.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
};

// v = v * keep + target * (1 - keep)
void Blend(Vec3* v, const Vec3& target, float keep)
{
    Vec3ScaleBy(v, keep);
    Vec3AddScaledTo(v, &target, 1.0f - keep);
}

void UpdateCamera()
{
    const CameraView& view = kCameraViews[((g_nCameraMode % 4) + 4) % 4];
    g_vCamEye = view.eye;
    g_vCamAt = view.at;
    g_vCamUp = view.up;
    g_vCamEye.z += 2.0f;
    g_vCamAt.z += 1.4f;
    g_vCamAt.y += 0.2f;

    if (g_fStartCountdown > 0.0f) {
        // p falls from 1 at 1.5 s left to 0 at the start, and the chosen view's share is 1 - p:
        // with 0.375 s left p = 0.25^1.5 = 0.125, so the eye is already 87.5% of the way there.
        const float p = std::pow(g_fStartCountdown * 0.6666667f, 1.5f);
        Blend(&g_vCamEye, Vec3{-3.0f, 4.0f, 18.0f}, 1.0f - p);
        Blend(&g_vCamAt, Vec3{0.0f, 0.0f, 8.0f}, 1.0f - p);
        Blend(&g_vCamUp, Vec3{0.0f, 1.0f, 0.0f}, 1.0f - p);
    }
    if (g_bRunOver) {
        // The view's share drops from 1 to 0 over g_fRunEndDelay; without the clamp it would turn
        // negative and carry the camera past the end pose.
        float v = 1.0f - (g_fRunTime - g_fFinalTime) / g_fRunEndDelay;
        if (v < 0.0f)
            v = 0.0f;
        Blend(&g_vCamEye, Vec3{6.0f, 2.5f, 18.0f}, v);
        Blend(&g_vCamAt, Vec3{0.0f, 0.0f, 6.0f}, v);
        Blend(&g_vCamUp, Vec3{0.0f, 1.0f, 0.0f}, v);
    }
    if (g_bShowingReplay) {
        Vec3 away;
        Vec3Sub(&away, &g_vCamEye, &g_vCamAt);
        const float length = Vec3Length(&away);
        if (length > 0.0f)
            Vec3AddScaledTo(&g_vCamEye, &away, 1.3f / length);
        g_vCamEye.y -= 1.3f;
        g_vCamAt.y -= 1.3f;
    }
}

}  // namespace

void UpdateWorldFrame()
{
    if (g_fStartCountdown > 0.0f) {
        // Time beyond the end of the countdown is dropped: with 0.01 s left and a 0.016 s frame,
        // the remaining 0.006 s is not simulated.
        g_fStartCountdown -= g_FrameDelta;
        // Reaching exactly 0 starts the run too: the next frame no longer counts down.
        if (g_fStartCountdown <= 0.0f) {
            g_fStartCountdown = 0.0f;
            World_Input().PlayController();
        }
        AdvanceSimulation(0.0f);
    } else if (!g_bRunOver) {
        HandleRunKeys();
        // A reset by the run keys has cleared this frame's delta.
        if (!g_bSimPaused)
            AdvanceSimulation(g_FrameDelta);
    } else {
        // AdvanceSimulation is not called on this branch, so the clock is carried on here;
        // UpdateCamera needs it to grow past g_fFinalTime for the fly-out.
        g_fRunTime += g_FrameDelta;
    }
    UpdateCamera();
    Physics_UpdateShadowOffset();
}

int CheckFinish()
{
    for (CBall* ball : g_Balls)
        ball->bInFinish = 0;
    bool bAllSatisfied = true;
    for (CFinish* finish : g_Finishes) {
        int inside = 0;
        for (CBall* ball : g_Balls) {
            // The ball's height is dropped, so x and y alone decide. Where circles overlap, the
            // ball counts in each and pFinish keeps the last one in g_Finishes.
            const Vec3 projected = {ball->vPos.x, ball->vPos.y, 0.0f};
            if (Vec3Distance(&projected, &finish->vPos) <= finish->R) {
                ++inside;
                ball->bInFinish = 1;
                ball->pFinish = finish;
            }
        }
        if (inside != finish->nInside)
            finish->fChangeTime = g_fRunTime;
        finish->nInside = inside;
        if (finish->nInside != finish->balls)
            bAllSatisfied = false;
    }

    IWorldReplay& replay = World_Replay();
    if (!replay.IsPlaying()) {
        if (bAllSatisfied) {
            // g_fAllInTime stands still while the condition holds: if it last failed at 12.00 s,
            // the run ends at the first check from 12.25 s on, and a failure in between restarts
            // the wait.
            if (g_fRunTime - g_fAllInTime >= g_fFinishHoldTime) {
                g_bRunOver = 1;
                if (replay.IsRecording()) {
                    replay.Finish();
                    g_fFinalTime = replay.GetTime();
                } else {
                    g_fFinalTime = g_fRunTime;
                }
                World_Sound().PlayFinishedSound();
            }
        } else {
            g_fAllInTime = g_fRunTime;
        }
        // Tested after the finish rule, so a run that completes its hold on the tick that reaches
        // 600 s counts as finished, not as a timeout.
        if (!g_bRunOver && g_fRunTime >= kRunTimeLimit) {
            g_fFinalTime = kRunTimeLimit;
            g_bRunOver = 1;
            g_bTimeout = 1;
            World_Sound().RequestGuiSound(kGuiCancelSound);
        }
    } else {
        g_bRunOver = replay.IsFinished();
        if (g_bRunOver) {
            g_fFinalTime = replay.GetTime();
            World_Sound().PlayFinishedSound();
        }
    }
    return g_bRunOver;
}

void ResetRun()
{
    TimerInit();
    Physics_ResetState();
    g_fStartCountdown = 1.5f;
    g_bRunOver = 0;
    g_bTimeout = 0;
    g_fAllInTime = 0.0f;
    g_nLastTick = 0;
    for (CBall* ball : g_Balls)
        ball->Reset();
    for (CFinish* finish : g_Finishes) {
        finish->nInside = 0;
        finish->fChangeTime = 0.0f;
    }
    for (CMushroom* spring : g_Mushrooms)
        spring->fHitTime = -1.0f;
    World_Replay().Rewind();
    // The frame update below brings the camera and shadow offset to the start pose. The countdown
    // set above steers it past HandleRunKeys, which may be the caller, so the reset does not
    // re-enter itself; the zero delta leaves the countdown at 1.5 s.
    g_FrameDelta = 0.0f;
    UpdateWorldFrame();
    g_TiltSample[0] = 0;
    g_TiltSample[1] = 0;
    g_fMouseDX = 0.0f;
    g_fMouseDY = 0.0f;
    World_Input().Update();
    World_Input().Update();
}

void HandleRunKeys()
{
    IWorldInput& input = World_Input();
    if (input.WasKeyPressed(kKeyC))
        g_nCameraMode = (g_nCameraMode + 1) % 4;
    // Summed, not assigned, because a tilt sample spans 5 ticks of 1/250 s = 20 ms and can cover
    // several frames: two at 100 frames a second.
    g_fMouseDX += input.GetMouseDX();
    g_fMouseDY += input.GetMouseDY();
    // The reset comes last because it zeroes the mouse sums; done earlier, this frame's movement
    // would be added to the new run.
    if (input.WasKeyPressed(kKeyR) || (input.GetActiveController() >= 0 && input.WasControllerButtonPressed(0)))
        ResetRun();
}

void PauseSimulation()
{
    g_bSimPaused = 1;
    World_Game().SetCursorVisible(1);
}

void ResumeSimulation()
{
    g_bSimPaused = 0;
    World_Game().SetCursorVisible(1);
}

int IsSimulationPaused()
{
    return g_bSimPaused;
}

void FormatTime(char* szOut, float seconds)
{
    // p moves on by one when a '-' is written, so the writes below are limited to 31 of the 32
    // bytes.
    char* p = szOut;
    float rounded;
    // The 0.3 ms added away from zero lifts values stored a hair under a millisecond before the
    // cast truncates: 1.2345 s becomes about 1234.8 and prints as "1.234".
    if (seconds < 0.0f) {
        *p++ = '-';
        rounded = std::fabs((seconds - 0.0003f) * 999.99994f);
    } else {
        rounded = std::fabs((seconds + 0.0003f) * 999.99994f);
    }
    // Beyond any run length the count is capped rather than overflowing.
    if (!(rounded < 2.0e9f))
        rounded = 2.0e9f;
    const int ms = static_cast<int>(rounded);
    // The form follows the rounded milliseconds, so 59.9999 s reads "1:00.000",
    // never "60.000".
    if (ms < 60000)
        std::snprintf(p, 31, "%i.%03i", ms / 1000, ms % 1000);
    else
        std::snprintf(p, 31, "%i:%02i.%03i", ms / 60000, (ms / 1000) % 60, ms % 1000);
}

float MsToSeconds(unsigned milliseconds)
{
    // The extra 0.1 ms keeps the result from landing just under its millisecond, so FormatTime
    // gives it back: 1001 becomes 1.0011 s and prints as "1.001".
    return (static_cast<float>(milliseconds) + 0.1f) * 0.001f;
}

void CommitRunReplay()
{
    IWorldGame& game = World_Game();
    game.TruncateGlobalRecords();
    game.SaveReplay();
    game.RefreshRecords();
}
