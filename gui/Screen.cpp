/*
 * Keeps one side panel and one current screen, with a stack of earlier screens for going back, and
 * moves the panel in and out. The panel's progress and a fade give a slide factor, from which
 * GetScreenAreaRect works out the screen area that the windows and the frame place themselves by.
 * UpdateGuiFrame runs these steps in that order each frame and then either passes input on or
 * drops it while things move. A change of screen closes the old one before the new one opens and
 * then tells the panel. All of it works on shared globals.
 */
#include "gui/Screen.h"

#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Texture.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "input/Input.h"

#include <cmath>

CScreen* g_pPanel = nullptr;
CScreen* g_pScreen = nullptr;
CScreen* g_ScreenStack[kScreenStackSize] = {};
uint32_t g_nScreenDepth = 0;
int g_nPanelState = kPanelClosed;
float g_fPanelProgress = 0.0f;
// Game time at which the running slide began. It may be set back into the past so that a slide
// starts part of the way through.
float g_fPanelStart = 0.0f;
float g_fPanelSlide = 1.41421356f;
// The area last worked out by GetScreenAreaRect; the Layout methods read it from here and don't
// work it out again.
GuiRect g_rcScreenArea = {0, 0, 0, 0};
int g_bInGameLayout = 0;
GuiFadeOutQuery g_pfnGuiFadeOut = nullptr;
void (*g_pfnGuiResetTooltips)() = nullptr;
CWindow* g_pGuiTaskDialog = nullptr;

