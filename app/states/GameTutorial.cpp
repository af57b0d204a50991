// The tutorials' side of the playing state: the check at a start, the window
// before and after a demonstration, the overlay with the tilt indicator, and
// the timed hints.
#include "app/states/Game.h"
#include "app/states/Tutorial.h"

#include "foundation/Matrix.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "gui/GameScreen.h"
#include "gui/Skin.h"
#include "gui/TextButton.h"
#include "gui/Tooltip.h"
#include "input/Controllers.h"
#include "input/Input.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

// Both buttons are set up again by ShowTutorialWindow for each window, since the first one's
// caption depends on the window's kind.
CTextButton g_TutorialWatchButton;
CTextButton g_TutorialPlayButton;

// The position in this list is the tutorial's number. It also picks the title, the text, the row
// of hints, the entry in the replay database and the picture's file, so all of these must keep the
// same order.
const uint32_t g_TutorialLevelIDs[kTutorialCount] = {0x80010001u, 0x80010005u, 0x80010006u};

const char g_szTutorialTitles[kTutorialCount][32] = {
    "Tutorial - Basic Controls",
    "Tutorial - Helping Walls",
    "Tutorial - Holes",
};

// Each text must fit 256 bytes with its terminator. The longest line matters too, since
// TutorialPictureX moves the picture right to clear it.
const char g_szTutorialTexts[kTutorialCount][256] = {
    "\nThe GOAL is to move the\nBALL over the spinning SPIRAL:\n\n\nMove the mouse left/right and\nup/down to tilt "
    "the table accordingly:\n\n\n* TIP: Play slowly and smoothly",
    "\n\n\n\nWalls in the playfield can be\nused to hold back balls until\nyou move other balls in position.\n",
    "\n\nHoles in the ground are used\nto help balls stay in position.\n\n\nOnce a ball is in a hole you need a "
    "little more angle\non the playfield to move the ball out.\n",
};

const TutorialHint g_TutorialHints[kTutorialCount][kTutorialHintsPer] = {
    {
        {"Move mouse left/right\nto tilt the table left/right", -1.0f, 6.2f, kHintFixed1, 0},
        {"Move mouse up/down to tilt the table up/down", 6.2f, 12.0f, kHintFixed1, 0},
        {"To STOP a moving ball\ntilt the table to the opposite direction!", 12.0f, 17.5f, kHintFixed0, 0},
        {"Move the ball here\nto finish the level.", 17.5f, 30.0f, kHintFinish, 0},
        {"", 0.0f, 0.0f, kHintFixed0, 0},
    },
    {
        {"First move both balls down", -1.0f, 4.0f, kHintBall, 0},
        {"Then try to use the wall\nto hold this Ball", 4.0f, 7.5f, kHintBall, 0},
        {"While moving the other\nball into position", 7.5f, 20.0f, kHintBall, 1},
        {"", 0.0f, 0.0f, kHintFixed0, 0},
        {"", 0.0f, 0.0f, kHintFixed0, 0},
    },
    {
        {"Use this hole...", 0.0f, 4.0f, kHintHole, 0},
        {"...to keep this ball in position.", 4.0f, 8.0f, kHintBall, 0},
        {"So you can move the other ball...", 8.0f, 10.0f, kHintBall, 1},
        {"...safely to the finish!", 10.0f, 30.0f, kHintHole, 1},
        {"", 0.0f, 0.0f, kHintFixed0, 0},
    },
};

