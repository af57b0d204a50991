// The frame driver, the paused screen with its snapshot of the last frame and
// the "PAUSED..." lines, and the device hooks of the application.
#include "app/MainFrame.h"

#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "app/AppServices.h"
#include "app/StateMachine.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/MatrixStack.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "gui/Screen.h"
#include "app/ProgramSeams.h"
#include "gui/WindowManager.h"
#include "gamedata/Level.h"
#include "gamedata/Updates.h"
#include "input/Controllers.h"
#include "input/Input.h"
#include "online/NetDialog.h"
#include "sound/Sound.h"
#include "scene/WorldResources.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {

void SetVolumes(float level)
{
    if (g_AppServices.pfnSetSoundVolume)
        g_AppServices.pfnSetSoundVolume(g_Options.fSoundVolume * level);
    if (g_AppServices.pfnSetMusicVolume)
        g_AppServices.pfnSetMusicVolume(g_Options.fMusicVolume * level);
}

void ClearScreen(uint32_t argb)
{
    if (!g_pd3dDevice)
        return;
    uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (g_dwStencilBits > 0)
        flags |= D3DCLEAR_STENCIL;
    (void)g_pd3dDevice->Clear(0, nullptr, flags, argb, 1.0f, 0);  // a failed clear leaves the old picture
}

// A filled rectangle over the whole back buffer, blended by its alpha (the
// restore pass sets blending by source alpha).
void DrawScreenRect(uint32_t argb)
{
    if (!g_pd3dDevice)
        return;
    SetViewportLayout(0);
    DrawFilledRect(0.0f, 0.0f, static_cast<float>(g_nViewportWidth), static_cast<float>(g_nViewportHeight), argb);
}

void (*g_pfnFrameHook)() = nullptr;

uintptr_t g_nFrameworkGroup = 0;  // the resource group the framework opened

// The last frame before the focus went, shown darkened while it is away.
Image* g_pPauseSnapshot = nullptr;

void OpenFrameworkGroup()
{
    BeginResourceGroup();
    g_nFrameworkGroup = g_pResourceParent;
}

void ReleaseFrameworkGroup()
{
    ReleaseChildren(g_nFrameworkGroup, 0);
}

// The passes visit every resource; one that fails reports itself.
void InitAllResources()
{
    (void)AllResourcesInitDeviceObjects();
}

void RestoreAllResources()
{
    (void)AllResourcesRestoreDeviceObjects();
}

void InvalidateAllResources()
{
    (void)AllResourcesInvalidateDeviceObjects();
}

void DeleteAllResources()
{
    (void)AllResourcesDeleteDeviceObjects();
}

float TimerGameTime()
{
    return g_GameTime;
}

// The window rectangle as the framework reads and writes it: a copy of the
// options block's, stored back under the settings lock once a move or resize
// has ended, so that an online task's settings save never reads it half written.
int32_t g_aWindowRect[4] = {};
bool g_bWindowRectHanded = false;  // the framework was given the copy during this message

int32_t* WindowRectOption()
{
    std::copy(std::begin(g_Options.rcWindow), std::end(g_Options.rcWindow), g_aWindowRect);
    g_bWindowRectHanded = true;
    return g_aWindowRect;
}

void InputActivate(int bActive)
{
    g_Input.Activate(bActive);
}

void InputKeyDown(uint32_t key)
{
    g_Input.OnKeyDown(key);
}

void InputKeyUp(uint32_t key)
{
    g_Input.OnKeyUp(key);
}

void InputChar(uint32_t character)
{
    g_Input.OnChar(static_cast<char>(character));
}

void InputSetMousePosition(int x, int y)
{
    g_Input.SetMousePosition(x, y);
}

void InputUpdate()
{
    g_Input.Update();
}

// Runs after the framework handled the message.
LRESULT AppMsgProc(HWND /*hWnd*/, uint32_t message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (message == WM_EXITSIZEMOVE && g_bWindowRectHanded) {
        std::scoped_lock lock(g_ConfigLock);
        std::copy(std::begin(g_aWindowRect), std::end(g_aWindowRect), std::begin(g_Options.rcWindow));
    }
    g_bWindowRectHanded = false;
    return 1;
}

}  // namespace

