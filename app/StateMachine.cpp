// State switches at frame boundaries, the colour fade, and the loading counter.
#include "app/StateMachine.h"

#include "gamedata/Options.h"
#include "app/AppServices.h"
#include "gui/ClickSounds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// Runs the switch from one state to the next behind a colour fade. FadeToState stores the target
// and starts a fade-out; UpdateFade moves the level each frame and, once the fade has ended, calls
// ChangeState. The next two ProcessStateChange calls then clear the screen, and close the old
// state and start the new one. The fade level also scales the volumes and sets the overlay's
// alpha. The loading counter is separate and is the one part shared with another thread.
gsState* g_pCurState = nullptr;
gsState* g_pPrevState = nullptr;
gsState* g_pNextState = nullptr;
int g_nStateSwitch = 0;

int g_nFadeState = 0;
float g_fFadeLevel = 1.0f;
float g_fFadeStart = 0.0f;
float g_fFadeDuration = 0.44f;
uint32_t g_dwFadeColor = 0xFF000000;
uint32_t g_dwNextFadeColor = 0xFF000000;
// Outside the range 0 to 1, so the first UpdateFade finds a difference and applies the volumes.
float g_fFadeVolumeLevel = -1.0f;
bool g_bStatePending = false;
gsState* g_pPendingState = nullptr;

uint32_t g_nLoadingTicks = 0;  // written by the loader thread only while it loads
uint32_t g_nLoadingTotal = 0;

namespace {

constexpr int kFadeShown = 0;
constexpr int kFadeIn = 1;
constexpr int kFadeOut = 2;
constexpr int kFadeBlack = 3;

// The loader thread writes the counter while the main thread reads it.
std::atomic_ref<uint32_t> LoadingTicks()
{
    // The global itself is a plain integer, so accesses made while the loader runs must go through
    // this reference to avoid a data race.
    return std::atomic_ref<uint32_t>(g_nLoadingTicks);
}

void ApplyFadeToVolumes()
{
    if (g_AppServices.pfnSetSoundVolume)
        g_AppServices.pfnSetSoundVolume(g_Options.fSoundVolume * g_fFadeLevel);
    if (g_AppServices.pfnSetMusicVolume)
        g_AppServices.pfnSetMusicVolume(g_Options.fMusicVolume * g_fFadeLevel);
}

float GameTime()
{
    return g_AppServices.pfnGetGameTime ? g_AppServices.pfnGetGameTime() : 0.0f;
}

}  // namespace

gsState::gsState()
{
    g_pCurState = this;
}

void ChangeState(gsState* next)
{
    g_pPrevState = g_pCurState;
    g_pNextState = next;
    g_nStateSwitch = 2;
}

void ProcessStateChange()
{
    if (g_nStateSwitch == 2) {
        // With no current state the frame driver returns early, so nothing moves or draws over the
        // cleared screen during this frame.
        g_pCurState = nullptr;
        g_nStateSwitch = 1;
        if (g_pPrevState && g_AppServices.pfnClearScreen)
            g_AppServices.pfnClearScreen(g_dwFadeColor);
        return;
    }
    if (g_nStateSwitch == 1) {
        // Reset before Init runs, so that a ChangeState made inside Init is kept for the next
        // frame instead of being wiped out.
        g_nStateSwitch = 0;
        if (g_pPrevState)
            (void)g_pPrevState->Close();  // a state that fails to close is still left
        g_pCurState = g_pNextState;
        if (!g_pCurState) {
            if (g_AppServices.pfnRequestQuit)
                g_AppServices.pfnRequestQuit();
        } else {
            (void)g_pCurState->Init();  // a failed Init during a switch is ignored
        }
    }
}

