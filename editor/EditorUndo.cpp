// The undo history.
#include "editor/EditorUndo.h"

#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "world/LevelObject.h"

#include <cstring>

// Keeps the editing history as deep copies of the whole level and puts one of them back on undo or
// redo. PushUndo cuts off the entries behind the position and records the present level at the
// end; Undo and Redo move the position by one and let Restore replace the objects. ResetUndo
// records the starting level at once, since the first undo needs that entry to go back to.
TArray<EditorSnapshot*> g_UndoHistory;
int undo = 0;

namespace {

void CopyLevelName(char* szOut, const char* szName)
{
    const size_t length = strnlen(szName, kEditorLevelSize - 1);
    std::memcpy(szOut, szName, length);
    szOut[length] = '\0';
}

void FillSnapshot(EditorSnapshot* snapshot)
{
    for (const CLevelObject* obj : g_EditorObjects)
        if (CLevelObject* clone = CloneObject(obj))
            snapshot->objects.Add(clone);
    CopyLevelName(snapshot->szLevel, g_szEditorLevel);
}

int LastIndex()
{
    return static_cast<int>(g_UndoHistory.GetCount()) - 1;
}

// The level becomes fresh clones of the snapshot at the position, with its path.
void Restore()
{
    CancelCreation();  // the half-made object is in no snapshot
    // The loop ends only because DeleteLevelObject also takes the object out of g_EditorObjects.
    while (!g_EditorObjects.IsEmpty())
        DeleteLevelObject(g_EditorObjects[0]);
    g_EditorObjects.Clear();
    const EditorSnapshot* snapshot = g_UndoHistory[static_cast<uint32_t>(undo)];
    // The level gets clones, not the snapshot's own objects; otherwise later edits would change
    // the history and both sides would own them.
    for (const CLevelObject* clone : snapshot->objects)
        (void)AddToLevelLists(CloneObject(clone));  // a snapshot holds known kinds only
    CopyLevelName(g_szEditorLevel, snapshot->szLevel);
    Editor_ObjectsReplaced();
}

}  // namespace

EditorSnapshot::EditorSnapshot()
{
    szLevel[0] = '\0';
}

EditorSnapshot::~EditorSnapshot()
{
    ClearObjectList(&objects);
}

EditorSnapshot* AddSnapshot()
{
    EditorSnapshot* snapshot = new EditorSnapshot;
    g_UndoHistory.Add(snapshot);
    return snapshot;
}

EditorSnapshot* TakeSnapshot()
{
    EditorSnapshot* snapshot = new EditorSnapshot;
    FillSnapshot(snapshot);
    return snapshot;
}

void PushUndo()
{
    // With 5 snapshots and undo at 2, entries 4 and 3 are deleted and the new snapshot becomes
    // entry 3.
    while (LastIndex() > undo) {
        const uint32_t last = g_UndoHistory.GetCount() - 1;
        delete g_UndoHistory[last];
        g_UndoHistory.RemoveAt(last);
    }
    FillSnapshot(AddSnapshot());
    undo = LastIndex();
}

int Undo()
{
    if (undo <= 0 || undo > LastIndex())
        return 0;
    --undo;
    Restore();
    return 1;
}

int Redo()
{
    if (undo < 0 || undo >= LastIndex())
        return 0;
    ++undo;
    Restore();
    return 1;
}

void ClearUndo()
{
    while (!g_UndoHistory.IsEmpty()) {
        const uint32_t last = g_UndoHistory.GetCount() - 1;
        delete g_UndoHistory[last];
        g_UndoHistory.RemoveAt(last);
    }
}

void ResetUndo()
{
    ClearUndo();
    undo = 0;
    PushUndo();
}
