// The Object data window and its property panels: for the current object a
// panel of labelled boxes, one row per property, that shows the object's
// fields and writes a typed value into the object at once (with an undo
// step). While the mouse drags or creates, the boxes follow the object every
// frame. Thread: main.
#pragma once

#include "editor/EditBox.h"
#include "gui/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

class CLevelObject;
struct PanelLayout;

// The panel of one object kind, built from the kind's rows.
class CPropertyPanel : public CWindow {
public:
    explicit CPropertyPanel(int kind);
    ~CPropertyPanel() override;
    // Sets the parent's text to the title, builds the labels and boxes, refreshes.
    void OnCreate() override;
    void OnDestroy() override;
    // GM_CHANGED from a box: its value into the current object, then an undo step.
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Every box from the current object, with the rows' ranges.
    virtual void Refresh();
    virtual void OnValueChanged(CEditBox* box);

    int GetKind() const { return m_nKind; }
    // The box of (row, column), or null.
    CEditBox* GetBox(int row, int column) const;
    int GetBoxCount() const { return static_cast<int>(m_Boxes.size()); }

private:
    struct BoxSlot {
        std::unique_ptr<CEditBox> pBox;
        int nRow;
        int nColumn;
    };
    int m_nKind;
    const PanelLayout* m_pLayout;
    std::vector<std::unique_ptr<CLabel>> m_Labels;
    std::vector<BoxSlot> m_Boxes;
};

class CObjectDataWnd : public CWindow {
public:
    // The panel follows g_pCurrentObject (a new one whenever it changed or the
    // objects were replaced); while a capture runs it is refreshed; then the
    // window is fitted to it.
    void UpdatePanel();
    void FitToPanel();
    // The panel is rebuilt at the next update even for an object at the same address.
    void ForgetObject();
    void SetRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void RemoveChild(CWindow* window) override;
    void OnDestroy() override;

    CPropertyPanel* GetPanel() const { return m_pPanel.get(); }
    const CLevelObject* GetPanelObject() const { return m_pPanelObject; }

private:
    void DestroyPanel();

    std::unique_ptr<CPropertyPanel> m_pPanel;
    CLevelObject* m_pPanelObject = nullptr;
    unsigned m_nGeneration = 0;
    bool m_bForget = true;
};

extern CObjectDataWnd g_ObjectDataWnd;