int32_t Main_Init()
{
    LogPrintf("FUNC: Main_Init()\n");
    // Cards with little texture memory get small textures.
    if (g_dwAvailableTextureMem < 3000000)
        SetMaxTextureSize(256, 256);
    (void)SoundInit(g_hWnd);  // without sound the game runs silent
    SetVolumes(1.0f);
    DllControllers_Init(g_Options.szController);
    LoadUpdatesFile();
    g_pPauseSnapshot = new Image();
    g_pPauseSnapshot->SetScreenSized(1);  // follows the back buffer at every restore
    if (FAILED(g_pPauseSnapshot->Create(CDXBase::m_BackBufferDesc.Width, CDXBase::m_BackBufferDesc.Height, 1, 1,
                                        static_cast<uint32_t>(CDXBase::m_BackBufferDesc.Format))))
        LogPrintf("Main_Init: no pause snapshot; the paused screen darkens what is there\n");
    if (g_dwStencilBits == 0)
        g_Options.bDrawMirror = 0;
    return g_pCurState ? g_pCurState->Init() : 0;
}

int32_t Main_Frame()
{
    if (g_pfnFrameHook)
        g_pfnFrameHook();
    // Screen changes that online tasks asked for, and the counters of a task
    // that has ended handed to the options block.
    NetDialog_ApplyFinished();
    SetVolumes(g_fFadeLevel);
    if (CDXBase::m_bWindowed == (g_Options.bFullscreen != 0)) {
        // An online task's settings save reads the block under this lock.
        std::scoped_lock lock(g_ConfigLock);
        PushOptions();
        g_Options.bFullscreen = CDXBase::m_bWindowed ? 0 : 1;
        PopOptions(1);
    }
    ProcessStateChange();
    if (!g_bHasFocus || !g_pCurState)
        return 0;
    UpdateFade();
    (void)g_pCurState->FrameMove();  // only the render result ends the program
    const int32_t result = g_pCurState->Render();
    DrawFadeOverlay();
    Seams_AfterFrame();
    return result;
}

int32_t Main_RenderPaused()
{
    ProcessStateChange();
    if (g_bHasFocus)
        return 0;
    if (g_pCurState) {
        if (g_pPauseSnapshot && g_pPauseSnapshot->m_pSurface && g_pd3dDevice)
            (void)g_pPauseSnapshot->CopyToBackBuffer(0, 0);  // a failed copy leaves the frame that is there
        DrawScreenRect(0xBF000000);
        if (g_pd3dDevice) {
            const float centreX = static_cast<float>(g_nViewportWidth) * 0.5f;
            const float centreY = static_cast<float>(g_nViewportHeight) * 0.5f;
            g_FontBig.SetAlign(1);
            g_FontBig.SetCursorInViewport(centreX, centreY - 25.0f);
            g_FontBig.Printf("PAUSED...");
            g_FontBig.SetCursorInViewport(centreX, centreY + 25.0f);
            g_FontBig.Printf("Click to continue!");
            g_FontBig.SetAlign(0);
        }
    } else if (g_pd3dDevice) {
        SetViewportLayout(0);
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF4C4C4C, 1.0f, 0);
    }
    return 0;
}

void Main_PAUSE()
{
    LogPrintf("////////// Main_PAUSE() //////////\n");
    SetVolumes(0.0f);
    if (!g_pPauseSnapshot || !g_pd3dDevice)
        return;
    // One more frame of the state, kept for the paused screen; it is not presented.
    if (SUCCEEDED(g_pd3dDevice->BeginScene())) {
        if (g_pCurState)
            (void)g_pCurState->Render();  // whatever it drew is the snapshot
        (void)g_pd3dDevice->EndScene();
    }
    if (CDXBase::m_d3dBackBuffer && g_pPauseSnapshot->m_pSurface) {
        const RECT whole = {0, 0, static_cast<int32_t>(CDXBase::m_BackBufferDesc.Width),
                            static_cast<int32_t>(CDXBase::m_BackBufferDesc.Height)};
        const POINT origin = {0, 0};
        (void)g_pd3dDevice->CopyRects(CDXBase::m_d3dBackBuffer, &whole, 1, g_pPauseSnapshot->m_pSurface, &origin);
    }
}

void Main_Resume()
{
    LogPrintf("////////// Main_Resume() //////////\n");
    SetVolumes(g_fFadeLevel);
    if (g_AppServices.pfnApplyVolumes)
        g_AppServices.pfnApplyVolumes();
    if (g_AppServices.pfnTimerUpdate)
        g_AppServices.pfnTimerUpdate();
    // Key edges that happened while paused are consumed.
    if (g_AppServices.pfnUpdateInput) {
        g_AppServices.pfnUpdateInput();
        g_AppServices.pfnUpdateInput();
    }
}

