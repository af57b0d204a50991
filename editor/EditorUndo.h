// Undo and redo by whole-level snapshots: every recorded change clones every
// object of the level, and undo and redo replace the level's objects by fresh
// clones of the snapshot at the new position. A snapshot also keeps the path
// of the level its objects came from, so stepping back over a load puts both
// the objects and their file back. No depth limit.
// Thread: main.
#pragma once

#include "editor/EditorLevel.h"
#include "foundation/Array.h"

class CLevelObject;

struct EditorSnapshot {
    EditorSnapshot();
    ~EditorSnapshot();  // destroys its clones
    EditorSnapshot(const EditorSnapshot&) = delete;
    EditorSnapshot& operator=(const EditorSnapshot&) = delete;

    TArray<CLevelObject*> objects{2};  // clones in editor order, owned
    char szLevel[kEditorLevelSize];    // g_szEditorLevel when it was taken
};

extern TArray<EditorSnapshot*> g_UndoHistory;  // oldest first, owned
extern int undo;  // the index of the snapshot that matches the level

// Records the level: the redo tail is dropped, a new snapshot of every object
// of g_EditorObjects (and the level's path) is appended, the position is the last.
void PushUndo();
// One step back / forward; 1 when it stepped. A step cancels a creation in
// progress, restores the snapshot's objects and path and reports the
// replacement (Editor_ObjectsReplaced).
int Undo();
int Redo();
// Destroys every snapshot; the position is left to the caller.
void ClearUndo();
// ClearUndo, position 0, PushUndo.
void ResetUndo();
// A new empty snapshot appended to the history.
EditorSnapshot* AddSnapshot();
// A snapshot of the current level that is in no history (the caller owns it).
EditorSnapshot* TakeSnapshot();
