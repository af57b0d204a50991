/*
 * Keeps the tree of GUI windows: linking, teardown, rectangles, default painting, focus, and the
 * way from a point or an id to a window. Create links a window to its parent, computes its
 * rectangles and registers it for the per-frame update; Destroy undoes this for the whole subtree
 * without deleting the objects. Child order is stacking order, with the last child in front. While
 * modalWnd is set, it narrows who receives messages.
 */
#include "gui/Window.h"

#include "graphics/resources/Primitives.h"
#include "graphics/resources/Font.h"
#include "gui/WindowManager.h"

#include <cstring>

TArray<CGuiObject*> g_GuiObjects;

CWindow* desktopWnd = nullptr;
CWindow* modalWnd = nullptr;
CWindow* keyFocusWnd = nullptr;
CWindow* hoverWnd = nullptr;
CWindow* captureWnd = nullptr;
uint32_t g_nGuiUpdateCursor = 0;
CWindow* g_pLastClickWnd = nullptr;
GuiPanelHook g_pfnGuiDrawPanel = nullptr;

namespace {

constexpr uint32_t kCaptionColor = 0xFFFFFFFF;
constexpr uint32_t kDefaultTextColor = 0xFFFFFFFF;
constexpr uint32_t kFrameColor = 0xFF000000;
constexpr int kWindowShadowOffset = 8;  // px right and down

int IndexOf(const TArray<CGuiObject*>& list, const CGuiObject* object)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == object)
            return static_cast<int>(i);
    return -1;
}

int ChildIndex(const CWindow* parent, const CWindow* child)
{
    for (uint32_t i = 0; i < parent->m_Children.GetCount(); ++i)
        if (parent->m_Children[i] == child)
            return static_cast<int>(i);
    return -1;
}