int32_t Main_RestoreDeviceObjects()
{
    LogPrintf("FUNC: Main_RestoreDeviceObjects()\n");
    const HRESULT hr = Restore2D();
    return FAILED(hr) ? hr : 0;
}

int32_t Main_InvalidateDeviceObjects()
{
    LogPrintf("FUNC: Main_InvalidateDeviceObjects()\n");
    Invalidate2D();
    return 0;
}

int32_t Main_Close()
{
    // A running online task is cancelled and its thread joined first: it works on
    // the screens, the levels, the pack list and the settings freed below.
    NetDialog_Shutdown();
    int32_t result = 0;
    if (g_pCurState)
        result = g_pCurState->Close();
    g_pCurState = nullptr;
    LogPrintf("FUNC: Main_Close()\n");
    ReleaseWorldResources();
    FreeClickSounds();
    delete g_pPauseSnapshot;
    g_pPauseSnapshot = nullptr;
    FreeUpdates();
    ClearLevels();
    DllControllers_Close();
    SoundFree();
    return result;
}

void Main_ResetGui()
{
    ResetGui();
}

void Main_InstallHooks()
{
    g_AppServices = AppServices_Defaults();
    g_AppServices.pfnGetGameTime = TimerGameTime;
    g_AppServices.pfnTimerUpdate = TimerUpdate;
    g_AppServices.pfnClearScreen = ClearScreen;
    g_AppServices.pfnDrawScreenRect = DrawScreenRect;
    g_AppServices.pfnRequestQuit = CDXBase::RequestQuit;
    g_AppServices.pfnSetSoundVolume = SetSoundVolume;
    g_AppServices.pfnSetMusicVolume = SetMusicVolume;
    g_AppServices.pfnApplyVolumes = ApplyVolumes;
    g_AppServices.pfnUpdateInput = InputUpdate;

    g_DXHooks = DXFrameworkHooks{};
    g_DXHooks.pfnAppInit = Main_Init;
    g_DXHooks.pfnAppFrame = Main_Frame;
    g_DXHooks.pfnAppRenderPaused = Main_RenderPaused;
    g_DXHooks.pfnAppPause = Main_PAUSE;
    g_DXHooks.pfnAppResume = Main_Resume;
    g_DXHooks.pfnAppRestoreDeviceObjects = Main_RestoreDeviceObjects;
    g_DXHooks.pfnAppInvalidateDeviceObjects = Main_InvalidateDeviceObjects;
    g_DXHooks.pfnAppClose = Main_Close;
    g_DXHooks.pfnAppMsgProc = AppMsgProc;
    g_DXHooks.pfnWindowRectOption = WindowRectOption;
    g_DXHooks.pfnBeginResourceGroup = OpenFrameworkGroup;
    g_DXHooks.pfnReleaseResourceGroup = ReleaseFrameworkGroup;
    g_DXHooks.pfnInitAllResources = InitAllResources;
    g_DXHooks.pfnRestoreAllResources = RestoreAllResources;
    g_DXHooks.pfnInvalidateAllResources = InvalidateAllResources;
    g_DXHooks.pfnDeleteAllResources = DeleteAllResources;
    g_DXHooks.pfnEnumTextureFormats = EnumTextureFormats;
    g_DXHooks.pfnSetViewportLayout = SetViewportLayout;
    g_DXHooks.pfnInitMatrixStack = InitMatrixStack;
    g_DXHooks.pfnFreeMatrixStack = FreeMatrixStack;
    g_DXHooks.pfnInputActivate = InputActivate;
    g_DXHooks.pfnInputKeyDown = InputKeyDown;
    g_DXHooks.pfnInputKeyUp = InputKeyUp;
    g_DXHooks.pfnInputChar = InputChar;
    g_DXHooks.pfnInputSetMousePosition = InputSetMousePosition;
    Timer_SetFocusQuery([] { return g_bHasFocus; });
    // The screen manager drops input while the screen fades out to another state.
    g_pfnGuiFadeOut = [](float* pLevel) {
        if (!g_bStatePending || !IsFading())
            return false;
        if (pLevel)
            *pLevel = GetFadeLevel();
        return true;
    };
}

void Main_SetFrameHookForTests(void (*pfnHook)())
{
    g_pfnFrameHook = pfnHook;
}
