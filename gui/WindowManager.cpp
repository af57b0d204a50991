#include "gui/WindowManager.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "input/Input.h"
#include "platform/window/PlatformWindow.h"

#include <cmath>

std::recursive_mutex* g_hGuiMutex = nullptr;

Texture* g_texWinEdge = nullptr;
Texture* g_texWinEdgeSh = nullptr;
Texture* g_texClientEdge = nullptr;
Texture* g_texClientEdgeIn = nullptr;
Texture* g_texClientEdgeOut = nullptr;

bool g_bDeskMouseMove = false;
bool g_bDeskLButtonDown = false;
bool g_bDeskLButtonUp = false;
bool g_bDeskRButtonDown = false;
bool g_bDeskRButtonUp = false;

float g_fLastClickTime = 0.0f;

namespace {

constexpr float kDoubleClickTime = 0.2f;

// The lock itself outlives every GUI: a task thread may still hold or wait for
// it while the GUI shuts down, and an unlock must always reach the mutex that
// its lock took. g_hGuiMutex only says whether the GUI's lock "exists".
std::recursive_mutex g_GuiMutexObject;
thread_local int t_nGuiLockDepth = 0;  // how often this thread holds the lock

void LoadingStep()
{
    if (g_pfnGuiLoadingTick)
        g_pfnGuiLoadingTick();
}

// Whether the operating system really gave the capture: drivers without mouse
// capture never do, and their windows must not lose the GUI capture every frame.
bool g_bOsCaptureTaken = false;

bool PlatformHasCapture()
{
    return Window_HasMouseCapture(g_hWnd);
}

bool Receives(const CWindow* w)
{
    return w && w->m_bVisible && (!modalWnd || w == modalWnd || w->IsDescendantOf(modalWnd));
}

void Deliver(CWindow* w, uint32_t message, uint32_t p1, uint32_t p2)
{
    if (Receives(w))
        w->OnMessage(message, p1, p2);
}

}  // namespace

GuiOsCaptureQuery g_pfnGuiHasOsCapture = PlatformHasCapture;

int CDesktop::OnMessage(uint32_t message, uint32_t, uint32_t)
{
    switch (message) {
    case GM_MOUSEMOVE: g_bDeskMouseMove = true; return 1;
    case GM_LBUTTONDOWN: g_bDeskLButtonDown = true; return 1;
    case GM_LBUTTONUP: g_bDeskLButtonUp = true; return 1;
    case GM_RBUTTONDOWN: g_bDeskRButtonDown = true; return 1;
    case GM_RBUTTONUP: g_bDeskRButtonUp = true; return 1;
    case GM_KEYDOWN:
    case GM_KEYUP:
    case GM_CHAR: return 1;
    default: return 0;
    }
}

void GuiInit(uint32_t screenWidth, uint32_t screenHeight)
{
    g_hGuiMutex = &g_GuiMutexObject;
    // A second init takes the textures again; the references it held go back.
    struct EdgeFile {
        Texture** ppTexture;
        const char* szName;
    };
    const EdgeFile edges[] = {
        {&g_texWinEdge, "tmap/winEdge.tga"},           {&g_texWinEdgeSh, "tmap/winEdgeSh.tga"},
        {&g_texClientEdge, "tmap/clientEdge.tga"},     {&g_texClientEdgeIn, "tmap/clientEdgeIn.tga"},
        {&g_texClientEdgeOut, "tmap/clientEdgeOut.tga"},
    };
    for (const EdgeFile& edge : edges) {
        Texture* texture = GetTexture(edge.szName);
        if (*edge.ppTexture)
            ReleaseTexture(*edge.ppTexture);
        *edge.ppTexture = texture;
        LoadingStep();
    }
    CGuiLockGuard lock;
    modalWnd = nullptr;
    hoverWnd = nullptr;
    captureWnd = nullptr;
    g_bOsCaptureTaken = false;
    Window_SetMouseCapture(false);
    // A second init replaces the root instead of leaking it.
    if (desktopWnd) {
        CWindow* old = desktopWnd;
        old->Destroy();
        delete old;
    }
    CDesktop* desktop = new CDesktop;
    desktopWnd = desktop;
    desktop->Create(0, 0, static_cast<int32_t>(screenWidth), static_cast<int32_t>(screenHeight), nullptr, 0);
}

void GuiShutdown()
{
    GuiLock();
    if (desktopWnd) {
        CWindow* root = desktopWnd;
        root->Destroy();
        delete root;  // clears desktopWnd
        desktopWnd = nullptr;
    }
    Texture** textures[] = {&g_texWinEdge, &g_texWinEdgeSh, &g_texClientEdge, &g_texClientEdgeIn,
                            &g_texClientEdgeOut};
    for (Texture** t : textures) {
        if (*t)
            ReleaseTexture(*t);
        *t = nullptr;
    }
    modalWnd = keyFocusWnd = hoverWnd = captureWnd = g_pLastClickWnd = nullptr;
    GuiUnlock();
    g_hGuiMutex = nullptr;
}

void GuiLock()
{
    if (!g_hGuiMutex)
        return;
    g_GuiMutexObject.lock();
    ++t_nGuiLockDepth;
}

void GuiUnlock()
{
    if (t_nGuiLockDepth == 0)
        return;
    --t_nGuiLockDepth;
    g_GuiMutexObject.unlock();
}

void SetCaptureWnd(CWindow* window)
{
    captureWnd = window;
    Window_SetMouseCapture(true);
    g_bOsCaptureTaken = g_pfnGuiHasOsCapture && g_pfnGuiHasOsCapture();
}

void CaptureDesktop()
{
    SetCaptureWnd(desktopWnd);
}