// Copies at most kGuiTextMax characters and terminates.
void CopyText(char* dst, const char* src)
{
    uint32_t n = 0;
    if (src)
        while (n < kGuiTextMax && src[n])
            ++n;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

void RegisterGuiObject(CGuiObject* object)
{
    if (!object || object->m_bRegistered)
        return;
    g_GuiObjects.Add(object);
    object->m_bRegistered = 1;
}

void UnregisterGuiObject(CGuiObject* object)
{
    if (!object)
        return;
    int index = IndexOf(g_GuiObjects, object);
    // The walk raises the cursor before it calls Update, so the window at index 2 runs with cursor
    // 3. If it removes itself or an earlier entry, the later ones move down and the cursor must
    // follow; removing index 3 or later needs no change.
    if (index >= 0) {
        g_GuiObjects.RemoveAt(static_cast<uint32_t>(index));
        // Keep the update walk on the window it would have visited next.
        if (static_cast<uint32_t>(index) < g_nGuiUpdateCursor)
            --g_nGuiUpdateCursor;
    }
    object->m_bRegistered = 0;
}

CGuiObject::~CGuiObject()
{
    // Only a registered object is looked for: global windows are destroyed at
    // program exit, possibly after the list itself.
    if (m_bRegistered)
        UnregisterGuiObject(this);
}

namespace {

uint32_t g_nLastGuiId = 0;

}  // namespace

CWindow::CWindow() : m_pFont(&g_FontGui)
{
    // Skips 0 when the counter wraps, because 0 in a message word means no window.
    if (++g_nLastGuiId == 0)
        ++g_nLastGuiId;
    m_nGuiId = g_nLastGuiId;
    // The update walk is left alone: a window built inside another window's
    // update must neither restart the walk (which would update every window
    // before the cursor twice) nor be skipped; created windows are appended,
    // so the walk reaches it this frame.
}

CWindow::~CWindow()
{
    // A subclass's overrides are gone by now; the plain window destroy runs.
    if (m_bCreated)
        CWindow::Destroy();
    // Nothing may keep pointing at a window that no longer exists.
    if (desktopWnd == this)
        desktopWnd = nullptr;
    if (modalWnd == this)
        modalWnd = nullptr;
    if (keyFocusWnd == this)
        keyFocusWnd = nullptr;
    if (hoverWnd == this)
        hoverWnd = nullptr;
    if (captureWnd == this)
        captureWnd = nullptr;
    if (g_pLastClickWnd == this)
        g_pLastClickWnd = nullptr;
}

// Moves the window to the end of its parent's list, where it is painted last and hit-tested first.
// RemoveChild leaves m_pParent set, which the AddChild call after it relies on.
void CWindow::BringToFront()
{
    if (!m_pParent)
        return;
    m_pParent->RemoveChild(this);
    m_pParent->AddChild(this);
}

void CWindow::Create(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CWindow* parent, uint32_t style)
{
    // Creating twice would link the window into a parent twice.
    if (m_bCreated)
        Destroy();
    GuiRect rect = {x1, y1, x2, y2};
    // PreCreate may change the rectangle and the style through its pointers, so both are stored
    // after it; the parent is passed by value and stays as given.
    PreCreate(&rect, parent, &style);
    m_rcWindow = rect;
    m_dwStyle = style;
    m_bCreated = 1;
    if (!parent && this != desktopWnd)
        parent = desktopWnd;
    m_pParent = parent;
    if (parent) {
        m_Children.Clear();
        parent->AddChild(this);
    }
    // Rectangles come before OnCreate, so that children made there get their right screen
    // positions. Registration comes last: those children stand ahead of this window in the update
    // walk, and GuiWindowFromParam does not find this window until OnCreate has returned.
    UpdateRects();
    OnCreate();
    RegisterGuiObject(this);
}

void CWindow::PreCreate(GuiRect*, CWindow*, uint32_t*) {}

void CWindow::OnCreate() {}

void CWindow::OnDestroy()
{
    KillFocus();
}

// Unregisters first, so the window's id no longer resolves while OnDestroy runs. OnDestroy still
// sees the children and the parent link, which are undone after it. The object stays allocated and
// can be created again.
void CWindow::Destroy()
{
    UnregisterGuiObject(this);
    OnDestroy();
    modalWnd = nullptr;
    while (m_Children.GetCount() > 0) {
        CWindow* child = m_Children[0];
        child->Destroy();
        // A child that did not unlink itself must not stall the loop.
        if (m_Children.GetCount() > 0 && m_Children[0] == child)
            m_Children.RemoveAt(0);
    }
    if (m_pParent)
        m_pParent->RemoveChild(this);
    m_bCreated = 0;
    // The manager's pointers never outlive the window's place in the tree.
    if (keyFocusWnd == this)
        keyFocusWnd = nullptr;
    if (hoverWnd == this)
        hoverWnd = nullptr;
    if (captureWnd == this)
        ReleaseCaptureWnd();  // the system's capture goes with it
    if (g_pLastClickWnd == this)
        g_pLastClickWnd = nullptr;
}

void CWindow::Reserved7(uint32_t) {}

void CWindow::SetText(const char* text)
{
    CopyText(m_szText, text);
}

// The buffer must hold kGuiTextMax + 1 bytes, 64, since no size is passed.
void CWindow::GetText(char* buffer)
{
    if (buffer)
        CopyText(buffer, m_szText);
}

void CWindow::SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_rcWindow = {x1, y1, x2, y2};
    UpdateRects();
}

