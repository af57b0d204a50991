// Typed text end to end: SDL keyboard and text events on the offscreen video
// driver become window messages, the framework's window procedure queues them
// in the input manager, and the window manager's frame delivers them to the
// focus window as key and character messages: CP-1252 bytes (sign-extended),
// Backspace, Tab, Enter and Escape as the characters 8, 9, 13 and 27, and the
// repeats of a held key. A field that edits its text as an edit box does, and
// a menu list that goes back on Escape, take them.
#include "GuiScript.h"

#include "graphics/DXBase.h"
#include "gui/MenuList.h"
#include "platform/window/PlatformWindow.h"

#include <SDL.h>

#include <string>

namespace {

// Edits its text by the characters it is sent: printable bytes are appended,
// 8 takes the last one back, 13 commits, 27 empties; 9 is noted.
class CTypingField : public CWindow {
public:
    int OnMessage(uint32_t message, uint32_t p1, uint32_t) override
    {
        if (message != GM_CHAR)
            return message == GM_KEYDOWN || message == GM_KEYUP;
        const char c = static_cast<char>(p1);
        m_Chars.push_back(static_cast<int32_t>(p1));
        if (c == 8) {
            if (!m_Text.empty())
                m_Text.pop_back();
        } else if (c == 13) {
            m_Committed = m_Text;
        } else if (c == 27) {
            m_Text.clear();
        } else if (c == 9) {
            ++m_nTabs;
        } else if (static_cast<unsigned char>(c) >= 32) {
            m_Text.push_back(c);
        }
        return 1;
    }
    std::string m_Text;
    std::string m_Committed;
    std::vector<int32_t> m_Chars;
    int m_nTabs = 0;
};

class CBackList : public CMenuList {
public:
    int OnItemChosen(int item) override
    {
        m_Chosen.push_back(item);
        return 1;
    }
    std::vector<int> m_Chosen;
};

class TextEntry : public GuiScriptFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Window_InitVideo()) << SDL_GetError();
        const WindowDesc desc{"Zenthar", 800, 600, false, 0, 0, CDXBase::WndProc};
        m_hWnd = Window_Create(desc);
        ASSERT_NE(m_hWnd, nullptr) << SDL_GetError();
        Pump(false);  // the creation's own messages
        m_Hooks = g_DXHooks;
        g_DXHooks.pfnInputKeyDown = [](uint32_t key) { g_Input.OnKeyDown(key); };
        g_DXHooks.pfnInputKeyUp = [](uint32_t key) { g_Input.OnKeyUp(key); };
        g_DXHooks.pfnInputChar = [](uint32_t character) { g_Input.OnChar(static_cast<char>(character)); };
        GuiScriptFixture::SetUp();
    }
    void TearDown() override
    {
        GuiScriptFixture::TearDown();
        g_DXHooks = m_Hooks;
        Window_Destroy(m_hWnd);
        Pump(false);
    }
    // Takes the window's messages; the key and character messages go through
    // the framework's window procedure, as the message loop sends them.
    static void Pump(bool bDispatch = true)
    {
        MSG msg;
        while (Window_PeekMessage(&msg))
            if (bDispatch && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR))
                Window_DispatchMessage(&msg);
    }
    static void PushKey(SDL_Keycode key, bool bDown = true, bool bRepeat = false)
    {
        SDL_Event event{};
        event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = key;
        event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = bRepeat ? 1 : 0;
        SDL_PushEvent(&event);
    }
    static void PushText(const char* szUtf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, szUtf8, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }
    HWND m_hWnd = nullptr;
    DXFrameworkHooks m_Hooks{};
};

}  // namespace

TEST_F(TextEntry, TypedTextReachesTheFocusWindowAsCharacters)
{
    CTypingField field;
    field.Create(100, 100, 300, 130, nullptr, 0);
    field.SetFocus(1);
    PushText("Z\xC3\xA9");  // Z, e-acute
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE, true, true);  // held: the repeat takes the Z too
    PushKey(SDLK_BACKSPACE, false);
    PushText("x");
    PushText("x");  // a held letter repeats as text
    PushText("\xC3\xBC\xE2\x82\xAC\xE4\xB8\x80");  // u-umlaut, the euro sign and a CJK character (dropped)
    PushKey(SDLK_TAB);
    PushKey(SDLK_RETURN);
    Pump();
    Frame(-1, -1);
    EXPECT_EQ(field.m_Chars, (std::vector<int32_t>{'Z', -23, 8, 8, 'x', 'x', -4, -128, 9, 13}));
    EXPECT_EQ(field.m_Committed, "xx\xFC\x80");
    EXPECT_EQ(field.m_nTabs, 1);
    PushKey(SDLK_ESCAPE);
    Pump();
    Frame(-1, -1);
    EXPECT_EQ(field.m_Text, "");
    field.Destroy();
}

TEST_F(TextEntry, EscapeTakesAFocusedMenuListBack)
{
    CBackList list;
    list.Create(0, 0, 800, 600, nullptr, GWS_NOFRAME);
    list.SetLayout(3, 400, 40);
    list.SetFocus(1);
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_ESCAPE, false);
    PushKey(SDLK_a);  // another key: no step back
    Pump();
    Frame(-1, -1);
    EXPECT_EQ(list.m_Chosen, (std::vector<int>{kNoItem}));
    list.Destroy();
}
