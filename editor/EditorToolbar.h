// The editor's windows as a set: the toolbar with its seventeen buttons, the
// play-test button, their creation and per-frame layout (sliding outward
// while the screen fades), and their end with the editor. Thread: main.
#pragma once

#include "gui/Button.h"
#include "gui/Window.h"

#include <cstdint>

constexpr int kToolbarButtons = 17;
constexpr int kToolbarModify = 2;   // the first tool button
constexpr int kToolbarSpring = 12;  // the last tool button
constexpr int kToolbarUndo = 13;
constexpr int kToolbarRedo = 14;

class CEditorToolbar : public CWindow {
public:
    void OnCreate() override;
    void Paint() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Checks "Modify" (and unchecks the other tools), as the Space key does.
    void CheckModify();
    // The tool a button index sets, or -1 for a button that is no tool.
    static int ToolOfButton(int index);

    CButton m_Buttons[kToolbarButtons];
};

// "Play >>" in edit, "<< Editor " in play-test; a click switches the sub-state.
// A play-test is refused while an object is half made.
class CPlayTestButton : public CButton {
public:
    void OnCreate() override;
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    void UpdateText();
};

extern CEditorToolbar g_EditorToolbar;
extern CPlayTestButton g_PlayTestButton;

// Creates the five windows (a second call replaces them, so no window is
// made twice) and shows the four panels in edit only.
void CreateEditorWindows();
// Every editor window destroyed (the editor's end): none stays on screen.
void DestroyEditorWindows();
// The desktop over the screen and each window at its place, slid by the fade.
void LayoutEditorWindows();
// The four panel windows shown in edit only; the play-test button always.
void ShowEditorWindows(int bEditing);

// A window's rectangle moved outward from the screen centre by
// (1 - fade level)^2 x 100 pixels along the line through its centre.
GuiRect SlideRect(const GuiRect& rect, float fadeLevel, int screenWidth, int screenHeight);