// GWS_NOFRAME drops everything, caption included, and GWS_CLIENTEDGE wins over GWS_NOEDGE.
// GWS_THINFRAME adds its lines on top of whichever panel was drawn.
void CWindow::Paint()
{
    if ((m_dwStyle & GWS_NOFRAME) || this == desktopWnd)
        return;
    const GuiRect& r = m_rcScreen;
    if (m_dwStyle & GWS_CLIENTEDGE) {
        if (g_pfnGuiDrawPanel)
            g_pfnGuiDrawPanel(2, &r, 6, 0);
    } else if (!(m_dwStyle & GWS_NOEDGE)) {
        // One panel: its shadow first, under it, on the panel's own grid.
        if (g_pfnGuiDrawPanel)
            g_pfnGuiDrawPanel(0, &r, (m_dwStyle & GWS_THICKEDGE) ? 16 : 0, kWindowShadowOffset);
    }
    if (m_dwStyle & GWS_THINFRAME) {
        const float x1 = static_cast<float>(r.x1), y1 = static_cast<float>(r.y1);
        const float x2 = static_cast<float>(r.x2), y2 = static_cast<float>(r.y2);
        DrawLine2D(x1, y1, x2, y1, kFrameColor);
        DrawLine2D(x2, y1, x2, y2, kFrameColor);
        DrawLine2D(x1, y1, x1, y2, kFrameColor);
        DrawLine2D(x1, y2, x2, y2, kFrameColor);
    }
    if ((m_dwStyle & GWS_CAPTION) && m_pFont) {
        m_pFont->SetAlign(0);
        m_pFont->SetColor(kCaptionColor);
        m_pFont->DrawText(m_szText, static_cast<float>(r.x1 + 10), static_cast<float>(r.y1 + 1), 0);
        m_pFont->SetColor(kDefaultTextColor);
    }
}

// Takes the focus but returns 0, which FocusNext reads as a refusal; a subclass that should stop
// the focus walk returns non-zero.
int CWindow::SetFocus(int)
{
    keyFocusWnd = this;
    return 0;
}

void CWindow::KillFocus()
{
    if (keyFocusWnd == this)
        keyFocusWnd = nullptr;
}

void CWindow::FocusNext(int forward)
{
    if (!m_pParent)
        return;
    KillFocus();
    CWindow* w = forward ? NextSibling() : PrevSibling();
    // The sibling walk is cyclic, so coming back to this window ends it; an only child gets itself
    // at once.
    while (w && w != this) {
        if (w->SetFocus(1))
            return;
        w = forward ? w->NextSibling() : w->PrevSibling();
    }
    if (w == this && SetFocus(1))
        KillFocus();
}

int CWindow::OnMessage(uint32_t, uint32_t, uint32_t)
{
    return 0;
}

void CWindow::Update() {}

void CWindow::AddChild(CWindow* window)
{
    m_Children.Add(window);
}

void CWindow::RemoveChild(CWindow* window)
{
    int index = ChildIndex(this, window);
    if (index >= 0)
        m_Children.RemoveAt(static_cast<uint32_t>(index));
}

// The edge inset comes on top of the caption's 12 px: a parentless window at (100, 50)-(300, 200)
// with caption and thick edge has the client area (5, 17)-(195, 145), and its child at (10, 10)
// lands on screen at (115, 77). The children add to this window's screen rectangle, so it must be
// final before they are visited.
void CWindow::UpdateRects()
{
    GuiRect c = {0, 0, m_rcWindow.x2 - m_rcWindow.x1, m_rcWindow.y2 - m_rcWindow.y1};
    if (m_dwStyle & GWS_CAPTION)
        c.y1 += 12;
    int inset = 0;
    if (m_dwStyle & GWS_THICKEDGE)
        inset = 5;
    else if (m_dwStyle & GWS_THINFRAME)
        inset = 1;
    else if (m_dwStyle & GWS_CLIENTEDGE)
        inset = 4;
    c = {c.x1 + inset, c.y1 + inset, c.x2 - inset, c.y2 - inset};
    m_rcClient = c;
    if (m_pParent) {
        const int32_t dx = m_pParent->m_rcScreen.x1 + m_pParent->m_rcClient.x1;
        const int32_t dy = m_pParent->m_rcScreen.y1 + m_pParent->m_rcClient.y1;
        m_rcScreen = {m_rcWindow.x1 + dx, m_rcWindow.y1 + dy, m_rcWindow.x2 + dx, m_rcWindow.y2 + dy};
    } else {
        m_rcScreen = m_rcWindow;
    }
    for (uint32_t i = 0; i < m_Children.GetCount(); ++i)
        m_Children[i]->UpdateRects();
}

