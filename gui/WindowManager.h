// The window manager: the root window, the per-frame dispatch of the input
// manager's mouse state and key events as GUI messages, painting the window
// tree and the GUI lock that lets a task thread change windows safely.
#pragma once

#include "gui/Window.h"

#include <cstdint>
#include <mutex>

class Texture;

// The root window: paints nothing, notes the mouse messages no other window
// took and swallows the key messages.
class CDesktop : public CWindow {
public:
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
};

// The GUI lock (may be taken again by the thread that holds it); null before
// GuiInit and after GuiShutdown, when GuiLock and GuiUnlock do nothing.
extern std::recursive_mutex* g_hGuiMutex;

// The edge textures of the window frames.
extern Texture* g_texWinEdge;
extern Texture* g_texWinEdgeSh;
extern Texture* g_texClientEdge;
extern Texture* g_texClientEdgeIn;
extern Texture* g_texClientEdgeOut;

// Set when the root received the matching mouse message this frame.
extern bool g_bDeskMouseMove;
extern bool g_bDeskLButtonDown;
extern bool g_bDeskLButtonUp;
extern bool g_bDeskRButtonDown;
extern bool g_bDeskRButtonUp;

extern float g_fLastClickTime;  // game time of the last left press (double-click memory)

// Whether the operating system's mouse capture still belongs to the main
// window; replaceable so that tests can take the capture away.
using GuiOsCaptureQuery = bool (*)();
extern GuiOsCaptureQuery g_pfnGuiHasOsCapture;

// Creates the GUI lock, takes the five edge textures (one loading step after
// each), clears the modal, hover and capture windows and makes the root.
void GuiInit(uint32_t screenWidth, uint32_t screenHeight);
void GuiShutdown();
void GuiLock();
// Releases one hold of this thread (nothing when it holds none).
void GuiUnlock();

// Holds the GUI lock for a scope (nothing before GuiInit); releases the lock it took.
class CGuiLockGuard {
public:
    CGuiLockGuard() : m_pMutex(g_hGuiMutex)
    {
        if (m_pMutex)
            m_pMutex->lock();
    }
    ~CGuiLockGuard()
    {
        if (m_pMutex)
            m_pMutex->unlock();
    }
    CGuiLockGuard(const CGuiLockGuard&) = delete;
    CGuiLockGuard& operator=(const CGuiLockGuard&) = delete;

private:
    std::recursive_mutex* m_pMutex;
};

void SetCaptureWnd(CWindow* window);
void CaptureDesktop();
void ReleaseCaptureWnd();
CWindow* GetCaptureWnd();

// This frame's wheel movement in wheel units (120 a notch); 0 for a window
// outside the modal window and for the modal window itself.
int GetWheelDelta(const CWindow* window);

void PaintWindowTree(CWindow* window);
// The 2D drawing states the GUI paints under: no depth, lighting or culling,
// blending by source alpha, stage 0 modulating texture and vertex colour and alpha.
void SetGuiDrawStates();
void GuiRender();
// The per-frame step under the GUI lock; nothing without a root window.
void GuiFrameMove();
