// The editor's single-line edit boxes as GUI windows, and the static label
// beside them. A box keeps its text, selection and caret in an edit-box state
// (EditBoxState.h), draws it, turns mouse presses, keys and characters into
// that state's operations and tells its parent with GM_CHANGED (p1 the box)
// whenever the text changed. Thread: main.
#pragma once

#include "editor/EditBoxState.h"
#include "gui/Window.h"

#include <cstdint>
#include <memory>

// Label and box styles beside those of the base window: the text alignment.
constexpr uint32_t kEditAlignRight = 0x100000;
constexpr uint32_t kEditAlignCentre = 0x200000;

// A static text, vertically centred, aligned by its style.
class CLabel : public CWindow {
public:
    void Paint() override;
};

class CEditBox : public CWindow {
public:
    CEditBox();
    void OnCreate() override;
    // The text from outside (at most 63 characters); no GM_CHANGED.
    void SetText(const char* text) override;
    void Paint() override;
    // Takes the key focus; with flag the whole text is selected. 1.
    int SetFocus(int flag) override;
    // Gives the focus up: value boxes put their canonical text in, caret 0.
    void KillFocus() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;

    CEditBoxState& State() { return *m_pState; }
    const CEditBoxState& State() const { return *m_pState; }
    // The last parse had to clamp (value boxes; the frame is drawn red).
    virtual bool IsClamped() const { return false; }
    // The window text follows the state's (after the state was changed directly).
    void SyncText();

protected:
    explicit CEditBox(std::unique_ptr<CEditBoxState> pState);
    // After a change of the text: the parent is told.
    void Committed();
    EEditAlign Align() const;
    int IndexAt(int32_t screenX) const;

    std::unique_ptr<CEditBoxState> m_pState;
};

// Digits, '-' and '.'; "%.3f"; [-1000, 1000] unclamped unless set otherwise.
class CFloatEditBox : public CEditBox {
public:
    CFloatEditBox();
    CFloatBoxState& Value() { return static_cast<CFloatBoxState&>(*m_pState); }
    const CFloatBoxState& Value() const { return static_cast<const CFloatBoxState&>(*m_pState); }
    void SetValue(float value);
    float GetValue() const { return Value().GetValue(); }
    void SetRange(float minimum, float maximum, bool bClampOn);
    bool IsClamped() const override { return Value().IsClamped(); }

protected:
    explicit CFloatEditBox(std::unique_ptr<CEditBoxState> pState);
};

// The value in degrees, "%.2f", [-360, 360] clamped.
class CAngleEditBox : public CFloatEditBox {
public:
    CAngleEditBox();
    CAngleBoxState& Angle() { return static_cast<CAngleBoxState&>(*m_pState); }
    const CAngleBoxState& Angle() const { return static_cast<const CAngleBoxState&>(*m_pState); }
    // Radians in, wrapped into (-2 pi, 2 pi), shown in degrees.
    void SetRadians(float radians);
    float GetRadians() const { return Angle().GetRadians(); }
};

// Digits and '-'; "%i"; [0, 1000] unclamped unless set otherwise.
class CIntEditBox : public CEditBox {
public:
    CIntEditBox();
    CIntBoxState& Value() { return static_cast<CIntBoxState&>(*m_pState); }
    const CIntBoxState& Value() const { return static_cast<const CIntBoxState&>(*m_pState); }
    void SetValue(int value);
    int GetValue() const { return Value().GetValue(); }
    void SetRange(int minimum, int maximum, bool bClampOn);
    bool IsClamped() const override { return Value().IsClamped(); }
};
