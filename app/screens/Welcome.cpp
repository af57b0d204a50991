// The welcome panel of a first run.
#include "app/screens/Welcome.h"

#include "app/screens/PlayerScreens.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"

CWelcomePanel g_WelcomePanel;

namespace {

constexpr uint32_t kWelcomeItemStyle = 0x40901;  // as the main menu's items

}  // namespace

void CWelcomePanel::Open()
{
    // Created without a size; Layout gives the window its place before the item is added.
    Create(0, 0, 0, 0, nullptr, GWS_NOFRAME);
    Layout();
    m_Item.Create(0, 0, 0, 0, this, kWelcomeItemStyle);
    m_Item.m_pFont = &g_FontBig;
    m_Item.SetChecked(1);
    // As if the item had been clicked: the first-player page opens at once.
    SendGuiMessage(this, GM_CHILDCLICKED, GuiParam(&m_Item), 0);
    m_Item.SetText("Welcome!");
    Layout();
}

void CWelcomePanel::Close()
{
    // The item goes before the window that is its parent.
    m_Item.Destroy();
    CScreen::Close();
}

void CWelcomePanel::Layout()
{
    const GuiRect area = g_rcScreenArea;
    SetRect(area.x1 - 256, area.y1 - 126, area.x1 - 42, area.y2 + 44);
    const int32_t height = m_rcWindow.y2 - m_rcWindow.y1;
    // Puts the 44 px high item 10 px below the window's middle: a height of 570 gives 590 / 2 - 22
    // = 273, so it spans 273 to 317 around 295.
    const int32_t y = (height + 20) / 2 - 22;
    m_Item.SetRect(16, y, 194, y + 44);
}

int CWelcomePanel::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    if (message == GM_CHILDCLICKED) {
        // Open sends this message itself, so the sound and the page switch also happen without a
        // click. A click from another child is taken without effect.
        if (GuiWindowFromParam(p1) == &m_Item) {
            RequestGuiSound(kGuiSoundEnter);
            SwitchScreen(&g_NewPlayerScreen);
        }
        return 1;
    }
    return CScreen::OnMessage(message, p1, p2);
}

void CWelcomePanel::Paint()
{
    DrawScreenFrame();
    const GuiRect& r = m_Item.m_rcScreen;
    // The slot is 6 px wider than the item on both sides and sits 2 px higher.
    g_skinItemSlot.Draw(static_cast<float>(r.x1 - 6), static_cast<float>(r.y1 - 2), static_cast<float>(r.x2 + 6),
                        static_cast<float>(r.y2 - 2), 0);
}