namespace {

// k = f x f / 2 of this frame's slide factor f, kept exact at the ends (k is
// (1 - progress) squared without a fade, and sqrt(2) squared in floats is
// just below 2, which would leave the closed area one pixel short).
double g_dSlideK = 1.0;

void ResetTooltips()
{
    if (g_pfnGuiResetTooltips)
        g_pfnGuiResetTooltips();
}

void OpenScreen(CScreen* screen)
{
    if (screen)
        screen->Open();
}

void CloseScreen(CScreen* screen)
{
    // A screen that isn't created is left alone, so closing one twice has no effect.
    if (screen && screen->m_bCreated)
        screen->Close();
}

// Brings the panel to the front and tells it the current screen.
void TellPanel()
{
    if (!g_pPanel)
        return;
    if (g_pPanel->m_bCreated)
        g_pPanel->BringToFront();
    // Set even when the panel itself isn't created, so it doesn't keep pointing at a screen that
    // has been replaced.
    g_pPanel->m_pShownScreen = g_pScreen;
}

float Now()
{
    return g_GameTime;
}

// The slide factor and k from the progress and the fade.
void ComputeSlide()
{
    // The share still closed. Half open gives k = 0.25, so the area has then covered three
    // quarters of its way.
    const double open = 1.0 - static_cast<double>(g_fPanelProgress);
    double f = std::sqrt(2.0) * open;
    double k = open * open;
    float level = 1.0f;
    // A level of exactly 1 changes nothing and is skipped, which keeps the exact k from above.
    // Other levels draw f towards 1: with the panel open (f = 0), level 0.5 gives f = 0.5 and k =
    // 0.125.
    if (GuiIsFadingOut(&level) && level != 1.0f) {
        f = 1.0 - (1.0 - f) * static_cast<double>(level);
        k = f * f / 2.0;
    }
    g_fPanelSlide = static_cast<float>(f);
    g_dSlideK = k;
}

int32_t Scaled(int32_t pixels, double k)
{
    // Cut towards zero: 34 px at k = 0.25 give 8.
    return static_cast<int32_t>(static_cast<double>(pixels) * k);
}

// The 19 pieces of the screen frame, in drawing order: the source in GUIbk,
// whether it has cuts (left, right, top, bottom), and where it goes relative to
// the screen area: "at" its own size (no second corner) or "over" a rectangle.
enum class EAnchor { X1, X2, Y1, Y2 };
struct FrameEdge {
    EAnchor anchor;
    int32_t offset;
};
// The cuts count only with bCuts, and the second corner only with bOver.
struct FramePiece {
    GuiRect source;
    bool bCuts;
    int32_t cuts[4];
    FrameEdge x1, y1;
    bool bOver;
    FrameEdge x2, y2;
};

constexpr FrameEdge X1(int32_t d) { return {EAnchor::X1, d}; }
constexpr FrameEdge X2(int32_t d) { return {EAnchor::X2, d}; }
constexpr FrameEdge Y1(int32_t d) { return {EAnchor::Y1, d}; }
constexpr FrameEdge Y2(int32_t d) { return {EAnchor::Y2, d}; }

// Neighbouring pieces meet exactly: the first is 78 px wide and starts at -256, so the second
// starts at -178. An offset or a source size can't change without the pieces next to it.
constexpr FramePiece kFramePieces[19] = {
    // top band
    {{0, 0, 78, 84}, false, {0, 0, 0, 0}, X1(-256), Y1(-126), false, {}, {}},
    {{78, 0, 78, 84}, true, {0, 0, 0, 84}, X1(-178), Y1(-126), true, X1(76), Y1(-42)},
    {{78, 0, 140, 84}, false, {0, 0, 0, 0}, X1(76), Y1(-126), false, {}, {}},
    {{140, 0, 140, 84}, true, {0, 0, 0, 84}, X1(138), Y1(-126), true, X2(34), Y1(-42)},
    // upper band
    {{0, 84, 34, 126}, false, {0, 0, 0, 0}, X1(-256), Y1(-42), false, {}, {}},
    {{34, 84, 34, 126}, true, {0, 0, 0, 42}, X1(-222), Y1(-42), true, X1(-80), Y1(0)},
    {{34, 84, 114, 126}, false, {0, 0, 0, 0}, X1(-80), Y1(-42), false, {}, {}},
    {{114, 84, 114, 126}, true, {0, 0, 0, 42}, X1(0), Y1(-42), true, X2(0), Y1(0)},
    {{114, 84, 148, 126}, false, {0, 0, 0, 0}, X2(0), Y1(-42), false, {}, {}},
    // middle band
    {{0, 126, 34, 126}, true, {0, 0, 0, 0}, X1(-256), Y1(0), true, X1(-222), Y2(-60)},
    {{34, 126, 34, 126}, true, {0, 0, 0, 0}, X1(-222), Y1(0), true, X1(-80), Y2(-60)},
    {{34, 126, 114, 126}, true, {0, 0, 0, 0}, X1(-80), Y1(0), true, X1(0), Y2(-60)},
    {{114, 126, 114, 126}, true, {0, 0, 0, 0}, X1(0), Y1(0), true, X2(0), Y2(-60)},  // the area's background
    {{114, 126, 148, 126}, true, {0, 0, 0, 0}, X2(0), Y1(0), true, X2(34), Y2(-60)},
    // bottom band
    {{0, 126, 34, 230}, false, {0, 0, 0, 0}, X1(-256), Y2(-60), false, {}, {}},
    {{34, 126, 34, 230}, true, {0, 0, 0, 104}, X1(-222), Y2(-60), true, X1(-80), Y2(44)},
    {{34, 126, 114, 230}, false, {0, 0, 0, 0}, X1(-80), Y2(-60), false, {}, {}},
    {{114, 126, 114, 230}, true, {0, 0, 0, 104}, X1(0), Y2(-60), true, X2(0), Y2(44)},
    {{114, 126, 148, 230}, false, {0, 0, 0, 0}, X2(0), Y2(-60), false, {}, {}},
};

float Place(const FrameEdge& edge, const GuiRect& area)
{
    int32_t base = 0;
    switch (edge.anchor) {
    case EAnchor::X1: base = area.x1; break;
    case EAnchor::X2: base = area.x2; break;
    case EAnchor::Y1: base = area.y1; break;
    case EAnchor::Y2: base = area.y2; break;
    }
    // With the area's left edge at 256, an X1 offset of -178 lands on pixel 78.
    return static_cast<float>(base + edge.offset);
}

void DropQueuedInput()
{
    uint32_t type = 0;
    uint32_t value = 0;
    while (g_Input.PopInputEvent(&type, &value)) {
    }
}

}  // namespace

