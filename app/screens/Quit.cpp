// The quit page.
#include "app/screens/Quit.h"

#include "app/StateMachine.h"
#include "app/screens/MainMenu.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"

CQuitScreen g_QuitScreen;

namespace {

constexpr int32_t kRowWidth = 320;
constexpr const char* kLabelTexts[2] = {"  Yes  ", "  No  "};
constexpr int32_t kLabelCentreX[2] = {90, 230};
constexpr int32_t kLabelCentreY = 80;

}  // namespace

void CQuitScreen::Open()
{
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    for (int i = 0; i < 2; ++i) {
        m_aLabels[i].Create(0, 0, 0, 0, this, 0);
        m_aLabels[i].m_pFont = &g_FontSmall;
        m_aLabels[i].SetText(kLabelTexts[i]);
    }
    Layout();
}

// The page over the screen area, its column of rows centred; the answers
// centred on their places within the column.
void CQuitScreen::Layout()
{
    const GuiRect& area = g_rcScreenArea;
    SetRect(area.x1, area.y1, area.x2, area.y2);
    const int32_t width = m_rcWindow.x2 - m_rcWindow.x1;
    const int32_t height = m_rcWindow.y2 - m_rcWindow.y1;
    const int32_t rowHeight = static_cast<int32_t>(g_FontSmall.GetLineHeight());
    const int32_t left = (width - kRowWidth) / 2;
    const int32_t top = (height - 4 * rowHeight) / 2;
    for (int i = 0; i < 2; ++i) {
        int32_t size[2] = {0, 0};
        g_FontSmall.MeasureText(kLabelTexts[i], size);
        const int32_t x = left + kLabelCentreX[i] - size[0] / 2 - 6;
        const int32_t y = top + kLabelCentreY - size[1] / 2 - 4;
        m_aLabels[i].SetRect(x, y, x + size[0] + 12, y + size[1] + 8);
    }
}

void CQuitScreen::Paint()
{
    const GuiRect& r = m_rcScreen;
    const int32_t rowHeight = static_cast<int32_t>(g_FontSmall.GetLineHeight());
    const int32_t top = r.y1 + (r.y2 - r.y1 - 4 * rowHeight) / 2;
    g_FontSmall.SetAlign(1);
    g_FontSmall.SetPixelSnap(1);
    g_FontSmall.SetColor(0xFFFFFFFF);
    g_FontSmall.DrawText("Are you sure to quit?", static_cast<float>(r.x1 + r.x2) * 0.5f, static_cast<float>(top), 0);
    g_FontSmall.SetAlign(0);
}

int CQuitScreen::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message == GM_CHILDCLICKED) {
        const CWindow* from = GuiWindowFromParam(p1);
        for (int i = 0; i < 2; ++i)
            if (from == &m_aLabels[i])
                OnItemClicked(i);
        return 1;
    }
    if (message == GM_RBUTTONDOWN || (message == GM_KEYDOWN && p1 == 27)) {
        (void)OnItemChosen(kNoItem);
        return 1;
    }
    return CScreen::OnMessage(message, p1, p2);
}

void CQuitScreen::OnItemClicked(int label)
{
    if (label == kQuitYes) {
        RequestGuiSound(kGuiSoundEnter);
        FadeToState(nullptr);  // the program ends after the fade
    } else if (label == kQuitNo) {
        RequestGuiSound(kGuiSoundEnter);
        SwitchScreen(nullptr);
        SetPanel(&g_MainMenu);
    }
}
