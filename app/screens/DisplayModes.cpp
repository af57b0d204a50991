// The display-mode list.
#include "app/screens/DisplayModes.h"

#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/Enumeration.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"

#include <cstdio>
#include <mutex>

// Builds a clickable list of screen sizes from the device's modes and applies the chosen one.
// Build gathers the raw modes, BuildDisplayModeList reduces them to one per size, and the rows
// follow m_aModes in order with the back row last, so that a row number is also an index into
// m_aModes. ItemMessage relies on this to tell a mode from the back row. ChooseMode stores the
// mode in the options, switches the device if needed and builds again so that the marker moves.
CDisplayModesScreen g_DisplayModesScreen;

namespace {

constexpr int32_t kListWidth = 180;
constexpr uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

uint32_t DisplayModeBits(uint32_t bpp)
{
    return bpp == 24 ? 32 : bpp;
}

std::vector<DisplayModeEntry> BuildDisplayModeList(const std::vector<DisplayModeEntry>& aDeviceModes)
{
    std::vector<DisplayModeEntry> list;
    for (const DisplayModeEntry& device : aDeviceModes) {
        DisplayModeEntry mode = device;
        mode.dwBpp = DisplayModeBits(mode.dwBpp);
        bool bListed = false;
        for (DisplayModeEntry& listed : list) {
            if (listed.dwWidth != mode.dwWidth || listed.dwHeight != mode.dwHeight)
                continue;
            bListed = true;
            // Strictly greater, so at equal depth the first mode keeps its index: one size at 16,
            // 32 and 24 bits (indices 0, 1, 2) ends as 32 bits with index 1.
            if (mode.dwBpp > listed.dwBpp) {
                listed.dwBpp = mode.dwBpp;
                listed.dwIndex = mode.dwIndex;
            }
            break;
        }
        // The + 1 keeps a slot for the back row: at most 255 modes are listed and the back row
        // then takes m_aItems[255], the last one. Further sizes are dropped.
        if (!bListed && list.size() + 1 < kMaxDisplayModeRows)
            list.push_back(mode);
    }
    return list;
}

void CDisplayModesScreen::Open()
{
    CMenuList::Open();
    Build();
    SetFocus(1);  // Escape reaches the page only with the keyboard focus
}

void CDisplayModesScreen::Build()
{
    std::vector<DisplayModeEntry> device;
    const uint32_t count = GetDisplayModeCount();
    for (uint32_t i = 0; i < count; ++i) {
        DisplayModeEntry mode{0, 0, 0, i};
        GetDisplayModeInfo(i, &mode.dwWidth, &mode.dwHeight, &mode.dwBpp);
        device.push_back(mode);
    }
    m_aModes = BuildDisplayModeList(device);
    const auto rows = static_cast<int32_t>(m_aModes.size() + 1);
    SetLayout(rows, kListWidth, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
    for (size_t i = 0; i < m_aModes.size(); ++i) {
        const DisplayModeEntry& mode = m_aModes[i];
        const bool bCurrent = mode.dwWidth == g_Options.dwWidth && mode.dwHeight == g_Options.dwHeight;
        char szText[64];
        std::snprintf(szText, sizeof szText, bCurrent ? ">> %ix%i <<" : "%ix%i", static_cast<int>(mode.dwWidth),
                      static_cast<int>(mode.dwHeight));
        m_aItems[i].Init(this, static_cast<int32_t>(i), szText, 1, 1, kWhite);
    }
    m_aItems[m_aModes.size()].Init(this, rows - 1, "<back>", 1, 1, kWhite);
}

void CDisplayModesScreen::ChooseMode(const DisplayModeEntry& mode)
{
    g_sndClickEnter.Play();  // at once: the device reset holds up the frame
    bool bChanged = false;
    bool bWasFullscreen = false;
    {
        std::scoped_lock lock(g_ConfigLock);  // a task's settings save reads the block
        bWasFullscreen = g_Options.bFullscreen != 0;
        PushOptions();
        // Must come before the assignments below, which would make both sides equal.
        bChanged = mode.dwWidth != g_Options.dwWidth || mode.dwHeight != g_Options.dwHeight ||
                   mode.dwBpp != g_Options.dwBpp;
        g_Options.dwWidth = mode.dwWidth;
        g_Options.dwHeight = mode.dwHeight;
        g_Options.dwBpp = mode.dwBpp;
        PopOptions(1);  // keeps the change and saves the settings
    }
    // A click on the current mode still switches when the options had the program in a window;
    // already in full screen with nothing changed, the reset is skipped.
    if (bChanged || !bWasFullscreen)
        if (FAILED(SetFullScreen(mode.dwWidth, mode.dwHeight, mode.dwBpp)))
            (void)DisplayErrorMsg(CDXERR_RESETFAILED, 1);
    Build();
}

int CDisplayModesScreen::OnItemChosen(int)
{
    RequestGuiSound(kGuiSoundCancel);
    (void)PopScreen();
    return 1;
}

int CDisplayModesScreen::ItemMessage(int32_t row, uint32_t message, uint32_t, uint32_t)
{
    if (message != GM_LBUTTONDOWN || row < 0)
        return 0;
    if (static_cast<size_t>(row) < m_aModes.size()) {
        // A copy, because ChooseMode calls Build, which replaces m_aModes and would leave a
        // reference into it dangling.
        const DisplayModeEntry mode = m_aModes[static_cast<size_t>(row)];
        ChooseMode(mode);
        return 1;
    }
    return OnItemChosen(kNoItem);
}