// The level is 1 whenever no fade runs, whatever the callback wrote, so callers can use it without
// testing the result. With no callback set nothing fades. pLevel may be null.
bool GuiIsFadingOut(float* pLevel)
{
    float level = 1.0f;
    const bool bFading = g_pfnGuiFadeOut && g_pfnGuiFadeOut(&level);
    if (pLevel)
        *pLevel = bFading ? level : 1.0f;
    return bFading;
}

void CScreen::Paint()
{
    DrawScreenFrame();
}

void CScreen::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
}

void CScreen::Close()
{
    Destroy();
}

void CScreen::Layout()
{
    // By default a strip 214 px wide left of the screen area. With the panel open the area starts
    // at 256, so the strip runs from 0 to 214; it slides out to the left with the area.
    const GuiRect& a = g_rcScreenArea;
    SetRect(a.x1 - 256, a.y1 - 126, a.x1 - 42, a.y2 + 44);
}

void CScreen::OnPanelOpen() {}

void CScreen::Select(int) {}

void CScreen::Highlight() {}

int CScreen::OnItemChosen(int)
{
    // The choice itself is ignored: unless a screen overrides this, each one leads back to the
    // screen before.
    return PopScreen();
}

void SetPanel(CScreen* panel)
{
    ResetTooltips();
    CloseScreen(g_pPanel);
    g_pPanel = panel;
    OpenScreen(g_pPanel);
    // Told only after opening, and after any change made by the new panel's Open.
    if (g_pPanel)
        g_pPanel->m_pShownScreen = g_pScreen;
}

void SwitchScreen(CScreen* screen)
{
    ResetTooltips();
    // Forgets the way back: PopScreen then has nowhere to go until something is pushed again.
    g_nScreenDepth = 0;
    CloseScreen(g_pScreen);
    g_pScreen = screen;
    OpenScreen(g_pScreen);
    TellPanel();
}

// Closes and opens the current screen in place, so it builds itself anew while the stack keeps the
// way back.
void ReenterScreen()
{
    ResetTooltips();
    CloseScreen(g_pScreen);
    OpenScreen(g_pScreen);
    TellPanel();
}

int PushScreen(CScreen* screen)
{
    ResetTooltips();
    // Refused before anything closes: the current screen stays open, and the
    // stack still leads back from it as before.
    if (!screen || g_nScreenDepth >= kScreenStackSize)
        return 0;
    // A null current screen is stored too, and popping it leads back to no screen.
    g_ScreenStack[g_nScreenDepth++] = g_pScreen;
    CloseScreen(g_pScreen);
    g_pScreen = screen;
    OpenScreen(g_pScreen);
    TellPanel();
    return 1;
}

// Returns 0 at the bottom of the stack and leaves the current screen open. Otherwise the earlier
// screen goes through Open again, so what it sets up there starts afresh; a menu list, for one, is
// back at the top.
int PopScreen()
{
    ResetTooltips();
    if (g_nScreenDepth == 0)
        return 0;
    CloseScreen(g_pScreen);
    g_pScreen = g_ScreenStack[--g_nScreenDepth];
    g_ScreenStack[g_nScreenDepth] = nullptr;
    OpenScreen(g_pScreen);
    TellPanel();
    return 1;
}

