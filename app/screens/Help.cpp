// The help page.
#include "app/screens/Help.h"

#include "app/screens/Menu.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/Skin.h"

// Paints one fixed text with separators, a picture and icons laid over it. Their heights come from
// line numbers times the small font's line height and share one scroll offset, so they move
// together. Paint sets the content height before UpdateScroll and only then reads the scroll and
// thumb fields; OnMessage passes input to the list's scroll bar handling.
CHelpScreen g_HelpScreen;

namespace {

constexpr const char kHelpText[] =
    "\nControls:\n\n"
    "    Move the mouse to tilt the playfield.\n"
    "    Press 'SPACE' to center the playfield.\n"
    "    Press 'R' to quick restart.\n"
    "    Press 'C' to switch camera angle.\n"
    "\n\n\n\n\n"
    "How to play?\n\n"
    "    Tilt the playfield to roll the balls\n"
    "    into the finish circles displayed as spinning spirals.\n"
    "    A floating number over these finish circles indicate\n"
    "    how many balls are left to be placed there.\n\n\n"
    "List of objects:\n\n\t\t\t\tBalls\n\n"
    "       Balls have different sizes, larger balls are heavier\n"
    "       and slower, while smaller balls are lighter and\n"
    "       quicker.\n\n\t\t\t\tFinishes\n\n"
    "       A finish area is defined by a spinning spiral circle\n"
    "       and a floating number indicating the required\n"
    "       number of balls.\n\n\t\t\t\tHoles\n\n"
    "       Small holes in the table are used to help the balls\n"
    "       stay in position.\n\n\t\t\t\tSprings\n\n"
    "       Springs are used to push the balls away that\n"
    "       touch them.\n\n\t\t\t\tMagnets\n\n"
    "       Magnets are displayed as red or blue circular rings.\n";

// The lines of the text at which the five icons stand (ball, finish, hole, spring, magnet).
constexpr int kIconLines[5] = {24, 30, 36, 41, 46};

}  // namespace

const char* HelpScreen_Text()
{
    return kHelpText;
}

int32_t HelpScreen_ContentHeight()
{
    return static_cast<int32_t>(g_FontSmall.GetLineHeight() * 49.0f);
}

int CHelpScreen::OnMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    return HandleScrollBar(message, static_cast<int32_t>(p1), static_cast<int32_t>(p2));
}

void CHelpScreen::Paint()
{
    m_nContentHeight = HelpScreen_ContentHeight();
    UpdateScroll();
    const float width = static_cast<float>(g_dwScreenWidth);
    const float lineHeight = g_FontSmall.GetLineHeight();
    const float top = static_cast<float>(m_rcScreen.y1);
    const float scroll = static_cast<float>(m_nScroll);
    // The middle of the page lies 108 px right of the screen's middle: a width of 1024 gives 620,
    // and the text then starts at x = 370.
    const float centre = (width + 216.0f) / 2.0f;
    for (int line : {11, 19}) {
        // The 10 is the text's own top offset, so a separator lies at the top of the empty line
        // above "How to play?" (11) or "List of objects:" (19).
        const float y = top - scroll + 10.0f + static_cast<float>(line) * lineHeight;
        g_skinSeparator.Draw(centre - 190.0f, y, centre + 170.0f, y + 4.0f, 0);
    }
    const float y0 = top - scroll - 36.0f;
    if (g_pTexHelpCameras) {
        DrawTexture(g_pTexHelpCameras, centre - 125.0f, y0 + 10.0f * lineHeight);
        for (int i = 0; i < 5; ++i)
            g_skinHelpIcons.DrawNatural(centre - 230.0f, y0 + static_cast<float>(kIconLines[i]) * lineHeight, i);
    }
    g_FontSmall.SetAlign(0);
    g_FontSmall.SetPixelSnap(1);
    g_FontSmall.SetColor(0xFFFFFFFF);
    g_FontSmall.DrawText(kHelpText, centre - 250.0f, top + 10.0f - scroll, 0);
    if (m_bScrollable) {
        const GuiRect& r = m_rcScreen;
        g_skinListTrack.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(r.y1 - 6), static_cast<float>(r.x2),
                             static_cast<float>(r.y2 + 10), 0);
        const int32_t thumbTop = r.y1 + 2 + m_nThumbPos;
        g_skinListThumb.Draw(static_cast<float>(r.x2 - 30), static_cast<float>(thumbTop), static_cast<float>(r.x2),
                             static_cast<float>(thumbTop + m_nThumbSize), 0);
    }
}
