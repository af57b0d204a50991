// The level an editing session works on: its path, and the loads that replace
// its objects (the start of a session, a reload, a file chosen to load), each
// with the undo history they leave behind. Thread: main.
#pragma once

constexpr int kEditorLevelSize = 64;  // g_szEditorLevel holds at most 63 characters

extern char g_szEditorLevel[kEditorLevelSize];  // "Levels/Edited Levels/editor.lev" at start

// Each first cancels a creation in progress and, when the level was read,
// reports that every object was replaced.
// The start of a session: g_szEditorLevel is loaded and becomes the history's
// only snapshot. A level that cannot be read gives 0 and an empty table (the
// border only), so the session never edits the previous level's objects.
[[nodiscard]] int Editor_OpenLevel();
// F3: g_szEditorLevel again; the history then holds the objects before and
// after the reload, at position 1. 0 (and nothing changed) when it cannot be read.
[[nodiscard]] int Editor_ReloadLevel();
// A level file chosen in the Load dialog: as the reload, and the file becomes
// g_szEditorLevel. A path of more than 63 characters, or one that does not
// exist or cannot be read, changes nothing and gives 0.
[[nodiscard]] int Editor_LoadLevelFile(const char* szPath);
// The end of a session: the history and the level emptied.
void Editor_CloseLevel();

// The editor core back to its start: snapping, camera, tools, lists and
// pointers, an empty history at position 0, g_szEditorLevel kept. The world's
// objects are left alone (the world's lists own them).
void EditorCore_Reset();