// Turns the time since the start into the progress and ends a slide that has run its time. It
// works from absolute time, so calling it several times in a frame changes nothing.
void UpdatePanelSlide()
{
    const float now = Now();
    if ((g_nPanelState == kPanelOpening || g_nPanelState == kPanelClosing) && now < g_fPanelStart) {
        // Game time restarted (a state change) during the slide: continue
        // from the present position instead of waiting for the old start.
        const float done = g_nPanelState == kPanelOpening ? g_fPanelProgress : 1.0f - g_fPanelProgress;
        // Stopped 0.4 of the way, the start is moved to 0.4 slide times before now, so t below
        // comes out at 0.4 again.
        g_fPanelStart = now - done * kPanelSlideTime;
    }
    float t = (now - g_fPanelStart) / kPanelSlideTime;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    switch (g_nPanelState) {
    case kPanelClosing:
        g_fPanelProgress = 1.0f - t;
        if (g_fPanelProgress <= 0.0f) {
            g_fPanelProgress = 0.0f;
            g_nPanelState = kPanelClosed;
        }
        break;
    case kPanelOpening:
        g_fPanelProgress = t;
        if (g_fPanelProgress >= 1.0f) {
            g_fPanelProgress = 1.0f;
            g_nPanelState = kPanelOpen;
        }
        break;
    case kPanelOpen:
        g_fPanelProgress = 1.0f;
        break;
    default:
        g_fPanelProgress = 0.0f;
        break;
    }
    ComputeSlide();
}

void OpenPanel()
{
    if (g_nPanelState == kPanelOpening)
        return;
    UpdatePanelSlide();  // the position of this moment, not of the last frame
    const float now = Now();
    // Turning round a closing panel at progress 0.7 puts the start 0.7 slide times into the past,
    // so the panel opens from where it is and doesn't jump.
    g_fPanelStart = g_nPanelState == kPanelClosing ? now - g_fPanelProgress * kPanelSlideTime : now;
    g_nPanelState = kPanelOpening;
    // Brings progress and slide factor in line with the new state before OnPanelOpen is called.
    UpdatePanelSlide();
    if (g_pPanel)
        g_pPanel->OnPanelOpen();
}

void ClosePanel()
{
    if (g_nPanelState == kPanelClosing)
        return;
    UpdatePanelSlide();
    const float now = Now();
    // The reverse of OpenPanel: an opening panel at 0.7 counts as 0.3 closed, so the start lies
    // 0.3 slide times back.
    g_fPanelStart = g_nPanelState == kPanelOpening ? now - (1.0f - g_fPanelProgress) * kPanelSlideTime : now;
    g_nPanelState = kPanelClosing;
    UpdatePanelSlide();
}

// Jumps to the end position without a slide, and doesn't call OnPanelOpen.
void SetPanelOpen(int open)
{
    g_nPanelState = open ? kPanelOpen : kPanelClosed;
    UpdatePanelSlide();
}

int GetPanelState()
{
    return g_nPanelState;
}

int IsPanelShown()
{
    // A panel that is still closing counts as shown.
    return g_nPanelState != kPanelClosed;
}

int IsPanelMoving()
{
    return g_nPanelState == kPanelOpening || g_nPanelState == kPanelClosing;
}

float GetPanelProgress()
{
    return g_fPanelProgress;
}

CScreen* GetPanel()
{
    return g_pPanel;
}

CScreen* GetScreen()
{
    return g_pScreen;
}

void LayoutPanel()
{
    if (g_pPanel && g_pPanel->m_bCreated)
        g_pPanel->Layout();
}

void LayoutScreen()
{
    if (g_pScreen && g_pScreen->m_bCreated)
        g_pScreen->Layout();
}

void SetInGameLayout(int flag)
{
    g_bInGameLayout = flag ? 1 : 0;
}

// Also stores the result for the Layout methods. On a screen of 1920 x 1080 the open panel (k = 0)
// leaves 256, 126 to 1886, 1036; closed (k = 1), the area is the whole screen. The in-game layout
// starts it 84 px higher.
GuiRect GetScreenAreaRect()
{
    const auto width = static_cast<int32_t>(g_dwScreenWidth);
    const auto height = static_cast<int32_t>(g_dwScreenHeight);
    const double k = g_dSlideK;
    GuiRect area;
    area.x1 = 256 - Scaled(256, k);
    area.y1 = (g_bInGameLayout ? 42 : 126) - Scaled(126, k);
    area.x2 = width - 34 + Scaled(34, k);
    area.y2 = height - 44 + Scaled(44, k);
    g_rcScreenArea = area;
    return area;
}

