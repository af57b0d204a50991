// The network page.
#include "app/screens/Network.h"

#include "app/screens/Menu.h"
#include "gamedata/Options.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"
#include "online/NetDialog.h"
#include "online/NetTasks.h"

#include <cstdio>

CNetworkScreen g_NetworkScreen;

namespace {

constexpr int32_t kRowCount = 7;
constexpr int32_t kListWidth = 420;
constexpr int32_t kAgeRow = 1;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kTipUpdate = 0x4E450001;

}  // namespace

void FormatLastSyncAge(int64_t minutes, char* szOut, size_t capacity)
{
    if (capacity == 0)
        return;
    szOut[0] = '\0';
    if (minutes <= 0)
        return;
    const int64_t hours = minutes / 60;
    const int64_t days = minutes / 1440;
    if (days > 30)
        std::snprintf(szOut, capacity, "(>30 day(s) since last update)");
    else if (days > 0)
        std::snprintf(szOut, capacity, "(%i day(s) since last update)", static_cast<int>(days));
    else if (hours > 0)
        std::snprintf(szOut, capacity, "(%i hour(s) since last update)", static_cast<int>(hours));
    else
        std::snprintf(szOut, capacity, "(%i minute(s) since last update)", static_cast<int>(minutes));
}

void CNetworkScreen::Open()
{
    CMenuList::Open();
    SetLayout(kRowCount, kListWidth, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
    const char* const texts[kRowCount] = {"",
                                          "",
                                          "",
                                          "Network update synchronizes your records with",
                                          "the global records database to share records",
                                          "and replays amongst players.",
                                          ""};
    for (int32_t row = 0; row < kRowCount; ++row)
        m_aRows[row].Init(this, row, texts[row], 0, row == kAgeRow ? 1 : 0, kWhite);
    // Centred 7 px above the first row: with this font's line height the
    // button's lower edge then clears the age line in the row below.
    AddItem(210, -7, "    Update highscores    ");
}

void CNetworkScreen::Paint()
{
    if (g_NetSync.bFinished.load()) {
        g_NetSync.bFinished = 0;
        if (g_NetSync.bSuccess.load()) {
            g_NetSync.bSuccess = 0;
            ReenterScreen();
            return;
        }
    }
    const int64_t now = static_cast<int64_t>(Menu_FileTimeNow());
    const int64_t minutes = (now - static_cast<int64_t>(g_Options.ftLastSync)) / static_cast<int64_t>(kFileTimeMinute);
    char szAge[64];
    FormatLastSyncAge(minutes, szAge, sizeof szAge);
    m_aRows[kAgeRow].SetText(szAge);
    CMenuList::Paint();
    if (hoverWnd == this && m_nHoverLabel == 0)
        ShowTooltip(kTipUpdate, "Click here to synchronize the records database\nand download a list of available updates.",
                    -1, -1, 0);
}

int CNetworkScreen::OnItemChosen(int)
{
    return 1;
}

int CNetworkScreen::ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2)
{
    (void)CMenuList::ItemMessage(row, message, p1, p2);
    return message == GM_LBUTTONDOWN ? 1 : 0;
}

int CNetworkScreen::OnItemClicked(int32_t label)
{
    if (label != 0)
        return 0;
    RequestGuiSound(kGuiSoundEnter);
    g_NetSync.dwSyncLevUID = 0;
    g_NetSync.bRequestStats = 0;
    (void)g_NetSync.Start();  // while a task runs the button only sounds
    return 1;
}

void CNetworkScreen::DrawItem(int32_t x, int32_t y, int32_t row, int hover)
{
    CMenuList::DrawItem(x, y, row, hover);
}

void CNetworkScreen::OnItemChanged(CListItem*)
{
    RequestGuiSound(kGuiSoundLeftRight);
}
