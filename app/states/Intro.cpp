// The loading screen and its loader thread. The main thread draws the screen
// with what Init made before deferred creation began; the loader builds every
// other resource while their device objects wait in the deferred queue, which
// Close empties on the main thread. The loader makes no device or window call.
#include "app/states/Intro.h"

#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "app/screens/Menu.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Updates.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/Resource.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "scene/WorldResources.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

gsIntro g_Intro;

int g_nIntroPhase = kIntroStartLoader;
float g_fIntroHoldEnd = 0.0f;
float g_fIntroBar = 0.0f;
Image g_IntroImage;
VertexBuffer* g_vbQuadA = nullptr;
VertexBuffer* g_vbQuadB = nullptr;

namespace {

constexpr uint32_t kIntroColor = 0xFFED9D54;
constexpr uint32_t kFirstRunSteps = 50;
constexpr float kHoldSeconds = 0.2f;
constexpr float kSlideRate = 3.030303f;  // 1 / 0.33 s

IntroHooks g_Hooks;

// The loader thread with the two words the main thread reads.
struct LoaderThread {
    std::thread thread;                // Thread: main
    std::atomic<bool> bDone{false};    // set by the loader as its last write
    std::atomic<bool> bCancel{false};  // set by the main thread before a join
};
LoaderThread g_Loader;

// The loading screen's bar, cut like the skin's track and fill but owned here:
// the loader cuts the skin's own sprites again while this screen draws.
CSkinFrame g_IntroTrack;
CSkinFrame g_IntroBarFill;

void SleepMs(uint32_t ms)
{
    if (g_Hooks.pfnSleepMs) {
        g_Hooks.pfnSleepMs(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

float Now()
{
    return g_AppServices.pfnGetGameTime ? g_AppServices.pfnGetGameTime() : g_GameTime;
}

// The device mutex for the whole of loading. The main thread's close waits for
// it and then joins this thread, so a loader that has not got it yet gives up
// when told to rather than wait for ever.
bool AcquireDeviceMutex()
{
    if (!g_hDeviceMutex)
        return true;
    while (!g_hDeviceMutex->try_lock()) {
        if (g_Loader.bCancel.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ReleaseDeviceMutex()
{
    if (g_hDeviceMutex)
        g_hDeviceMutex->unlock();
}

void StoreLoadSteps()
{
    const uint32_t ticks = GetLoadingTicks();
    g_Options.nLoadSteps = ticks;
    g_Options.nLoadSteps2 = ticks;
    SaveConfig();
}

void LoadEverything()
{
    LoadClickSounds();
    SleepMs(200);
    LoadGameResources();
    SleepMs(200);
    SelectLastPlayer();
    LoadingTick();
    SleepMs(200);
    RescanLevels();
    SleepMs(200);
    RefreshUpdateStates();
    SleepMs(200);
    StoreLoadSteps();
    SleepMs(200);
}

void LoaderThreadProc()
{
    if (AcquireDeviceMutex()) {
        if (g_Hooks.pfnLoad)
            g_Hooks.pfnLoad();
        else
            LoadEverything();
        ReleaseDeviceMutex();
    }
    g_Loader.bDone.store(true);
}

void JoinLoader()
{
    if (!g_Loader.thread.joinable())
        return;
    g_Loader.bCancel.store(true);
    g_Loader.thread.join();
}

template <class TBuffer, class... TArgs>
TBuffer* MakeBuffer(const char* szName, TArgs... args)
{
    TBuffer* pBuffer = new TBuffer();
    pBuffer->SetName(szName);
    if (FAILED(pBuffer->Create(args...)))
        LogPrintf("%s could not be created\n", szName);  // drawing through it does nothing
    return pBuffer;
}

template <class TBuffer>
void DeleteBuffer(TBuffer*& pBuffer)
{
    if (!pBuffer)
        return;
    pBuffer->Release();
    delete pBuffer;
    pBuffer = nullptr;
}

void CreateSharedBuffers()
{
    Intro_ReleaseSharedBuffers();  // a second entry makes them anew
    g_vbQuadA = MakeBuffer<VertexBuffer>("g_vbQuadA", 4u, 0x112u, 32u, 0u, 1u);
    g_vbQuadB = MakeBuffer<VertexBuffer>("g_vbQuadB", 4u, 0x112u, 32u, 0u, 1u);
    g_vbTableQuad = MakeBuffer<VertexBuffer>("g_vbTableQuad", 4u, 0x1C6u, 32u, 0u, 1u);
    g_vbScreenQuad = MakeBuffer<VertexBuffer>("g_vbScreenQuads", 16u, 0x1C4u, 32u, 0u, 1u);
    g_ibScreenQuad =
        MakeBuffer<IndexBuffer>("g_ibScreenQuads", 256u, static_cast<uint32_t>(D3DFMT_INDEX16), 0u, 1u);
}

Texture* TakeSheet(Texture*& pSheet, const char* szName)
{
    if (!pSheet)
        pSheet = GetTexture(szName);
    return pSheet;
}

// The sprites the loading screen and the first windows need before the whole
// skin is loaded, with the rectangles and cuts the skin gives them later.
void CutFirstSprites()
{
    Texture* pSheet = TakeSheet(g_texGuiSkin, "tmap/GUIbk.tga");
    Texture* pSheet2 = TakeSheet(g_texGuiSkin2, "tmap/GUIbk2.tga");
    g_skinTrack.InitFromRect(pSheet, {0, 230, 28, 256}, 14, 14, 13, 13, 1, 1);
    g_skinThumb.InitFromRect(pSheet, {28, 230, 48, 256}, 10, 10, 13, 13, 1, 1);
    g_skinBarFill.InitFromRect(pSheet, {70, 230, 88, 248}, 9, 9, 9, 9, 1, 1);
    g_skinPanelFrame.InitFromRect(pSheet2, {32, 72, 116, 130}, 42, 42, 27, 27, 1, 1);
    g_skinTimePanel.InitFromRect(pSheet2, {32, 72, 74, 130}, 41, 41, 0, 0, 1, 1);
    g_skinNamePanel.InitFromRect(pSheet2, {74, 72, 116, 130}, 1, 1, 0, 0, 1, 1);
    g_IntroTrack.InitFromRect(pSheet, {0, 230, 28, 256}, 14, 14, 13, 13, 1, 1);
    g_IntroBarFill.InitFromRect(pSheet, {70, 230, 88, 248}, 9, 9, 9, 9, 1, 1);
}

void ClearScreen()
{
    if (g_AppServices.pfnClearScreen) {
        g_AppServices.pfnClearScreen(kIntroColor);
        return;
    }
    if (g_pd3dDevice)
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kIntroColor, 1.0f, 0);
}

void DrawBar(float offset)
{
    const float progress = g_nIntroPhase <= kIntroLoading ? GetLoadingProgress() : 1.0f;
    g_fIntroBar = g_fIntroBar * 0.9f + progress * 0.1f;
    const int32_t width = g_nViewportWidth;
    const int32_t height = g_nViewportHeight;
    const int32_t y = height * 3 / 4 + static_cast<int32_t>(offset) + 64;
    const float left = static_cast<float>(width / 4);
    g_IntroTrack.Draw(left, static_cast<float>(y), left + static_cast<float>(width / 2), static_cast<float>(y + 13),
                      0);
    const int32_t fillEnd = width / 4 - 1 + static_cast<int32_t>(static_cast<float>(width / 2) * g_fIntroBar);
    g_IntroBarFill.Draw(left + 1.0f, static_cast<float>(y + 4), static_cast<float>(fillEnd),
                        static_cast<float>(y + 17), 0);
}

void StepPhase()
{
    if (IsFading())
        return;
    switch (g_nIntroPhase) {
    case kIntroStartLoader:
        // Only once the fade-in has ended.
        g_Loader.bDone.store(false);
        g_Loader.bCancel.store(false);
        g_Loader.thread = std::thread(LoaderThreadProc);
        g_nIntroPhase = kIntroLoading;
        break;
    case kIntroLoading:
        if (g_Loader.bDone.load()) {
            g_fIntroHoldEnd = Now() + kHoldSeconds;
            g_nIntroPhase = kIntroHold;
        }
        break;
    case kIntroHold:
        if (Now() > g_fIntroHoldEnd) {
            FadeToState(&g_Menu);
            g_nIntroPhase = kIntroLeaving;
        }
        break;
    default:
        break;
    }
}

}  // namespace

int32_t gsIntro::Init()
{
    LogPrintf("FUNC:   gsIntro.Init()\n");
    g_nIntroPhase = kIntroStartLoader;
    g_FontBig.Load("Tmap/_fontBig.fnt");
    if (!g_texFinish)
        g_texFinish = GetTexture("Tmap/finish.tga");
    CutFirstSprites();
    CreateSharedBuffers();
    // The GUI's root window and edge textures; here on the main thread, since
    // starting the GUI releases the window's mouse capture.
    GuiInit(g_dwScreenWidth, g_dwScreenHeight);
    SleepMs(250);
    if (FAILED(g_IntroImage.Load("tmap/neruxAngle.tga", 0, 0, 0)))
        LogPrintf("gsIntro: no logo\n");  // the screen is drawn without it
    // The previous run's count calibrates the bar; a first run takes 50 steps.
    if (g_Options.nLoadSteps < kFirstRunSteps)
        g_Options.nLoadSteps = kFirstRunSteps;
    SetLoadingTotal(g_Options.nLoadSteps);
    TimerInit();
    SetFadeColor(kIntroColor);
    FadeIn();
    BeginDeferredCreation();
    return 0;
}

int32_t gsIntro::Close()
{
    LogPrintf("FUNC:   gsIntro.Close()\n");
    JoinLoader();
    StoreLoadSteps();
    if (g_Hooks.pfnEndDeferredCreation)
        (void)g_Hooks.pfnEndDeferredCreation();
    else
        (void)EndDeferredCreation();  // a resource that failed stays empty and reported itself
    g_IntroImage.Release();
    g_IntroTrack.Init(nullptr, {0, 0, 0, 0}, 1, 1);
    g_IntroBarFill.Init(nullptr, {0, 0, 0, 0}, 1, 1);
    return 0;
}

int32_t gsIntro::Render()
{
    if (g_AppServices.pfnUpdateInput)
        g_AppServices.pfnUpdateInput();
    if (g_AppServices.pfnTimerUpdate)
        g_AppServices.pfnTimerUpdate();
    const float now = Now();
    float slide = g_nIntroPhase < kIntroLeaving ? (0.33f - now) * kSlideRate : (now - g_fIntroHoldEnd) * kSlideRate;
    if (slide < 0.0f)
        slide = 0.0f;
    SetViewportLayout(0);
    const float width = static_cast<float>(g_nViewportWidth);
    const float height = static_cast<float>(g_nViewportHeight);
    const float offset = height * slide * slide * slide * 0.125f;
    ClearScreen();
    if (g_IntroImage.m_pSurface)
        (void)g_IntroImage.CopyToBackBuffer(g_nViewportWidth - 272, 16);  // clipped to the back buffer
    if (g_texFinish)
        DrawTextureRotated(g_texFinish, width * 0.5f, height * 0.6666667f - offset, height * 0.33333334f,
                           now * 8.0f);
    g_FontBig.SetAlign(1);
    g_FontBig.SetPixelSnap(1);
    g_FontBig.DrawText("Loading...", width * 0.5f, height * 0.75f + offset + 25.0f, 0);
    g_FontBig.SetAlign(0);
    DrawBar(offset);
    StepPhase();
    return 0;
}

void Intro_ReleaseSharedBuffers()
{
    DeleteBuffer(g_vbQuadA);
    DeleteBuffer(g_vbQuadB);
    DeleteBuffer(g_vbTableQuad);
    DeleteBuffer(g_vbScreenQuad);
    DeleteBuffer(g_ibScreenQuad);
}

bool Intro_IsLoaderDone()
{
    return g_Loader.bDone.load();
}

void Intro_SetHooksForTests(const IntroHooks& hooks)
{
    g_Hooks = hooks;
}

void Intro_ResetForTests()
{
    JoinLoader();
    g_Loader.bDone.store(false);
    g_Loader.bCancel.store(false);
    g_nIntroPhase = kIntroStartLoader;
    g_fIntroHoldEnd = 0.0f;
    g_fIntroBar = 0.0f;
}