namespace {

constexpr const char* kTutorialDatabase = "Levels\\tutorials.replayDB";
constexpr int32_t kWindowWidth = 600;
constexpr int32_t kTitleHeight = 64;
constexpr int32_t kBodyBeforeReplay = 280;
constexpr int32_t kBodyAfterReplay = 140;
constexpr int32_t kButtonInset = 32;  // px between a button and the window's side
constexpr uint32_t kControllerButton0 = 1;
constexpr int32_t kPictureX = 315;            // px right of the body's left edge
constexpr int32_t kPictureMargin = 16;        // px of clear border round a tutorial picture's card
constexpr int32_t kPictureGap = 12;           // px between the text and the card
constexpr int32_t kPictureDefaultWidth = 256;
constexpr uint32_t kTiltBoxColour = 0xE06090AC;
constexpr float kHintFadeRate = 10.0f / 3.0f;  // the 0.3 s fade
// Just below 125 (bits 0x42F9FFFF), so that a full tilt moves the dot 74 px, not 75.
constexpr float kTiltDotScaleX = std::bit_cast<float>(0x42F9FFFFu);
// With y tilts from -0.3 to 0.3 the dot moves from 0 to 54 px down the box.
constexpr float kTiltDotScaleY = 90.0f;
constexpr uint32_t kTooltipWatch = 0x54550001;  // owners of the window's tooltips
constexpr uint32_t kTooltipPlay = 0x54550002;

// The full height, title included: 344 px before the demonstration and 204 px after it.
// WindowRects centres the window by it.
int32_t g_nWindowHeight = kTitleHeight + kBodyBeforeReplay;
// These two only point at text and own nothing, so what they point at must outlive the window.
const char* g_szWindowTitle = "";
const char* g_szWindowText = "";
// Static, because g_szWindowText still points here after ShowTutorialWindow has returned.
char g_szAfterReplayText[256] = {};

int32_t ScreenWidth()
{
    return static_cast<int32_t>(g_dwScreenWidth);
}

int32_t ScreenHeight()
{
    return static_cast<int32_t>(g_dwScreenHeight);
}

// The window's title and body frames this frame.
void WindowRects(GuiRect* pTitle, GuiRect* pBody)
{
    const int32_t cx = ScreenWidth() / 2;
    const int32_t cy = ScreenHeight() / 2;
    // On an 800 x 600 screen the window before the demonstration has its top at 300 - 172 = 128.
    // The title then spans 128 to 192 and the body 192 to 472, both from x 100 to 700.
    const int32_t top = cy - g_nWindowHeight / 2;
    *pTitle = {cx - kWindowWidth / 2, top, cx + kWindowWidth / 2, top + kTitleHeight};
    *pBody = {cx - kWindowWidth / 2, top + kTitleHeight, cx + kWindowWidth / 2, cy + g_nWindowHeight / 2};
}

// Init leaves the buttons at 0, 0, so this runs before they are updated or drawn. Working from the
// current screen size each time keeps them on the window's lower edge.
void LayoutButtons()
{
    GuiRect title;
    GuiRect body;
    WindowRects(&title, &body);
    g_TutorialWatchButton.Layout(body.x1 + kButtonInset, body.y2 - 3);
    g_TutorialPlayButton.Layout(body.x2 - kButtonInset, body.y2 - 3);
}

// Where the picture goes, px right of the body's left edge: 315, or further
// right where the longest line of the text would run under the picture's
// card (which lies kPictureMargin px inside the picture), but never out of
// the window.
int32_t TutorialPictureX(const char* szText)
{
    float widest = 0.0f;
    const char* pLine = szText;
    while (pLine && *pLine) {
        const char* pEnd = std::strchr(pLine, '\n');
        // GetLineWidth takes a terminated string, so each line is copied out. The last line has no
        // newline, runs to the terminator and ends the loop; a null or empty text leaves the width
        // at 0.
        const std::string line(pLine, pEnd ? static_cast<size_t>(pEnd - pLine) : std::strlen(pLine));
        widest = std::max(widest, g_FontSmall.GetLineWidth(line.c_str()));
        pLine = pEnd ? pEnd + 1 : nullptr;
    }
    const int32_t pictureWidth = g_pTutorialPicture && g_pTutorialPicture->m_pD3DTexture
                                     ? static_cast<int32_t>(g_pTutorialPicture->m_nWidth)
                                     : kPictureDefaultWidth;
    // With a picture 256 px wide, a widest line of 300 px gives 340 + 12 - 16 = 336, which is used
    // as it is. A line of 320 px gives 356, which is cut to 600 - 256 = 344.
    const auto clear = static_cast<int32_t>(40.0f + widest) + kPictureGap - kPictureMargin;
    // The inner max keeps the upper bound from falling below 315 for a picture wider than 285 px,
    // since std::clamp needs ordered bounds.
    return std::clamp(clear, kPictureX, std::max(kPictureX, kWindowWidth - pictureWidth));
}

// "Play": a live run without the tutorial check.
void ChoosePlay()
{
    // The mode and the replay flag are set before StartLevel, so that the new start already goes
    // by them.
    g_Game.m_nMode = kGameModePlayNoTutorial;
    g_bWatchingReplay = false;
    g_Game.StartLevel();
    ResumeSimulation();
    g_nTutorialWindow = 0;
}

// "Watch replay" and "Replay again": the demonstration, without the check.
void ChooseWatch()
{
    g_Game.m_nMode = kGameModeReplayNoTutorial;
    // The flag also moves the overlay up and turns on the timed hints.
    g_bWatchingReplay = true;
    g_Game.StartLevel();
    ResumeSimulation();
    g_nTutorialWindow = 0;
}

}  // namespace

