// The options page.
#include "app/screens/OptionsScreen.h"

#include "app/screens/DisplayModes.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/Enumeration.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Tooltip.h"
#include "input/Controllers.h"
#include "sound/Sound.h"

#include <cstdio>
#include <mutex>

COptionsScreen g_OptionsScreen;

namespace {

constexpr int32_t kListWidth = 400;
constexpr int32_t kSliderWidth = 110;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kTipOwner = 0x4F500000;

constexpr OptionRow kAllRows[] = {
    {EOptionRow::Header, "GRAPHICS"},
    {EOptionRow::DisplayMode, "\tDisplay mode..."},
    {EOptionRow::Fullscreen, "\tFullscreen"},
    {EOptionRow::Detail, "\tDetail"},
    {EOptionRow::DrawMirror, "\tDraw Mirror"},
    {EOptionRow::Blank, ""},
    {EOptionRow::Header, "CONTROL"},
    {EOptionRow::ControlType, "\tControl type"},
    {EOptionRow::Sensitivity, "\tSensitivity"},
    {EOptionRow::InvertY, "\tInvert vertically"},
    {EOptionRow::FullscreenCursor, "\tFullscreen cursor"},
    {EOptionRow::Blank, ""},
    {EOptionRow::Header, "AUDIO"},
    {EOptionRow::MusicVolume, "\tMusic volume"},
    {EOptionRow::SoundVolume, "\tSound volume"},
    {EOptionRow::Blank, ""},
    {EOptionRow::Header, "NETWORK"},
    {EOptionRow::AutoSync, "\tAuto synchronize"},
};
static_assert(sizeof kAllRows / sizeof kAllRows[0] == kMaxOptionRows);

const char* TooltipOf(EOptionRow kind)
{
    switch (kind) {
    case EOptionRow::DisplayMode: return "Change fullscreen display resolution";
    // The window's accelerator for the switch is Alt+Enter.
    case EOptionRow::Fullscreen: return "Switch between fullscreen and windowed mode.\nPress Alt+Enter for the same effect.";
    case EOptionRow::Detail: return "Set graphics detail.\nLower the detail if you\nencounter performance issues.";
    case EOptionRow::DrawMirror: return "Show mirror image on the playfield.\nRequires more graphics processing.";
    case EOptionRow::Sensitivity: return "Set control sensitivity.\nHigher value means larger\nplayfield movement.";
    case EOptionRow::InvertY: return "Invert control movement vertically.";
    case EOptionRow::FullscreenCursor: return "Set the visibility of the mouse cursor\nwhen playing in fullscreen mode.";
    case EOptionRow::ControlType: return "Select control type.";
    case EOptionRow::MusicVolume: return "Set music volume.\nUse 0%% to turn music off.";
    case EOptionRow::SoundVolume: return "Set soundFX volume.\nUse 0%% to turn sound off.";
    case EOptionRow::AutoSync: return "Change automatic network update settings.\nOff / Daily / Weekly";
    default: return nullptr;
    }
}

const char* YesNo(uint32_t flag)
{
    return flag ? "[ Yes ]" : "[ No ]";
}

bool IsSlider(EOptionRow kind)
{
    return kind == EOptionRow::Detail || kind == EOptionRow::Sensitivity || kind == EOptionRow::MusicVolume ||
           kind == EOptionRow::SoundVolume;
}

}  // namespace

int32_t ComposeOptionRows(bool bWindowedPossible, bool bStencil, bool bController, OptionRow* aOut)
{
    int32_t count = 0;
    for (const OptionRow& row : kAllRows) {
        if ((row.kind == EOptionRow::Fullscreen && !bWindowedPossible) ||
            (row.kind == EOptionRow::DrawMirror && !bStencil) || (row.kind == EOptionRow::ControlType && !bController))
            continue;
        aOut[count++] = row;
    }
    return count;
}

const char* DetailValueText(float value)
{
    if (value < 0.3f)
        return "Low";
    if (value < 0.6f)
        return "Medium";
    return "High";
}

