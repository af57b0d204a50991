/*
 * Decides whether the cursor shows during play and draws the tutorial panel from a plain record.
 * UpdateGameCursor tests its cases in order and returns at the first that applies; just the last
 * two change g_fGameCursorVisibility, which carries over from frame to frame and moves by the
 * frame time. The globals defined here are shared with the playing screen.
 */
#include "gui/GameScreen.h"

#include "foundation/Timer.h"
#include "gamedata/Options.h"
#include "gamedata/Replay.h"
#include "graphics/Cursor.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/Screen.h"
#include "gui/Skin.h"
#include "gui/TextButton.h"
#include "input/Input.h"
#include "world/Run.h"

#include <algorithm>
#include <cmath>

const RecordKey* g_pReplayRecord = nullptr;
RecordKey g_TutorialRecord{};
bool g_bShowCongratulations = false;
CScreen* g_pLevelCompleteScreen = nullptr;
float g_fGameCursorVisibility = 1.0f;

namespace {

constexpr uint32_t kCursorHide = 2;
constexpr uint32_t kCursorShow = 1;
constexpr float kCursorRise = 10.0f;      // per second while a menu is up
constexpr float kCursorFall = 2.0f;       // per second otherwise
constexpr float kCursorNearCorner = 200.0f;  // px from the bottom-left corner
constexpr uint32_t kWhite = 0xFFFFFFFF;

void ShowCursorIfChanged(bool bShow)
{
    if (g_bCursorVisible != bShow)
        SetCursorVisible(bShow);
}

}  // namespace

void ResetGameCursorIdle()
{
    g_fGameCursorVisibility = 1.0f;
}

void UpdateGameCursor()
{
    if (g_bSimPaused)
        return;  // the pause shows the cursor
    if (CDXBase::m_bWindowed || !g_Replay.IsRecording()) {
        ShowCursorIfChanged(true);
        return;
    }
    const uint32_t option = g_Options.bFullscreenCursor;
    if (option == kCursorHide) {
        ShowCursorIfChanged(false);
        return;
    }
    if (option == kCursorShow) {
        ShowCursorIfChanged(true);
        return;
    }
    const float dt = g_FrameDelta;
    if (IsPanelShown()) {
        // From 0 the level takes a tenth of a second to reach 1, and the cursor appears only when
        // it is full.
        g_fGameCursorVisibility = std::min(1.0f, g_fGameCursorVisibility + kCursorRise * dt);
        ShowCursorIfChanged(g_fGameCursorVisibility >= 1.0f);
        return;
    }
    // From 1 the level takes half a second to reach 0, and the cursor stays shown until then.
    // Moving the pointer does not raise it; the branch above and ResetGameCursorIdle do.
    g_fGameCursorVisibility = std::max(0.0f, g_fGameCursorVisibility - kCursorFall * dt);
    // Offsets from the bottom-left corner. On a screen 1080 high, a cursor at (30, 1040) gives dx
    // = 30, dy = -40 and a distance of 50, which is within the limit. At 200 or more the level
    // drops to 0 at once instead of fading.
    const auto dx = static_cast<float>(g_Input.nCursorX);
    const auto dy = static_cast<float>(g_Input.nCursorY) - static_cast<float>(g_dwScreenHeight);
    if (std::sqrt(dx * dx + dy * dy) >= kCursorNearCorner)
        g_fGameCursorVisibility = 0.0f;
    ShowCursorIfChanged(g_fGameCursorVisibility > 0.0f);
}

void DrawGamePanel(const GamePanel& panel)
{
    const GuiRect& t = panel.rcTitle;
    const GuiRect& b = panel.rcBody;
    // White keeps a tint left by earlier drawing off the frames; the current specular colour is
    // passed back unchanged.
    SetDrawColor(kWhite, g_DrawSpecularColor);
    g_skinPanelFrame.Draw(static_cast<float>(t.x1), static_cast<float>(t.y1), static_cast<float>(t.x2),
                          static_cast<float>(t.y2), 0);
    g_skinPanelFrame.Draw(static_cast<float>(b.x1), static_cast<float>(b.y1), static_cast<float>(b.x2),
                          static_cast<float>(b.y2), 0);
    if (panel.szTitle) {
        g_FontBig.SetColor(kWhite);
        g_FontBig.SetAlign(1);
        g_FontBig.DrawText(panel.szTitle, static_cast<float>((t.x1 + t.x2) / 2), static_cast<float>(t.y1 + 20), 0);
        // The font is shared, so the centring set for the title is undone for whoever draws with
        // it next.
        g_FontBig.SetAlign(0);
    }
    if (panel.szText) {
        g_FontSmall.SetColor(kWhite);
        g_FontSmall.SetAlign(0);
        g_FontSmall.DrawText(panel.szText, static_cast<float>(b.x1 + 40), static_cast<float>(b.y1 + 20), 0);
    }
    if (panel.pPicture && panel.pPicture->m_pD3DTexture)
        DrawTexture(panel.pPicture, static_cast<float>(b.x1 + panel.nPictureX), static_cast<float>(b.y1 + 20 - 10));
    for (const CTextButton* pButton : panel.pButtons)
        if (pButton)
            pButton->Draw();
}

int ShowLevelComplete()
{
    // Cleared before the switch, so code that runs during SwitchScreen already sees it false.
    g_bShowCongratulations = false;
    SwitchScreen(g_pLevelCompleteScreen);
    return 1;
}

bool IsTutorialReplay()
{
    // Compares addresses, not contents: a copy of the tutorial's record does not count.
    return g_pReplayRecord == &g_TutorialRecord;
}