int Tutorial_Find(uint32_t dwLevelID)
{
    for (int i = 0; i < kTutorialCount; ++i)
        if (g_TutorialLevelIDs[i] == dwLevelID)
            return i;
    return -1;
}

float Tutorial_HintFade(const TutorialHint& hint, float runTime)
{
    // The lower of the two ramps wins. For a hint from 6.2 to 12.0 s, run time 6.35 gives 0.15 /
    // 0.3 = 0.5, and 5.9 gives -1. Only the top is limited, so callers must test for 0 or below. A
    // hint shorter than 0.6 s would never become fully opaque.
    const float a = std::min((runTime - hint.fStart) * kHintFadeRate, (hint.fEnd - runTime) * kHintFadeRate);
    return a >= 1.0f ? 1.0f : a;
}

bool Tutorial_HintAnchor(const TutorialHint& hint, Vec3* pPoint)
{
    // The index is limited to the last object of its list.
    auto pick = [&](const auto& list) -> decltype(list[0]) {
        // The list must not be empty, or the upper bound would be -1, below the lower one. Each
        // case therefore tests for that before it calls pick. With two objects, index 5 picks the
        // second.
        const auto count = static_cast<int32_t>(list.GetCount());
        return list[static_cast<uint32_t>(std::clamp(hint.nAnchorIndex, 0, count - 1))];
    };
    switch (hint.nAnchorKind) {
    case kHintBall:
        if (g_Balls.IsEmpty())
            return false;
        *pPoint = pick(g_Balls)->vPos;
        // This replaces the ball's own height and does not add to it.
        pPoint->z = 2.0f * pick(g_Balls)->R;
        return true;
    case kHintFinish:
        if (g_Finishes.IsEmpty())
            return false;
        *pPoint = pick(g_Finishes)->vPos;
        return true;
    case kHintMushroom:
        if (g_Mushrooms.IsEmpty())
            return false;
        *pPoint = pick(g_Mushrooms)->vPos;
        return true;
    case kHintHole:
        if (g_Holes.IsEmpty())
            return false;
        *pPoint = pick(g_Holes)->vPos;
        return true;
    default:
        return false;
    }
}

