// The level editor as a game state: the table from straight above, new
// objects dragged out with ten tools, objects picked, moved, scaled and their
// handles dragged, exact values typed into property panels, every change
// undoable, a play-test of the level and back, and the level written as a
// level text file. Nothing in the program enters this state; tests and tools
// do, through ChangeState with g_LevelEditor. Thread: main.
#pragma once

#include "app/State.h"

#include <cstdint>
#include <string>

enum : int {
    kEditorStateClosed = 0,
    kEditorStateEdit = 1,
    kEditorStatePlayTest = 2,
};

class gsLevelEditor : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    // Steps and draws one frame.
    int32_t Render() override;

    // The edit sub-state's input and drawing.
    void UpdateEditing();
    void DrawEditing();
};

extern gsLevelEditor g_LevelEditor;

extern int g_nEditorState;  // kEditorState*
extern int g_bShowInfo;     // the info text (key I)

// Closed, edit or play-test. Leaving a play-test gives back its meshes;
// every switch resets the run (balls back at their starts). The panel windows
// show in edit only; the play-test button in both.
void SetEditorState(int state);

// The editor's info text as it would be printed (for the debug font, which
// draws nothing unless loaded): mode, undo position, cursor, snap, capture
// mode, the window identities in 64 bits and the current object's dump.
std::string Editor_InfoText();
