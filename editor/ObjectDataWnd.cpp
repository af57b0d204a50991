// The Object data window and the property panels.
#include "editor/ObjectDataWnd.h"

#include "editor/EditorObjects.h"
#include "editor/EditorUndo.h"
#include "editor/PanelFields.h"
#include "world/LevelObject.h"

#include <algorithm>

// Keeps a panel of labelled boxes matched to the object being edited. Each update compares the
// current object and the objects' generation with those last seen, and replaces the panel when
// they differ. A new panel builds its boxes from the kind's layout and fills them from the object;
// typed values travel back as change messages, are stored and then recorded for undo. The panel
// keeps no object pointer of its own but works on g_pCurrentObject, so the update must run after
// the selection changes and before the boxes are used.
CObjectDataWnd g_ObjectDataWnd;

namespace {

constexpr uint32_t kLabelStyle = 2;
constexpr uint32_t kBoxRight = 0x100402;  // right-aligned text
constexpr uint32_t kBoxLeft = 0x402;
constexpr int32_t kRowHeight = 20;

struct Span {
    int32_t x1;
    int32_t x2;
};

// Where a kind puts a row's label and boxes.
struct RowPlace {
    Span label;
    Span boxes[2];
    uint32_t style;
};

// Gives x positions inside the panel; the caller works out y from the row. One box spans 60 to
// 140. Two boxes share the space up to 140, split at 90 for lines and at 85 for other kinds, with
// a narrower label. The second span stays empty for a single box and must not be used then.
RowPlace PlaceRow(int kind, int row, int nBoxes)
{
    const bool bLine = kind == kObjectLine || kind == kObjectLineEx;
    const bool bPlain = kind == kObjectCircle || kind == kObjectMagnet;
    RowPlace place{{0, 60}, {{60, 140}, {0, 0}}, bPlain ? kBoxLeft : kBoxRight};
    if (nBoxes == 2) {
        if (bLine) {
            place.label = {0, 35};
            place.boxes[0] = {40, 90};
        } else {
            place.label = {0, 30};
            place.boxes[0] = {bPlain ? 35 : 30, 85};
        }
        place.boxes[1] = {bLine ? 90 : 85, 140};
    }
    // The first row of this kind is left-aligned, overriding the style chosen above; its other
    // rows keep right alignment.
    if (kind == kObjectLineEx && row == 0)
        place.style = kBoxLeft;
    return place;
}

std::unique_ptr<CEditBox> MakeBox(EPanelBox kind)
{
    switch (kind) {
    case EPanelBox::Angle:
        return std::make_unique<CAngleEditBox>();
    case EPanelBox::Count:
        return std::make_unique<CIntEditBox>();
    case EPanelBox::Position: {
        auto box = std::make_unique<CFloatEditBox>();
        box->SetRange(-10.0f, 10.0f, true);  // the clamped kind
        return box;
    }
    default:
        return std::make_unique<CFloatEditBox>();
    }
}

}  // namespace

// ---- CPropertyPanel

CPropertyPanel::CPropertyPanel(int kind) : m_nKind(kind), m_pLayout(PropertyPanel_GetLayout(kind)) {}

// The check skips a panel that was never created or has already been destroyed, as DestroyPanel
// does before it frees one.
CPropertyPanel::~CPropertyPanel()
{
    // The boxes are members: they leave the tree before they are freed.
    if (m_bCreated)
        Destroy();
}

void CPropertyPanel::OnCreate()
{
    m_Labels.clear();
    m_Boxes.clear();
    // A kind without a layout gives an empty panel and leaves the parent's title alone.
    if (!m_pLayout)
        return;
    if (m_pParent)
        m_pParent->SetText(m_pLayout->szTitle);
    for (int row = 0; row < m_pLayout->nRows; ++row) {
        const PanelRow& info = m_pLayout->pRows[row];
        const RowPlace place = PlaceRow(m_nKind, row, info.nBoxes);
        const int32_t y1 = row * kRowHeight;
        const int32_t y2 = y1 + kRowHeight;
        auto label = std::make_unique<CLabel>();
        label->Create(place.label.x1, y1, place.label.x2, y2, this, kLabelStyle);
        label->SetText(info.szLabel);
        m_Labels.push_back(std::move(label));
        for (int column = 0; column < info.nBoxes; ++column) {
            std::unique_ptr<CEditBox> box = MakeBox(info.box);
            box->Create(place.boxes[column].x1, y1, place.boxes[column].x2, y2, this, place.style);
            // The slot takes ownership, and the box itself stays at the same address when the
            // vector grows, so pointers to it in the window tree remain valid.
            m_Boxes.push_back(BoxSlot{std::move(box), row, column});
        }
    }
    Refresh();
}

void CPropertyPanel::OnDestroy()
{
    CWindow::OnDestroy();
    // The children go with the window; the objects stay until the panel does.
}

CEditBox* CPropertyPanel::GetBox(int row, int column) const
{
    for (const BoxSlot& slot : m_Boxes)
        if (slot.nRow == row && slot.nColumn == column)
            return slot.pBox.get();
    return nullptr;
}

