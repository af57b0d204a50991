// Where the editor hands over to the rest of the program: the menu state it
// goes back to, the screen fade its windows slide with, and the run of a
// play-test (the game's own frame step and drawing of the world).
// Thread: main.
#pragma once

// The toolbar's Exit: fade out to the menu state with the enter click.
void Editor_RequestMenuState();
// The screen fade's level, 1 when fully shown.
float Editor_GetFadeLevel();
// 1 while a screen fade runs.
int Editor_IsFading();

// A play-test: its meshes built and the run started; one frame of the run
// (countdown, simulation and game camera); its drawing; and its end, which
// gives back what the start built.
void EditorPlayTest_Begin();
void EditorPlayTest_Frame();
void EditorPlayTest_Draw();
void EditorPlayTest_End();

// Every mesh the world drawing needs, from the current objects: walls, holes,
// springs with their rings, the table frame, the ground and the shadow disc.
void BuildPlayTestGeometry();
// Gives back what BuildPlayTestGeometry made (holes and springs keep their
// own parts until they are deleted).
void FreePlayTestGeometry();
