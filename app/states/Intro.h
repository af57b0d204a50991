// The loading screen: the first game state. It shows the logo, a spinning finish
// circle, "Loading..." and a progress bar while the loader thread loads the
// sounds, textures and fonts of the game, selects the last player, builds the
// level catalogue and refreshes the pack update states; then it fades over to
// the menus. Thread: main, except the loader's own work.
#pragma once

#include "app/State.h"
#include "platform/d3d8/HResult.h"

#include <cstdint>

class Image;
class VertexBuffer;

class gsIntro : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t Render() override;
};

extern gsIntro g_Intro;

constexpr int kIntroStartLoader = 1;
constexpr int kIntroLoading = 2;
constexpr int kIntroHold = 3;
constexpr int kIntroLeaving = 4;

extern int g_nIntroPhase;      // Thread: main
extern float g_fIntroHoldEnd;  // game seconds at which the hold ends
extern float g_fIntroBar;      // the smoothed fill of the bar, 0..1
extern Image g_IntroImage;     // "tmap/neruxAngle.tga"

// The shared quad buffers of the world and the GUI that the loading screen makes
// (the table quad and the screen quads are declared by their users).
extern VertexBuffer* g_vbQuadA;
extern VertexBuffer* g_vbQuadB;

// Gives back the five shared buffers; the world's release calls it at the end.
void Intro_ReleaseSharedBuffers();

// Whether the loader thread has finished its work (either thread).
bool Intro_IsLoaderDone();

// Test seams. The loader's work and the deferred creation it ends in, and the
// waits of the loading screen and the loader; null entries take the real ones.
struct IntroHooks {
    void (*pfnLoad)() = nullptr;
    HRESULT (*pfnEndDeferredCreation)() = nullptr;
    void (*pfnSleepMs)(uint32_t ms) = nullptr;
};
void Intro_SetHooksForTests(const IntroHooks& hooks);
// The loader joined and the phase, hold and bar back to their start values.
void Intro_ResetForTests();