void UpdateFade()
{
    // A fade started at 10.0 with length 0.44 has t = 0.25 at 10.11, which is level 0.75 when
    // fading out. A zero length finishes at once.
    float t = g_fFadeDuration > 0.0f ? (GameTime() - g_fFadeStart) / g_fFadeDuration : 1.0f;
    // Clamping makes the ends exactly 0 and 1, which the equality tests below rely on to finish a
    // fade.
    t = std::clamp(t, 0.0f, 1.0f);
    float level = 1.0f;
    switch (g_nFadeState) {
    case kFadeOut:
        level = 1.0f - t;
        if (level == 0.0f) {
            g_nFadeState = kFadeBlack;
            g_dwFadeColor = g_dwNextFadeColor;
        }
        break;
    case kFadeIn:
        level = t;
        if (level == 1.0f) {
            g_nFadeState = kFadeShown;
            g_dwFadeColor = g_dwNextFadeColor;
        }
        break;
    case kFadeBlack:
        level = 0.0f;
        break;
    default:
        level = 1.0f;
        break;
    }
    g_fFadeLevel = level;
    if (level != g_fFadeVolumeLevel) {
        g_fFadeVolumeLevel = level;
        ApplyFadeToVolumes();
    }
    // Comes after the fade step, so the call that reaches black also requests the switch. A
    // running fade holds the pending state back.
    if (g_bStatePending && g_nFadeState != kFadeIn && g_nFadeState != kFadeOut) {
        ChangeState(g_pPendingState);
        g_pPendingState = nullptr;
        g_bStatePending = false;
        if (g_AppServices.pfnCloseTextMenus)
            g_AppServices.pfnCloseTextMenus();
    }
}

void FadeIn()
{
    if (g_nFadeState != kFadeIn) {
        // Reversing a fade-out continues from the present level instead of jumping.
        g_fFadeStart = g_nFadeState == kFadeOut ? GameTime() - g_fFadeLevel * g_fFadeDuration : GameTime();
        g_nFadeState = kFadeIn;
    }
    UpdateFade();
}

void FadeOut()
{
    if (g_nFadeState != kFadeOut) {
        // Back-dates the start when a fade-in is reversed: at level 0.25 it lies 0.75 * 0.44 =
        // 0.33 in the past, so t is 0.75 and the level stays 0.25.
        g_fFadeStart =
            g_nFadeState == kFadeIn ? GameTime() - (1.0f - g_fFadeLevel) * g_fFadeDuration : GameTime();
        g_nFadeState = kFadeOut;
    }
    UpdateFade();
}

void FadeToState(gsState* next)
{
    g_pPendingState = next;
    g_bStatePending = true;
    // Must precede FadeOut: outside a fade the colour takes effect at once, but during one it
    // waits for the end.
    if (!next)
        SetFadeColor(0xFF000000);
    FadeOut();
}

void FadeToStateWithClick(gsState* next)
{
    FadeToState(next);
    g_sndClickEnter.Play();
}

void SetFadeColor(uint32_t argb)
{
    g_dwNextFadeColor = argb;
    if (g_nFadeState != kFadeIn && g_nFadeState != kFadeOut)
        g_dwFadeColor = argb;
}

int IsFading()
{
    return (g_nFadeState == kFadeIn || g_nFadeState == kFadeOut) ? 1 : 0;
}

float GetFadeLevel()
{
    return g_fFadeLevel;
}

void DrawFadeOverlay()
{
    if (g_fFadeLevel == 1.0f || !g_AppServices.pfnDrawScreenRect)
        return;
    // Level 0.25 gives 0.75 * 255 = 191, alpha 0xBF. The fade colour's own alpha is masked off.
    const auto alpha = static_cast<uint32_t>((1.0f - g_fFadeLevel) * 255.0f);
    g_AppServices.pfnDrawScreenRect((alpha << 24) | (g_dwFadeColor & 0x00FFFFFF));
}

void LoadingTick()
{
    // Each tick blocks the loader for at least 2 ms, so 100 ticks add 200 ms or more to loading.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    LoadingTicks().fetch_add(1);
}

uint32_t GetLoadingTicks()
{
    return LoadingTicks().load();
}

void SetLoadingTotal(uint32_t total)
{
    g_nLoadingTotal = total;
}

float GetLoadingProgress()
{
    // Without a total the bar counts as full, which also avoids dividing by zero. Ticks beyond the
    // total are capped: 120 of 100 gives 1.
    if (g_nLoadingTotal == 0)
        return 1.0f;
    return std::min(1.0f, static_cast<float>(GetLoadingTicks()) / static_cast<float>(g_nLoadingTotal));
}

void StateMachine_ResetForTests()
{
    g_pCurState = g_pPrevState = g_pNextState = nullptr;
    g_nStateSwitch = 0;
    g_nFadeState = 0;
    g_fFadeLevel = 1.0f;
    g_fFadeStart = 0.0f;
    g_fFadeDuration = 0.44f;
    g_dwFadeColor = g_dwNextFadeColor = 0xFF000000;
    g_fFadeVolumeLevel = -1.0f;
    g_bStatePending = false;
    g_pPendingState = nullptr;
    LoadingTicks().store(0);
    g_nLoadingTotal = 0;
}
