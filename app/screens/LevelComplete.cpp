// The level-complete window, the congratulations window and the chart places
// they show.
#include "app/screens/LevelComplete.h"

#include "app/screens/PopupMenus.h"
#include "app/states/Game.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "gui/GameScreen.h"
#include "gui/Skin.h"
#include "gui/Tooltip.h"
#include "online/NetTasks.h"
#include "scene/WorldResources.h"
#include "world/Run.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Shows the result of a finished run from g_fFinalTime, the key in g_Replay and the records of
// g_pCurrentLevel. While g_bShowCongratulations is set, CLevelCompleteWnd::Open hands over to the
// congratulations window, whose Continue label clears the flag and switches back. Open picks the
// next level and places the labels, the mouse messages keep the hover flags and start the actions,
// and Paint looks up the chart places anew. Drawing and hit tests share the origin given by
// ContentX and ContentY, so the labels are hit where they are seen.
CLevelCompleteWnd g_LevelCompleteWnd;
CCongratulationsWnd g_CongratulationsWnd;

namespace {

constexpr int32_t kContentWidth = 360;
constexpr int32_t kContentHeight = 400;
constexpr int32_t kHitSlack = 4;  // px below a label that still count as on it
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kNoSpecular = 0xFF000000;
constexpr uint32_t kDifferenceGrey = 0xFFA9A9A9;
constexpr uint32_t kBestTimeBlue = 0xFF6090AC;
constexpr uint32_t kTooltipNext = 0x4C430001;  // owners of the two tooltips
constexpr uint32_t kTooltipSync = 0x4C430002;

constexpr const char* kNextLevelText = "Next Level";
constexpr const char* kSyncText = "    Update highscores    ";
constexpr const char* kCongratulationsText =
    "You have finished all original levels of Zenthar!\n\nBe part of the Zenthar community and share your\n"
    "records with other players in the Network menu!\n\nLook out for new level packs!\n\nThanks for playing!";

// Halves the same sums as ContentX and ContentY, so that the title and the content share one
// centre.
void ScreenCentre(const CWindow& window, int32_t* pX, int32_t* pY)
{
    *pX = (window.m_rcScreen.x1 + window.m_rcScreen.x2) / 2;
    *pY = (window.m_rcScreen.y1 + window.m_rcScreen.y2) / 2;
}

// With ONE and ONE the drawn colour is added to the screen, and black leaves it unchanged.
// Switching off sets ordinary alpha blending rather than whatever was set before.
void SetAdditiveBlend(bool bOn)
{
    if (!g_pd3dDevice)
        return;
    (void)g_pd3dDevice->SetRenderState(D3DRS_SRCBLEND, bOn ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
    (void)g_pd3dDevice->SetRenderState(D3DRS_DESTBLEND, bOn ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

// The "level complete" title, pulsing in size and brightness, added onto the
// screen above the window's centre.
void DrawPulsingTitle(int32_t cx, int32_t cy)
{
    if (!g_pTexLevelComplete)
        return;
    const float t = g_GameTime;
    // The factor swings between 0.6 and 1.0, which gives a grey from about 153 to 255 and never a
    // negative value for the cast. Cosine is even, so the minus sign changes nothing: brightness
    // and size peak together.
    const auto grey = static_cast<uint32_t>((std::cos(-4.0f * t) * 0.2f + 0.8f) * 255.0f);
    const float s = std::cos(4.0f * t) * 0.03f + 0.97f;
    SetAdditiveBlend(true);
    // The brightness has to go into the colour channels, since the additive blend does not look at
    // alpha.
    SetDrawColor(0xFF000000u | (grey << 16) | (grey << 8) | grey, kNoSpecular);
    // Taking off half the scaled size keeps the title centred on a point 205 px above the window's
    // centre while it pulses. At s = 0.94, the smallest, it is about 481 px wide and starts about
    // 241 px left of that point.
    DrawTextureStretched(g_pTexLevelComplete, static_cast<float>(cx) - 256.0f * s,
                         static_cast<float>(cy - 205) - 64.0f * s, 512.0f * s, 128.0f * s);
    // Colour and blend mode are device-wide state, so both are put back before anything else is
    // drawn.
    SetDrawColor(kWhite, kNoSpecular);
    SetAdditiveBlend(false);
}

void DrawRightAligned(CFont& font, const char* szText, float x, float y, uint32_t colour)
{
    // The fonts are shared, so alignment and colour go back to left and white after the text;
    // callers need not restore them.
    font.SetColor(colour);
    font.SetAlign(2);
    font.DrawText(szText, x, y, 0);
    font.SetAlign(0);
    font.SetColor(kWhite);
}

}  // namespace

// ---- Places, differences and ordinals

ChartPlace LevelComplete_FindPlace(const CLevelRecords& records, int chart, const RecordKey& key)
{
    const uint32_t count = records.GetRecordCount(chart);
    for (uint32_t i = 0; i < count; ++i) {
        const RecordEntry* pEntry = records.GetRecord(chart, i);
        if (pEntry->SameKey(key))
            return {true, static_cast<int>(i)};
        // The entries must run from the best time to the worst for this to work. Global times of
        // 10000, 12000 and 15000 ms and an unlisted run of 12500 give index 2, shown as 3rd. An
        // equal time is not later, so the run stands behind it.
        if (chart == kGlobalChart && pEntry->dwTime > key.dwTime)
            return {true, static_cast<int>(i)};
    }
    // Reached with an empty chart, a key missing from the local chart, or a global run slower than
    // every entry.
    return {};
}

const char* OrdinalSuffix(int place)
{
    // The last two digits are tested before the last one: 112 ends in 12 and takes "th", while 122
    // goes on to the switch and takes "nd".
    const int lastTwo = place % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return "th";
    switch (place % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

void FormatPlace(char* szOut, size_t size, const ChartPlace& place)
{
    if (!place.bFound)
        std::snprintf(szOut, size, "n/a");
    else
        std::snprintf(szOut, size, "%i%s", place.nIndex + 1, OrdinalSuffix(place.nIndex + 1));
}

bool LevelComplete_Difference(const CLevelRecords& records, int chart, const RecordKey& key, float finalTime,
                              float* pSeconds)
{
    const RecordEntry* pFirst = records.GetRecord(chart, 0);
    // A run of 10.0 s at the top with 10.5 s behind it gives -0.5; a run of 10.5 s behind a 10.0 s
    // entry gives +0.5. When the run is alone in the chart, entry 1 is null and there is no
    // reference.
    const RecordEntry* pReference = pFirst && pFirst->SameKey(key) ? records.GetRecord(chart, 1) : pFirst;
    *pSeconds = pReference ? finalTime - MsToSeconds(pReference->dwTime) : 0.0f;
    return pReference != nullptr;
}

void FormatDifference(char* szOut, size_t size, float seconds)
{
    char szTime[40];
    FormatTime(szTime, seconds);  // writes the '-' of a negative difference itself
    // Zero counts as positive here, so an equal time gets the plus sign.
    std::snprintf(szOut, size, seconds >= 0.0f ? "(+%s)" : "(%s)", szTime);
}

// ---- The level-complete window

int32_t CLevelCompleteWnd::ContentX() const
{
    return (m_rcScreen.x1 + m_rcScreen.x2) / 2 - kContentWidth / 2;
}

int32_t CLevelCompleteWnd::ContentY() const
{
    return (m_rcScreen.y1 + m_rcScreen.y2) / 2 - kContentHeight / 2;
}

bool CLevelCompleteWnd::HitsLabel(const CLabelButton& label, int32_t x, int32_t y) const
{
    // Label rectangles are relative to the content corner, so the screen point is moved there
    // first. In a window centred on (500, 400) the corner is (320, 200), and the point (500, 480)
    // becomes (180, 280).
    const int32_t dx = x - ContentX();
    const int32_t dy = y - ContentY();
    const GuiRect& r = label.m_rcRect;
    return dx >= r.x1 && dx <= r.x2 && dy >= r.y1 && dy <= r.y2 + kHitSlack;
}

void CLevelCompleteWnd::Open()
{
    // Leaves before Create, so nothing of this window is set up while the congratulations window
    // takes its turn.
    if (g_bShowCongratulations) {
        SwitchScreen(&g_CongratulationsWnd);
        return;
    }
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    m_bNextHover = m_bSyncHover = false;
    // Null is the sign for "no next level" that Paint, SetHover and Close test, so it has to be
    // cleared before the lookup below, which may find nothing or a locked level.
    m_pNextLevel = nullptr;
    CLevel* pNext = GetNextLevel();
    if (pNext && IsLevelUnlocked(pNext)) {
        m_pNextLevel = pNext;
        // The icon is enabled for as long as this window shows it; Close disables it again through
        // m_pNextLevel, which therefore has to keep the same level until then.
        if (Texture* pIcon = pNext->GetIcon())
            pIcon->SetEnabled(1);
        m_NextLabel.Init(&g_FontBig, 180, 355, kNextLevelText);
    }
    // Set up whether or not there is a next level, as the records can be synchronised in either
    // case.
    m_SyncLabel.Init(&g_FontSmall, 180, 275, kSyncText);
}

void CLevelCompleteWnd::Close()
{
    // When Open has handed over, it has neither created a window nor enabled an icon, so there is
    // nothing to undo.
    if (g_bShowCongratulations)
        return;  // the congratulations window stands in for this one
    if (m_pNextLevel)
        if (Texture* pIcon = m_pNextLevel->GetIcon())
            pIcon->SetEnabled(0);
    m_pNextLevel = nullptr;
    Destroy();
}

void CLevelCompleteWnd::Layout()
{
    const GuiRect area = GetScreenAreaRect();
    SetRect(area.x1 - 35, area.y1 - 36, area.x2 + 34, area.y2 + 34);
}

void CLevelCompleteWnd::SetHover(int32_t x, int32_t y)
{
    // The pointer is tested first because the label is initialised only for an open next level;
    // without one, an old rectangle could still be hit.
    m_bNextHover = m_pNextLevel && HitsLabel(m_NextLabel, x, y);
    m_bSyncHover = HitsLabel(m_SyncLabel, x, y);
}

int CLevelCompleteWnd::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    const auto x = static_cast<int32_t>(p1);
    const auto y = static_cast<int32_t>(p2);
    switch (message) {
    case GM_RBUTTONDOWN:
        (void)OnItemChosen(kNoItem);
        return 1;
    case GM_KEYDOWN:
        // 27 is the Escape key, which leaves like the right button. Other keys fall through to the
        // base class.
        if (p1 == 27) {
            (void)OnItemChosen(kNoItem);
            return 1;
        }
        break;
    case GM_MOUSEMOVE:
        SetHover(x, y);
        return 1;
    case GM_LBUTTONDOWN:
        // The hover flags are worked out again from the click's own point, so a click that no
        // mouse move came before still finds its label.
        SetHover(x, y);
        if (m_bNextHover) {
            PlayNextLevel();
        } else if (m_bSyncHover) {
            RequestGuiSound(kGuiSoundEnter);
            g_NetSync.dwSyncLevUID = 0;  // every level
            g_NetSync.bRequestStats = 0;
            (void)g_NetSync.Start();  // refused while another task runs: the click only sounds
        }
        return 1;
    case GM_MOUSELEAVE:
        m_bNextHover = m_bSyncHover = false;
        return 1;
    default:
        break;
    }
    return CScreen::OnMessage(message, p1, p2);
}

void CLevelCompleteWnd::DrawChartRow(int chart, int32_t y) const
{
    const int32_t left = ContentX();
    const int32_t right = left + kContentWidth;
    const CLevel* pLevel = g_pCurrentLevel;
    const RecordKey key = g_Replay.GetKey();
    ChartPlace place;
    float difference = 0.0f;
    bool bReference = false;
    // Without a current level the defaults stay: the place reads "n/a", and the local row still
    // shows a difference of zero.
    if (pLevel) {
        const CLevelRecords& records = pLevel->GetRecords();
        place = LevelComplete_FindPlace(records, chart, key);
        bReference = LevelComplete_Difference(records, chart, key, g_fFinalTime, &difference);
    }
    g_FontSmall.SetColor(kWhite);
    g_FontSmall.DrawText(chart == kLocalChart ? "Local chart position:" : "Global chart position:",
                         static_cast<float>(left), static_cast<float>(y), 0);
    // Stays empty when no difference is shown; the width below depends on that.
    char szDifference[48] = "";
    // The local difference always shows (+0.000 for a run alone in the chart);
    // the global one only against another record.
    if (chart == kLocalChart || bReference) {
        FormatDifference(szDifference, sizeof(szDifference), difference);
        DrawRightAligned(g_FontSmall, szDifference, static_cast<float>(right), static_cast<float>(y + 28),
                         kDifferenceGrey);
    }
    char szPlace[24];
    FormatPlace(szPlace, sizeof(szPlace), place);
    // The place ends 10 px left of the difference however wide that is, or 10 px from the
    // content's right edge when there is none. Both fonts are right-aligned, so only the end point
    // has to be worked out.
    const float differenceWidth = szDifference[0] ? g_FontSmall.GetLineWidth(szDifference) : 0.0f;
    DrawRightAligned(g_FontBig, szPlace, static_cast<float>(right) - differenceWidth - 10.0f,
                     static_cast<float>(y + 22), kWhite);
}

// Needs m_pNextLevel to be set; Paint checks it before the call.
void CLevelCompleteWnd::DrawNextLevelBox() const
{
    const int32_t left = ContentX();
    const int32_t right = left + kContentWidth;
    const int32_t top = ContentY();
    g_skinBox.Draw(static_cast<float>(left), static_cast<float>(top + 379), static_cast<float>(right),
                   static_cast<float>(top + 451), 0);
    // An icon may exist without its texture. It is then left out, and a later paint draws it once
    // the texture is there.
    if (Texture* pIcon = m_pNextLevel->GetIcon(); pIcon && pIcon->m_pD3DTexture)
        DrawTexture(pIcon, static_cast<float>(left + 1), static_cast<float>(top + 380));
    g_FontSmall.SetColor(kWhite);
    g_FontSmall.DrawText(m_pNextLevel->GetName(), static_cast<float>(left + 130), static_cast<float>(top + 387), 0);
    const CLevelRecords& records = m_pNextLevel->GetRecords();
    // An empty chart has no entry 0 to read below, so the box then keeps just the picture and the
    // name.
    if (records.GetRecordCount(kLocalChart) == 0)
        return;
    // The best local time, and under it what that time is.
    char szBest[40];
    FormatTime(szBest, MsToSeconds(records.GetRecord(kLocalChart, 0)->dwTime));
    char szText[96];
    std::snprintf(szText, sizeof(szText), "%s\n%s", szBest, "local best");
    DrawRightAligned(g_FontSmall, szText, static_cast<float>(right - 10), static_cast<float>(top + 413),
                     kBestTimeBlue);
}

void CLevelCompleteWnd::Paint()
{
    // The flag is taken and cleared in one place, so a finished synchronisation sounds once and
    // not on each following paint.
    if (g_NetSync.bFinished.load()) {
        g_NetSync.bFinished = 0;
        RequestGuiSound(kGuiSoundEnter);
    }
    int32_t cx = 0;
    int32_t cy = 0;
    ScreenCentre(*this, &cx, &cy);
    const int32_t top = ContentY();
    const int32_t left = ContentX();
    const int32_t right = left + kContentWidth;
    DrawPulsingTitle(cx, cy);

    char szTime[40];
    FormatTime(szTime, g_fFinalTime);
    char szText[64];
    std::snprintf(szText, sizeof(szText), "Time:  %s", szTime);
    // The 100 leaves 50 px on either side of the text, so the box grows with longer times.
    const auto width = static_cast<int32_t>(g_FontBig.GetLineWidth(szText) + 100.0f);
    g_skinBox.Draw(static_cast<float>(cx - width / 2), static_cast<float>(top + 40), static_cast<float>(cx + width / 2),
                   static_cast<float>(top + 40), 0);
    g_FontBig.SetColor(kWhite);
    g_FontBig.SetAlign(1);
    g_FontBig.DrawText(szText, static_cast<float>(cx), static_cast<float>(top + 56), 0);
    g_FontBig.SetAlign(0);
    g_skinSeparator.Draw(static_cast<float>(left), static_cast<float>(top + 110), static_cast<float>(right),
                         static_cast<float>(top + 114), 0);

    // The places are looked up on every paint, so that the charts a
    // synchronisation brought show at once.
    if (const CLevel* pLevel = g_pCurrentLevel) {
        const RecordKey key = g_Replay.GetKey();
        // These two globals get the index of the record itself. The rows below ask
        // LevelComplete_FindPlace instead, which for the global chart can also answer with the
        // place the run would take.
        g_nLocalChartPos = pLevel->GetRecords().FindRecordIndex(kLocalChart, key);
        g_nGlobalChartPos = pLevel->GetRecords().FindRecordIndex(kGlobalChart, key);
    }
    DrawChartRow(kLocalChart, top + 128);
    DrawChartRow(kGlobalChart, top + 194);
    g_skinSeparator.Draw(static_cast<float>(left), static_cast<float>(top + 313), static_cast<float>(right),
                         static_cast<float>(top + 317), 0);

    if (m_pNextLevel)
        m_NextLabel.Draw(left, top, m_bNextHover ? 1 : 0);
    m_SyncLabel.Draw(left, top, m_bSyncHover ? 1 : 0);
    if (m_pNextLevel)
        DrawNextLevelBox();

    // Next comes before sync, as in the click handling, and one tooltip at most is asked for per
    // paint.
    if (m_bNextHover)
        ShowTooltip(kTooltipNext, "Click here to play the next level.", -1, -1, 0);
    else if (m_bSyncHover)
        ShowTooltip(kTooltipSync,
                    "Click here to synchronize the records database\nand download a list of available updates.", -1,
                    -1, 0);
}

// ---- The congratulations window

void CCongratulationsWnd::Open()
{
    CMenuList::Open();
    SetLayout(2, 360, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
    // Two empty rows that only hold the list's place: no hover bar over the message.
    m_aRows[0].Init(this, 0, "", 0, 1, kWhite);
    m_aRows[1].Init(this, 1, "", 0, 1, kWhite);
    AddItem(180, 195, "Continue");
}

// The window adds a single label, so the number passed in is not looked at.
int CCongratulationsWnd::OnItemClicked(int32_t)
{
    // Must be cleared before the switch: CLevelCompleteWnd::Open tests the flag and would switch
    // straight back here.
    g_bShowCongratulations = false;
    SwitchScreen(&g_LevelCompleteWnd);
    return 1;
}

void CCongratulationsWnd::Paint()
{
    int32_t cx = 0;
    int32_t cy = 0;
    ScreenCentre(*this, &cx, &cy);
    DrawPulsingTitle(cx, cy);
    g_skinPanelFrame.Draw(static_cast<float>(cx - 260), static_cast<float>(cy - 100), static_cast<float>(cx + 260),
                          static_cast<float>(cy + 180), 0);
    g_skinBox.Draw(static_cast<float>(cx - 150), static_cast<float>(cy - 120), static_cast<float>(cx + 150),
                   static_cast<float>(cy - 120), 0);
    g_FontBig.SetColor(kWhite);
    g_FontBig.SetAlign(1);
    g_FontBig.DrawText("Congratulations!", static_cast<float>(cx), static_cast<float>(cy - 106), 0);
    g_FontBig.SetAlign(0);

    char szMessage[256];
    std::snprintf(szMessage, sizeof(szMessage), "%s", kCongratulationsText);
    // Counting starts at 1 because the last line has no break after it: the message has 7 breaks
    // and so 8 lines.
    int lines = 1;
    for (const char* p = szMessage; *p; ++p)
        lines += *p == '\n' ? 1 : 0;
    const float lineHeight = g_FontSmall.GetLineHeight();
    g_FontSmall.SetColor(kWhite);
    g_FontSmall.SetAlign(1);
    // Half the block's height is taken off to centre it on cy + 40. Eight lines of 20 px are 160
    // px high, so the text starts at cy - 40.
    g_FontSmall.DrawText(szMessage, static_cast<float>(cx),
                         static_cast<float>(cy + 40) - lineHeight * static_cast<float>(lines) / 2.0f, 0);
    g_FontSmall.SetAlign(0);
    // The list paints last, so that what it draws lies over the frame and not under it.
    CMenuList::Paint();
}
