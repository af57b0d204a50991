// GUI windows: rectangles with a parent, ordered children, a text, a style and a
// font, drawn inside the back buffer and talking through plain-number messages.
// Thread: main, or a task thread holding the GUI lock.
#pragma once

#include "foundation/Array.h"

#include <cstdint>

class CFont;

// GUI messages: p1 and p2 are 32-bit words; a handler returns non-zero when it
// handled the message.
constexpr uint32_t GM_CLICKED = 16;
constexpr uint32_t GM_CHILDCLICKED = 17;
constexpr uint32_t GM_CHANGED = 18;
constexpr uint32_t GM_MOUSEMOVE = 256;
constexpr uint32_t GM_LBUTTONDOWN = 257;
constexpr uint32_t GM_LBUTTONUP = 258;
constexpr uint32_t GM_RBUTTONDOWN = 259;
constexpr uint32_t GM_RBUTTONUP = 260;
constexpr uint32_t GM_MOUSEENTER = 261;
constexpr uint32_t GM_MOUSELEAVE = 262;
constexpr uint32_t GM_LBUTTONDBLCLK = 263;
constexpr uint32_t GM_KEYDOWN = 512;
constexpr uint32_t GM_KEYUP = 513;
constexpr uint32_t GM_CHAR = 514;
constexpr uint32_t GM_DIALOGOK = 768;
constexpr uint32_t GM_DIALOGCANCEL = 769;
constexpr uint32_t GM_DRAWITEM = 0x100000;
constexpr uint32_t GM_ITEMCLICK = 0x200000;

// Style bits of the base window.
constexpr uint32_t GWS_NOEDGE = 0x2;
constexpr uint32_t GWS_THICKEDGE = 0x100;
constexpr uint32_t GWS_THINFRAME = 0x200;
constexpr uint32_t GWS_CLIENTEDGE = 0x400;
constexpr uint32_t GWS_CAPTION = 0x800;
constexpr uint32_t GWS_NOFRAME = 0x2000;

constexpr uint32_t kGuiTextMax = 63;  // characters kept of a window text

// Right and bottom edges belong to the rectangle.
struct GuiRect {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

class CGuiObject {
public:
    CGuiObject() = default;
    CGuiObject(const CGuiObject&) = delete;
    CGuiObject& operator=(const CGuiObject&) = delete;
    virtual ~CGuiObject();

    uint32_t m_bRegistered = 0;  // set while the object is in g_GuiObjects
};

class CWindow : public CGuiObject {
public:
    CWindow();
    ~CWindow() override;

    virtual void BringToFront();
    virtual void Create(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CWindow* parent, uint32_t style);
    virtual void PreCreate(GuiRect* rect, CWindow* parent, uint32_t* style);
    virtual void OnCreate();
    virtual void OnDestroy();
    virtual void Destroy();
    virtual void Reserved7(uint32_t);
    virtual void SetText(const char* text);
    virtual void GetText(char* buffer);
    virtual void SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    virtual void Paint();
    virtual int SetFocus(int flag);
    virtual void KillFocus();
    virtual void FocusNext(int forward);
    virtual int OnMessage(uint32_t message, uint32_t p1, uint32_t p2);
    virtual void Update();
    virtual void AddChild(CWindow* window);
    virtual void RemoveChild(CWindow* window);

    // Client and screen rectangles of this window and, recursively, its children.
    void UpdateRects();
    // The sibling after or before this one, cyclically; null without parent or
    // when this window is not among the parent's children.
    CWindow* NextSibling() const;
    CWindow* PrevSibling() const;
    // True when ancestor is found walking up from the parent.
    bool IsDescendantOf(const CWindow* ancestor) const;

    // Message dispatch and hit test of the window manager.
    int SendMessage(uint32_t message, uint32_t p1, uint32_t p2);
    CWindow* HitTest(int32_t x, int32_t y);

    uint32_t m_bCreated = 0;
    uint32_t m_bVisible = 1;
    GuiRect m_rcWindow = {};  // in the parent's client coordinates
    GuiRect m_rcClient = {};  // relative to the window's own top-left corner
    GuiRect m_rcScreen = {};
    CWindow* m_pParent = nullptr;
    char m_szText[256] = {};
    uint32_t m_dwStyle = 0;
    CFont* m_pFont = nullptr;
    TArray<CWindow*> m_Children{16};
    // A number that names this window in a 32-bit message word (GuiParam);
    // unique for the program's run, never 0.
    uint32_t m_nGuiId = 0;
};

// Every created window in creation order; the window manager updates each per frame.
extern TArray<CGuiObject*> g_GuiObjects;
void RegisterGuiObject(CGuiObject* object);
void UnregisterGuiObject(CGuiObject* object);

// The GUI's shared state (owned by the window manager).
extern CWindow* desktopWnd;   // the root window, default parent of every window
extern CWindow* modalWnd;     // only it and its descendants get input while set
extern CWindow* keyFocusWnd;  // receives keys; null means the root
extern CWindow* hoverWnd;     // under the mouse this frame
extern CWindow* captureWnd;   // gets every mouse hit while set
extern uint32_t g_nGuiUpdateCursor;  // index of the per-frame update walk
extern CWindow* g_pLastClickWnd;     // the double-click memory

// Hook for the skin's frame panels (installed by the skin code): draws a panel
// of the given edge texture (0 window edge, 1 its shadow, 2 client edge) with a
// border size over a screen rectangle; with a shadow offset above 0 the window
// edge's shadow is drawn first, on the same grid moved right and down by the
// offset. Null draws no panels.
using GuiPanelHook = void (*)(int texture, const GuiRect* rect, int border, int shadowOffset);
extern GuiPanelHook g_pfnGuiDrawPanel;

// CWindow::SendMessage that accepts a null window.
void SendGuiMessage(CWindow* window, uint32_t message, uint32_t p1, uint32_t p2);

// A window as a message word (the p1 of GM_CHILDCLICKED and the dialogs'
// messages): pointers do not fit in 32 bits, so windows travel by their id.
// 0 for null.
uint32_t GuiParam(const CWindow* window);
// The created window that a message word names, or null when it names none
// (also when that window was destroyed in the meantime).
CWindow* GuiWindowFromParam(uint32_t param);