void Tutorial_DrawHints(int tutorial, float runTime)
{
    // g_nTutorial is -1 on a level that is no tutorial, and such a value ends here without
    // drawing.
    if (tutorial < 0 || tutorial >= kTutorialCount)
        return;
    const int32_t width = ScreenWidth();
    const int32_t fixedY = ScreenHeight() - 116;  // the overlay's row while a replay is shown
    for (const TutorialHint& hint : g_TutorialHints[tutorial]) {
        if (!hint.szText[0])
            continue;
        const float fade = Tutorial_HintFade(hint, runTime);
        if (fade <= 0.0f)
            continue;
        float x = static_cast<float>(width) * 0.5f;
        float y = static_cast<float>(fixedY);
        // Both fixed kinds keep the centred point set above; the other kinds replace it with the
        // object's place on the screen.
        if (hint.nAnchorKind != kHintFixed0 && hint.nAnchorKind != kHintFixed1) {
            Vec3 point;
            if (!Tutorial_HintAnchor(hint, &point))
                continue;  // nothing of that kind on this level to point at
            // Anchors are in the table's coordinates, so the table's matrix must be applied before
            // the projection. The bubble then follows its object as the table tilts.
            TransformPoint(&point, &g_matTable);
            Vec3 screen;
            ProjectToScreen(&screen, &point);
            x = screen.x;
            y = screen.y;
        }
        TooltipRecord record;
        InitTooltip(&record);
        LayoutTooltip(&record, hint.szText, 0);
        DrawTooltip(record, static_cast<int32_t>(x), static_cast<int32_t>(y), fade);
    }
}

void gsGame::TutorialCheck()
{
    // The number is stored even when a later test ends the check, because the window, the overlay
    // and the hints read it.
    g_nTutorial = m_pLevel ? Tutorial_Find(m_pLevel->GetID()) : -1;
    if (g_nTutorial < 0)
        return;
    (void)g_TutorialReplayDB.Open(kTutorialDatabase, 1);  // a missing database: no window, a normal run
    const ReplayIndexEntry* pEntry = g_TutorialReplayDB.GetEntry(static_cast<uint32_t>(g_nTutorial));
    if (!pEntry || !g_TutorialReplayDB.Has(pEntry->key))
        return;
    // The key is kept in a global because its address is handed on. This comes before the test of
    // the player's records, so the demonstration is selected even when no window is to be offered.
    g_TutorialRecord = pEntry->key;
    SetReplayRecord(&g_TutorialRecord);
    const PlayerProfile* pPlayer = g_pCurrentPlayer;
    const uint32_t playerUID = pPlayer ? pPlayer->dwPlayerUID : 0;
    // A player who already has a record for this level in the local chart gets no prompt. Without
    // a current player the search uses UID 0.
    if (m_pLevel->GetRecords().FindRecordByPlayer(kLocalChart, gameUID, playerUID))
        return;
    g_bTutorialPrompt = true;
    char szPicture[32];
    // File numbers start at 1, so tutorial 0 takes "Levels/tuti01.tga".
    std::snprintf(szPicture, sizeof(szPicture), "Levels/tuti%02i.tga", g_nTutorial + 1);
    g_pTutorialPicture = GetTexture(szPicture);  // a missing picture draws nothing
}

void gsGame::ShowTutorialWindow(int kind)
{
    g_nTutorialWindow = kind;
    // Limited because g_nTutorial may be -1; the first tutorial's title and text then stand in.
    const int tutorial = std::clamp(g_nTutorial, 0, kTutorialCount - 1);
    g_szWindowTitle = g_szTutorialTitles[tutorial];
    // Kind 2 is the window after the demonstration, with a shorter body and its own text. Any
    // other kind gets the tutorial's text.
    if (kind == 2) {
        std::snprintf(g_szAfterReplayText, sizeof(g_szAfterReplayText), "\n\n\t\t\t\t%s",
                      "Now let's see what have you learnt!");
        g_szWindowText = g_szAfterReplayText;
        g_nWindowHeight = kTitleHeight + kBodyAfterReplay;
    } else {
        g_szWindowText = g_szTutorialTexts[tutorial];
        g_nWindowHeight = kTitleHeight + kBodyBeforeReplay;
    }
    g_TutorialWatchButton.Init(0, 0, kind == 2 ? "Replay again" : "Watch replay", kTextButtonLeft, 0);
    g_TutorialPlayButton.Init(0, 0, "Play", kTextButtonRight, 0);
    // One update at once gives the buttons their places before the first draw. It also acts on
    // input from this same frame.
    UpdateTutorialWindow();
}