void ReleaseCaptureWnd()
{
    captureWnd = nullptr;
    g_bOsCaptureTaken = false;
    Window_SetMouseCapture(false);
}

CWindow* GetCaptureWnd()
{
    return captureWnd;
}

int GetWheelDelta(const CWindow* window)
{
    if (modalWnd && !(window && window->IsDescendantOf(modalWnd)))
        return 0;
    // The input manager keeps the wheel scaled (0.005 a unit): one notch of
    // 120 comes back as 0.59999996 and truncated to 119. Rounding gives the
    // wheel's own units again, so one notch is exactly 120 and scrolls as far
    // as the lists expect.
    return static_cast<int>(std::lround(g_Input.fMouseWheel / kMouseScale));
}

void PaintWindowTree(CWindow* window)
{
    if (!window || !window->m_bVisible || window->m_rcWindow.y2 - window->m_rcWindow.y1 <= 0)
        return;
    window->Paint();
    // Index walk: a paint that changes the child list cannot run past its end.
    for (uint32_t i = 0; i < window->m_Children.GetCount(); ++i)
        PaintWindowTree(window->m_Children[i]);
}

void SetGuiDrawStates()
{
    CD3DDevice* device = g_pd3dDevice;
    if (!device)
        return;
    (void)device->SetRenderState(D3DRS_ZENABLE, 0);
    (void)device->SetRenderState(D3DRS_LIGHTING, 0);
    (void)device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    (void)device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    (void)device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    (void)device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texture times vertex colour, alpha included: the draw colour's fades and
    // disabled looks reach the sprites whatever the frame drew before.
    (void)device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    (void)device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    (void)device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    (void)device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    (void)device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    (void)device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void GuiRender()
{
    CGuiLockGuard lock;
    SetGuiDrawStates();
    PaintWindowTree(desktopWnd);
}

void GuiFrameMove()
{
    // Before GuiInit (or after GuiShutdown) there is no root to deliver to.
    if (!desktopWnd)
        return;
    CGuiLockGuard lock;
    g_bDeskMouseMove = g_bDeskLButtonDown = g_bDeskLButtonUp = false;
    g_bDeskRButtonDown = g_bDeskRButtonUp = false;

    while (g_nGuiUpdateCursor < g_GuiObjects.GetCount()) {
        CGuiObject* object = g_GuiObjects[g_nGuiUpdateCursor++];
        static_cast<CWindow*>(object)->Update();
    }
    g_nGuiUpdateCursor = 0;

    // The target is looked up per event: a key may move the focus or destroy the window.
    uint32_t type = 0;
    uint32_t value = 0;
    while (g_Input.PopInputEvent(&type, &value)) {
        CWindow* target = keyFocusWnd ? keyFocusWnd : desktopWnd;
        if (type == kInputEventKeyDown)
            Deliver(target, GM_KEYDOWN, value, 0);
        else if (type == kInputEventKeyUp)
            Deliver(target, GM_KEYUP, value, 0);
        else if (type == kInputEventChar)
            Deliver(target, GM_CHAR, value, 0);
    }

    if (captureWnd && g_bOsCaptureTaken && !(g_pfnGuiHasOsCapture && g_pfnGuiHasOsCapture())) {
        CWindow* lost = captureWnd;
        ReleaseCaptureWnd();  // first, so the handler may take the capture again
        Deliver(lost, GM_LBUTTONUP, 0, 0);
    }

    if (!desktopWnd)
        return;  // a handler shut the GUI down
    const int32_t x = g_Input.nCursorX;
    const int32_t y = g_Input.nCursorY;
    const uint32_t px = static_cast<uint32_t>(x);
    const uint32_t py = static_cast<uint32_t>(y);
    CWindow* hit = desktopWnd->HitTest(x, y);
    if (hit != hoverWnd) {
        CWindow* old = hoverWnd;
        hoverWnd = hit;
        Deliver(old, GM_MOUSELEAVE, px, py);
        if (hoverWnd == hit)
            Deliver(hit, GM_MOUSEENTER, px, py);
    }

    bool active = g_Input.fMouseDX != 0.0f || g_Input.fMouseDY != 0.0f;
    if (!g_Input.bMousePressed[0] && g_Input.bMouseReleased[0]) {
        Deliver(hoverWnd, GM_LBUTTONUP, px, py);
    } else if (g_Input.bMousePressed[0]) {
        Deliver(hoverWnd, GM_LBUTTONDOWN, px, py);
        // Re-read: a press handler that destroyed the window cleared hoverWnd.
        CWindow* pressed = hoverWnd;
        const float now = g_GameTime;
        // Game time restarts at every state change: a press older than now is
        // no pair, nor is one that seems to lie in the future.
        const float sinceLast = now - g_fLastClickTime;
        if (pressed && sinceLast >= 0.0f && sinceLast < kDoubleClickTime && pressed == g_pLastClickWnd) {
            Deliver(pressed, GM_LBUTTONDBLCLK, px, py);
            g_fLastClickTime = now - 1.0f;
        } else {
            g_fLastClickTime = now;
            g_pLastClickWnd = pressed;
        }
        active = true;
    }
    if (!g_Input.bMousePressed[1] && g_Input.bMouseReleased[1]) {
        Deliver(hoverWnd, GM_RBUTTONUP, px, py);
    } else if (g_Input.bMousePressed[1]) {
        Deliver(hoverWnd, GM_RBUTTONDOWN, px, py);
        active = true;
    }
    if (active || g_Input.fMouseWheel != 0.0f)
        Deliver(hoverWnd, GM_MOUSEMOVE, px, py);
}
