// The screen manager: one side panel and one current screen (both CScreen
// windows), a stack of earlier screens to go back to, the panel's slide in and
// out over 0.44 s that shrinks or grows the area left for the screen, the
// GUI's per-frame step and the skin frame drawn around the screen area.
// Thread: main; a task thread switches screens only while it holds the GUI lock.
#pragma once

#include "gui/Window.h"

#include <cstdint>

// The item argument of CScreen::OnItemChosen when no item was chosen (the back operation).
constexpr int kNoItem = -1;

// The base of the panels, the screens and the pop-up menus. Its paint is the
// frame around the screen area.
class CScreen : public CWindow {
public:
    void Paint() override;

    // Creates the window (no parent, no frame) and lays it out.
    virtual void Open();
    virtual void Close();
    // Places the window by the screen area (base: the side panel's place).
    virtual void Layout();
    // Called when the panel starts to open.
    virtual void OnPanelOpen();
    virtual void Select(int value);
    virtual void Highlight();
    // The item was chosen (kNoItem: the back operation); returns non-zero when
    // it did something. The base goes back (PopScreen).
    virtual int OnItemChosen(int item);

    // On the panel: the current screen, set by the manager after every switch.
    CScreen* m_pShownScreen = nullptr;
};

constexpr uint32_t kScreenStackSize = 16;
constexpr float kPanelSlideTime = 0.44f;  // s

// Panel states.
constexpr int kPanelClosed = 0;
constexpr int kPanelOpening = 1;
constexpr int kPanelClosing = 2;
constexpr int kPanelOpen = 3;

extern CScreen* g_pPanel;
extern CScreen* g_pScreen;
extern CScreen* g_ScreenStack[kScreenStackSize];
extern uint32_t g_nScreenDepth;
extern int g_nPanelState;
extern float g_fPanelProgress;  // 0 closed .. 1 open
extern float g_fPanelStart;     // game time the slide started (moved so that a reversed slide continues)
extern float g_fPanelSlide;     // the slide factor of this frame
extern GuiRect g_rcScreenArea;
extern int g_bInGameLayout;     // 1: the playing screen's layout; 0: the menus'

// What the manager needs of the state machine's screen fade: true while the
// screen fades out to another state, with the fade level (1 shown .. 0
// covered). Installed by the program; null means that no fade runs.
using GuiFadeOutQuery = bool (*)(float* pLevel);
extern GuiFadeOutQuery g_pfnGuiFadeOut;
// True while a fade runs out; pLevel (may be null) gets its level.
bool GuiIsFadingOut(float* pLevel);

// Restarts the tooltip timers at every change of screen or panel; installed
// by the tooltips. Null does nothing.
extern void (*g_pfnGuiResetTooltips)();
// The running online task's dialog, the only window updated while the GUI
// takes no input (a fade running out, a sliding panel). Null when none runs.
extern CWindow* g_pGuiTaskDialog;

// Closes the old panel and opens the new one; null only closes.
void SetPanel(CScreen* panel);
// Empties the stack, closes the current screen and opens the new one; null
// leaves no screen open.
void SwitchScreen(CScreen* screen);
// Closes and opens the current screen again (screens rebuild on opening).
void ReenterScreen();
// Pushes the current screen and opens the new one; 0 when refused (a null
// screen, or a full stack: the current screen then stays open and keeps its
// place on the way back).
int PushScreen(CScreen* screen);
// 1 when there was a screen to go back to, which is then open again.
int PopScreen();

void OpenPanel();
void ClosePanel();
void SetPanelOpen(int open);
int GetPanelState();
int IsPanelShown();
int IsPanelMoving();
float GetPanelProgress();
CScreen* GetPanel();
CScreen* GetScreen();
void LayoutPanel();
void LayoutScreen();
void SetInGameLayout(int flag);

// Advances the slide by game time (every frame and after every state change).
void UpdatePanelSlide();
// The screen area of this frame's slide.
GuiRect GetScreenAreaRect();
// The lowest usable y of the layout.
int32_t GetScreenAreaBottom();

// The per-frame GUI step of the states that show the GUI, under the GUI lock:
// the slide, the layouts, the hover moves and the window manager's frame.
// While a fade runs out or the panel slides the GUI takes no input, and key
// and character events queued in those frames are dropped, so that keys hit
// during a slide or fade do not all act once it ends.
void UpdateGuiFrame();
// The 2D states and the skin frame around the screen area with the two logos.
void DrawScreenFrame();
void DrawScreenFrameSkin();
// A GM_MOUSEMOVE at the cursor when the window lies under it, unless a fade
// runs out or the panel slides.
void SendHoverMessage(CWindow* window);
// Closes the panel and the screen, empties the stack, gives back the skin
// sheets and the skin's textures and shuts the window manager down.
void ResetGui();