void OptionValueText(EOptionRow kind, char* szOut, size_t capacity)
{
    if (capacity == 0)
        return;
    szOut[0] = '\0';
    switch (kind) {
    case EOptionRow::Fullscreen: std::snprintf(szOut, capacity, "%s", YesNo(g_Options.bFullscreen)); break;
    case EOptionRow::DrawMirror: std::snprintf(szOut, capacity, "%s", YesNo(g_Options.bDrawMirror)); break;
    case EOptionRow::InvertY: std::snprintf(szOut, capacity, "%s", YesNo(g_Options.bInvertY)); break;
    case EOptionRow::ControlType:
        if (g_nActiveController < 0 || static_cast<uint32_t>(g_nActiveController) >= g_Controllers.GetCount())
            std::snprintf(szOut, capacity, "[ Mouse ]");
        else
            std::snprintf(szOut, capacity, "[ %s ]",
                          FilterControllerName(g_Controllers[static_cast<uint32_t>(g_nActiveController)].GetName()));
        break;
    case EOptionRow::FullscreenCursor:
        std::snprintf(szOut, capacity, "%s", g_Options.bFullscreenCursor == 0 ? "[ Hide ]" : "[ Show ]");
        break;
    case EOptionRow::AutoSync:
        std::snprintf(szOut, capacity, "%s",
                      g_Options.nAutoSync == 0 ? "[ Off ]" : (g_Options.nAutoSync == 1 ? "[ Daily ]" : "[ Weekly ]"));
        break;
    default: break;
    }
}

void CycleController()
{
    const int count = static_cast<int>(g_Controllers.GetCount());
    if (g_nActiveController >= 0 && g_nActiveController < count && g_Controllers[g_nActiveController].Stop)
        g_Controllers[static_cast<uint32_t>(g_nActiveController)].Stop();
    int next = -1;
    for (int i = g_nActiveController + 1; i < count && next < 0; ++i) {
        const ControllerEntry& entry = g_Controllers[static_cast<uint32_t>(i)];
        if (entry.IsAvailable && entry.IsAvailable())
            next = i;
    }
    std::scoped_lock lock(g_ConfigLock);  // a task's settings save reads the block
    if (next < 0) {
        g_nActiveController = -1;
        g_Options.szController[0] = '\0';
        return;
    }
    const ControllerEntry& entry = g_Controllers[static_cast<uint32_t>(next)];
    if (entry.Start)
        (void)entry.Start();
    g_nActiveController = next;
    std::snprintf(g_Options.szController, sizeof g_Options.szController, "%s",
                  entry.GetName ? FilterControllerName(entry.GetName()) : "");
}

void COptionsScreen::Open()
{
    CMenuList::Open();
    m_nRows = ComposeOptionRows(g_bWindowedPossible, g_dwStencilBits != 0, AnyControllerAvailable() != 0, m_aRows);
    SetLayout(m_nRows, kListWidth, static_cast<int32_t>(g_FontSmall.GetLineHeight()));
    for (int32_t& row : m_anRowOf)
        row = -1;
    int text = 0;
    int slider = 0;
    for (int32_t row = 0; row < m_nRows; ++row) {
        const OptionRow& spec = m_aRows[row];
        m_anRowOf[static_cast<int>(spec.kind)] = row;
        if (!IsSlider(spec.kind)) {
            // Headers and blank rows are read, not chosen.
            const bool bChosen = spec.kind != EOptionRow::Header && spec.kind != EOptionRow::Blank;
            m_aTextItems[text++].Init(this, row, spec.szText, bChosen ? 1 : 0, 0, kWhite);
            continue;
        }
        float value = 0.0f;
        float step = 0.1f;
        float knob = 0.2f;
        switch (spec.kind) {
        case EOptionRow::Detail:
            value = g_Options.fDetail;
            step = 0.5f;
            knob = 0.5f;
            break;
        case EOptionRow::Sensitivity: value = g_Options.fSensitivity; break;
        case EOptionRow::MusicVolume: value = g_Options.fMusicVolume; break;
        default: value = g_Options.fSoundVolume; break;
        }
        m_aSliders[slider++].Init(this, row, spec.szText, kSliderWidth, value, step, knob, 0);
    }
    UpdateValueTexts();
    if (const int32_t row = RowOf(EOptionRow::Detail); row >= 0)
        OnItemChanged(m_Items[static_cast<uint32_t>(row)]);
    SetFocus(1);  // Escape reaches the page only with the keyboard focus
}