int32_t GetScreenAreaBottom()
{
    // Doesn't follow the slide: at a height of 1080 it is 980, or 1064 in the in-game layout.
    return static_cast<int32_t>(g_dwScreenHeight) - 10 - (g_bInGameLayout ? 6 : 90);
}

// Sends a mouse move for the resting cursor, so that a window that moved or scrolled beneath it
// can renew its hover. Nothing is sent during a fade or a slide, when the rows are still on their
// way.
void SendHoverMessage(CWindow* window)
{
    if (!window || !window->m_bCreated || GuiIsFadingOut(nullptr) || IsPanelMoving())
        return;
    const int32_t x = g_Input.nCursorX;
    const int32_t y = g_Input.nCursorY;
    const GuiRect& r = window->m_rcScreen;
    if (x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2)
        window->SendMessage(GM_MOUSEMOVE, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void UpdateGuiFrame()
{
    CGuiLockGuard lock;
    // The order matters: the slide gives the area, the layouts read the area, and the hover
    // messages need the windows in their new places.
    UpdatePanelSlide();
    (void)GetScreenAreaRect();
    if (desktopWnd)
        desktopWnd->SetRect(0, 0, static_cast<int32_t>(g_dwScreenWidth), static_cast<int32_t>(g_dwScreenHeight));
    LayoutPanel();
    LayoutScreen();
    SendHoverMessage(g_pPanel);
    SendHoverMessage(g_pScreen);
    if (GuiIsFadingOut(nullptr) || IsPanelMoving()) {
        // The normal frame step is left out while things move, so this dialog is updated here by
        // itself.
        if (g_pGuiTaskDialog && g_pGuiTaskDialog->m_bCreated)
            g_pGuiTaskDialog->Update();
        // Presses made during the movement are thrown away; left in the queue they would act
        // afterwards on whatever had come to lie there.
        DropQueuedInput();
        return;
    }
    GuiFrameMove();
}

void DrawScreenFrame()
{
    SetGuiDrawStates();
    DrawScreenFrameSkin();
}

// Sets no draw states, so a caller that doesn't come through DrawScreenFrame has to set them
// first.
void DrawScreenFrameSkin()
{
    const GuiRect area = GetScreenAreaRect();
    // One object serves all the pieces, set up anew in each round before it is drawn.
    CSkinFrame piece;
    for (const FramePiece& p : kFramePieces) {
        if (p.bCuts)
            piece.InitFromRect(g_texGuiSkin, p.source, p.cuts[0], p.cuts[1], p.cuts[2], p.cuts[3], 1, 1);
        else
            piece.Init(g_texGuiSkin, p.source, 1, 1);
        const float x = Place(p.x1, area);
        const float y = Place(p.y1, area);
        if (p.bOver)
            piece.Draw(x, y, Place(p.x2, area), Place(p.y2, area), 0);
        else
            piece.DrawNatural(x, y, 0);
    }
    // Both logos are placed relative to the area, so they slide with the frame.
    DrawTexture(g_texProductLogo, static_cast<float>(area.x1 - 204), static_cast<float>(area.y1 - 112));
    DrawTexture(g_texMakerLogoSmall, static_cast<float>(area.x1 - 210), static_cast<float>(area.y2 - 14));
}

void ResetGui()
{
    ResetTooltips();
    // The screens close first, while the textures and the window system they may use still exist.
    CloseScreen(g_pPanel);
    CloseScreen(g_pScreen);
    g_pPanel = nullptr;
    g_pScreen = nullptr;
    // Only cleared, not closed: PushScreen closed each screen when it put it on the stack.
    for (CScreen*& entry : g_ScreenStack)
        entry = nullptr;
    g_nScreenDepth = 0;
    // The pointers are set to null after the release, so a second call doesn't release the sheets
    // again.
    for (Texture** sheet : {&g_texGuiSkin, &g_texGuiSkin2}) {
        if (*sheet)
            ReleaseTexture(*sheet);
        *sheet = nullptr;
    }
    ReleaseGuiSkin();
    GuiShutdown();
}