void CPropertyPanel::Refresh()
{
    if (!g_pCurrentObject)
        return;
    for (BoxSlot& slot : m_Boxes) {
        // Fills the box's state first; SyncText then brings the visible text in line with it.
        PropertyPanel_RefreshBox(g_pCurrentObject, slot.nRow, slot.nColumn, &slot.pBox->State());
        slot.pBox->SyncText();
    }
}

void CPropertyPanel::OnValueChanged(CEditBox* box)
{
    if (!g_pCurrentObject)
        return;
    // The slot supplies the row and column that tell which field to write. A box from elsewhere
    // matches no slot and stores nothing.
    for (const BoxSlot& slot : m_Boxes)
        if (slot.pBox.get() == box)
            (void)PropertyPanel_StoreBox(g_pCurrentObject, slot.nRow, slot.nColumn, &box->State());
}

int CPropertyPanel::OnMessage(uint32_t message, uint32_t p1, uint32_t /*p2*/)
{
    if (message != GM_CHANGED)
        return 0;
    CWindow* child = GuiWindowFromParam(p1);
    for (const BoxSlot& slot : m_Boxes) {
        if (slot.pBox.get() == child) {
            OnValueChanged(slot.pBox.get());
            // Comes after the store, so the undo step is taken with the new value already in the
            // object.
            PushUndo();
            break;
        }
    }
    return 1;
}

// ---- CObjectDataWnd

void CObjectDataWnd::DestroyPanel()
{
    if (!m_pPanel)
        return;
    // Destroying clears every pointer the window manager holds to the panel
    // and its boxes (hover, capture, key focus, last click).
    std::unique_ptr<CPropertyPanel> panel = std::move(m_pPanel);
    // The member is already null here, so a call that reaches this window during the destruction
    // finds no panel. The local pointer frees the panel on return.
    panel->Destroy();
}

void CObjectDataWnd::ForgetObject()
{
    m_bForget = true;
}

void CObjectDataWnd::UpdatePanel()
{
    // The address alone is not enough, since a new object can be allocated where an old one was;
    // the generation and the forget flag cover that case.
    if (m_bForget || g_pCurrentObject != m_pPanelObject || m_nGeneration != g_nObjectsGeneration) {
        m_bForget = false;
        // Recorded even when no panel follows, so an object without a layout does not cause a
        // rebuild on every frame.
        m_pPanelObject = g_pCurrentObject;
        m_nGeneration = g_nObjectsGeneration;
        DestroyPanel();
        if (m_pPanelObject && m_bCreated && PropertyPanel_GetLayout(m_pPanelObject->GetType())) {
            m_pPanel = std::make_unique<CPropertyPanel>(m_pPanelObject->GetType());
            // The height of 1 is provisional; FitToPanel below sets the real one.
            m_pPanel->Create(0, 0, m_rcClient.x2 - m_rcClient.x1, 1, this, 2);
        }
    }
    // Outside a capture the boxes are left alone, so a refresh does not replace text that is being
    // typed.
    if (m_pPanel && captureMode != kCaptureNone)
        m_pPanel->Refresh();
    FitToPanel();
}

void CObjectDataWnd::FitToPanel()
{
    // Collapsing first lets the window shrink as well as grow, as the old height plays no part.
    m_rcWindow.y2 = m_rcWindow.y1;
    if (m_pPanel) {
        int32_t bottom = 0;
        for (CWindow* child : m_pPanel->m_Children)
            bottom = std::max(bottom, child->m_rcWindow.y2 + m_pPanel->m_rcClient.y1);
        // The client area starts below the caption and the edge.
        UpdateRects();
        // With the window at 50, its client area 20 down and five rows of 20, this gives 50 + 20 +
        // 100 + 8 = 178.
        const int32_t fitted = m_rcWindow.y1 + m_rcClient.y1 + bottom + 8;
        if (fitted > m_rcWindow.y2)
            m_rcWindow.y2 = fitted;
    }
    UpdateRects();
    if (m_pPanel) {
        m_pPanel->m_rcWindow = {0, 0, m_rcClient.x2 - m_rcClient.x1, m_rcClient.y2 - m_rcClient.y1};
        m_pPanel->UpdateRects();
    }
}

// The height passed in has no effect: fitting replaces y2 with one that suits the panel.
void CObjectDataWnd::SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    m_rcWindow = {x1, y1, x2, y2};
    FitToPanel();
    UpdateRects();
}

void CObjectDataWnd::RemoveChild(CWindow* window)
{
    CWindow::RemoveChild(window);
    // The panel had put its own title on this window, so the general one returns when it goes.
    SetText("Object Data");
}

void CObjectDataWnd::OnDestroy()
{
    DestroyPanel();
    m_pPanelObject = nullptr;
    // Makes a window that is created again build its panel at the next update.
    m_bForget = true;
    CWindow::OnDestroy();
}