void COptionsScreen::UpdateValueTexts()
{
    for (int32_t row = 0; row < m_nRows; ++row) {
        const EOptionRow kind = m_aRows[row].kind;
        if (IsSlider(kind) || static_cast<uint32_t>(row) >= m_Items.GetCount() || !m_Items[static_cast<uint32_t>(row)])
            continue;
        char szValue[64];
        OptionValueText(kind, szValue, sizeof szValue);
        m_Items[static_cast<uint32_t>(row)]->SetValueText(szValue);
    }
}

void COptionsScreen::Paint()
{
    CMenuList::Paint();
    UpdateValueTexts();
    if (m_nHoverRow >= 0 && m_nHoverRow < m_nRows)
        if (const char* szTip = TooltipOf(m_aRows[m_nHoverRow].kind))
            ShowTooltip(kTipOwner + static_cast<uint32_t>(m_nHoverRow), szTip, -1, -1, 0);
}

void COptionsScreen::OnItemChanged(CListItem* item)
{
    RequestGuiSound(kGuiSoundLeftRight);
    if (!item)
        return;
    int32_t row = -1;
    for (uint32_t i = 0; i < m_Items.GetCount(); ++i)
        if (m_Items[i] == item)
            row = static_cast<int32_t>(i);
    if (row < 0 || row >= m_nRows)
        return;
    const float value = static_cast<CSliderItem*>(item)->m_fValue;
    std::scoped_lock lock(g_ConfigLock);  // a task's settings save reads the block
    switch (m_aRows[row].kind) {
    case EOptionRow::Detail:
        g_Options.fDetail = value;
        item->SetValueText(DetailValueText(value));
        break;
    case EOptionRow::Sensitivity: g_Options.fSensitivity = value; break;
    case EOptionRow::MusicVolume:
        g_Options.fMusicVolume = value;
        SetMusicVolume(value);
        break;
    case EOptionRow::SoundVolume:
        g_Options.fSoundVolume = value;
        SetSoundVolume(value);
        break;
    default: break;
    }
}

int COptionsScreen::ItemMessage(int32_t row, uint32_t message, uint32_t p1, uint32_t p2)
{
    (void)CMenuList::ItemMessage(row, message, p1, p2);
    if (message != GM_LBUTTONDOWN)
        return 0;
    return RowAction(row) ? 1 : 0;
}

bool COptionsScreen::RowAction(int32_t row)
{
    if (row < 0 || row >= m_nRows)
        return false;
    switch (m_aRows[row].kind) {
    case EOptionRow::DisplayMode:
        RequestGuiSound(kGuiSoundEnter);
        (void)PushScreen(&g_DisplayModesScreen);
        return true;
    case EOptionRow::Fullscreen: {
        // Played at once: the device reset holds up the frame.
        g_sndClickLeftRight.Play();
        {
            std::scoped_lock lock(g_ConfigLock);
            g_Options.bFullscreen = g_Options.bFullscreen ? 0 : 1;
        }
        if (FAILED(CDXBase::ToggleFullscreen()))
            (void)DisplayErrorMsg(CDXERR_RESETFAILED, 1);
        UpdateValueTexts();
        return true;
    }
    case EOptionRow::DrawMirror:
    case EOptionRow::InvertY: {
        RequestGuiSound(kGuiSoundLeftRight);
        std::scoped_lock lock(g_ConfigLock);
        uint32_t& flag = m_aRows[row].kind == EOptionRow::DrawMirror ? g_Options.bDrawMirror : g_Options.bInvertY;
        flag = flag ? 0 : 1;
        UpdateValueTexts();
        return true;
    }
    case EOptionRow::FullscreenCursor: {
        RequestGuiSound(kGuiSoundLeftRight);
        std::scoped_lock lock(g_ConfigLock);
        g_Options.bFullscreenCursor = (g_Options.bFullscreenCursor - 1) & 1;
        UpdateValueTexts();
        return true;
    }
    case EOptionRow::AutoSync: {
        RequestGuiSound(kGuiSoundLeftRight);
        std::scoped_lock lock(g_ConfigLock);
        g_Options.nAutoSync = (g_Options.nAutoSync + 1) % 3;
        UpdateValueTexts();
        return true;
    }
    case EOptionRow::ControlType:
        RequestGuiSound(kGuiSoundLeftRight);
        CycleController();
        UpdateValueTexts();
        return true;
    default:
        return false;
    }
}