CWindow* CWindow::NextSibling() const
{
    if (!m_pParent)
        return nullptr;
    int index = ChildIndex(m_pParent, this);
    if (index < 0)
        return nullptr;
    const uint32_t n = m_pParent->m_Children.GetCount();
    return m_pParent->m_Children[(static_cast<uint32_t>(index) + 1) % n];
}

CWindow* CWindow::PrevSibling() const
{
    if (!m_pParent)
        return nullptr;
    int index = ChildIndex(m_pParent, this);
    if (index < 0)
        return nullptr;
    // Adding n before subtracting keeps the unsigned index from wrapping: index 0 of 3 gives 2.
    const uint32_t n = m_pParent->m_Children.GetCount();
    return m_pParent->m_Children[(static_cast<uint32_t>(index) + n - 1) % n];
}

bool CWindow::IsDescendantOf(const CWindow* ancestor) const
{
    // Starts at the parent, so a window is not its own descendant; PassesModal therefore tests
    // modalWnd itself separately.
    for (const CWindow* w = m_pParent; w; w = w->m_pParent)
        if (w == ancestor)
            return true;
    return false;
}

namespace {

// With a modal window only it and its descendants take part.
bool PassesModal(const CWindow* w)
{
    return !modalWnd || w == modalWnd || w->IsDescendantOf(modalWnd);
}

}  // namespace

int CWindow::SendMessage(uint32_t message, uint32_t p1, uint32_t p2)
{
    // A result of 0 means dropped as well as not handled. The window's own visible flag is tested,
    // not its parents'.
    if (!m_bVisible || !PassesModal(this))
        return 0;
    return OnMessage(message, p1, p2);
}

// Expects the point in the coordinates of the parent's m_rcWindow, which for the root's children
// are screen coordinates. With a parent at (100, 50) and client corner (5, 17), point (120, 80)
// becomes (15, 13), ready to compare with m_rcWindow and to pass to the children. A capture window
// answers before visibility and modality are looked at.
CWindow* CWindow::HitTest(int32_t x, int32_t y)
{
    if (captureWnd)
        return captureWnd;
    if (!m_bVisible)
        return nullptr;
    if (m_pParent) {
        x -= m_pParent->m_rcWindow.x1 + m_pParent->m_rcClient.x1;
        y -= m_pParent->m_rcWindow.y1 + m_pParent->m_rcClient.y1;
    }
    // Runs backwards, so the front child wins. A hit outside the modal subtree is skipped and the
    // search goes on behind it. Children are tried before this window's own rectangle, so they are
    // found even where they stick out of it.
    for (uint32_t i = m_Children.GetCount(); i-- > 0;) {
        CWindow* hit = m_Children[i]->HitTest(x, y);
        if (hit && PassesModal(hit))
            return hit;
    }
    if (x >= m_rcWindow.x1 && x <= m_rcWindow.x2 && y >= m_rcWindow.y1 && y <= m_rcWindow.y2)
        return this;
    return nullptr;
}

void SendGuiMessage(CWindow* window, uint32_t message, uint32_t p1, uint32_t p2)
{
    if (window)
        window->SendMessage(message, p1, p2);
}

uint32_t GuiParam(const CWindow* window)
{
    return window ? window->m_nGuiId : 0;
}

CWindow* GuiWindowFromParam(uint32_t param)
{
    if (param == 0)
        return nullptr;
    for (CGuiObject* object : g_GuiObjects) {
        // The cast needs the list to hold nothing but CWindow objects; GuiFrameMove relies on the
        // same.
        auto* window = static_cast<CWindow*>(object);
        if (window->m_nGuiId == param)
            return window;
    }
    return nullptr;
}