void gsGame::UpdateTutorialWindow()
{
    // The places must be current before the buttons update and their hover flags are read.
    LayoutButtons();
    g_TutorialWatchButton.Update(g_FrameDelta);
    g_TutorialPlayButton.Update(g_FrameDelta);
    const bool bPressed = g_Input.bMousePressed[0] != 0;
    if (g_TutorialWatchButton.m_bHover) {
        ShowTooltip(kTooltipWatch, "Show me a replay of how to\nfinish this level.", -1, -1, 0);
        if (bPressed) {
            g_sndClickEnter.Play();
            ChooseWatch();
            // Leaving here keeps the second button and the controller from starting the level
            // again in the same frame.
            return;
        }
    }
    if (g_TutorialPlayButton.m_bHover) {
        ShowTooltip(kTooltipPlay,
                    g_nTutorialWindow == 1 ? "I'm a pro, I don't need to see this,\nI want to play!" : "Let's play!",
                    -1, -1, 0);
        if (bPressed) {
            g_sndClickEnter.Play();
            ChoosePlay();
            return;
        }
    }
    // The controller can only choose "Play", whatever the mouse hovers over, and it makes no click
    // sound.
    if (g_nActiveController >= 0 && (g_dwControllerPressed & kControllerButton0))
        ChoosePlay();
}

void gsGame::DrawTutorialWindow()
{
    GamePanel panel;
    WindowRects(&panel.rcTitle, &panel.rcBody);
    LayoutButtons();
    panel.szTitle = g_szWindowTitle;
    panel.szText = g_szWindowText;
    // Only the window before the demonstration has a picture; the shorter one after it goes
    // without.
    panel.pPicture = g_nTutorialWindow == 1 ? g_pTutorialPicture : nullptr;
    panel.nPictureX = TutorialPictureX(g_szWindowText);
    panel.pButtons[0] = &g_TutorialWatchButton;
    panel.pButtons[1] = &g_TutorialPlayButton;
    DrawGamePanel(panel);
}

void gsGame::DrawTutorialOverlay()
{
    const int32_t width = ScreenWidth();
    const int32_t height = ScreenHeight();
    // The row sits 40 px higher during a replay. At a height of 600 it is at 484 instead of 524,
    // so the tilt box ends at 557 instead of 597.
    const int32_t y0 = g_bWatchingReplay ? height - 116 : height - 76;
    const int tutorial = std::clamp(g_nTutorial, 0, kTutorialCount - 1);
    SetDrawColor(0xFFFFFFFF, 0xFF000000);
    g_skinTutorialTitle.Draw(0.0f, 6.0f, static_cast<float>(width), 48.0f, 0);
    g_FontBig.SetColor(0xFFFFFFFF);
    g_FontBig.SetAlign(1);
    g_FontBig.DrawText(g_szTutorialTitles[tutorial], static_cast<float>(width / 2), 14.0f, 0);
    // The font is shared, so the alignment goes back to 0 for whoever draws with it next.
    g_FontBig.SetAlign(0);

    g_skinMousePicture.DrawNatural(static_cast<float>(width / 2 - 140), static_cast<float>(y0), 0);
    DrawFilledRect(static_cast<float>(width / 2 + 40), static_cast<float>(y0 - 27), 100.0f, 100.0f, kTiltBoxColour);
    // The x tilt is subtracted and the y tilt added, so a growing x tilt moves the dot left and a
    // growing y tilt moves it down. A level table gives 37.5, cut to 37, across and 27 down from
    // the box's corner.
    const auto dotX = static_cast<int32_t>((0.3f - g_vTableTilt.x) * kTiltDotScaleX);
    const auto dotY = static_cast<int32_t>((g_vTableTilt.y + 0.3f) * kTiltDotScaleY);
    g_skinTiltDot.DrawNatural(static_cast<float>(width / 2 + 40 + dotX), static_cast<float>(y0 - 27 + dotY), 0);
    // The number is passed without limiting, since Tutorial_DrawHints itself turns away -1.
    if (g_bWatchingReplay)
        Tutorial_DrawHints(g_nTutorial, g_fRunTime);
}
