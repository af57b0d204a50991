// Loading levels into the editor.
#include "editor/EditorLevel.h"

#include "editor/EditorCamera.h"
#include "editor/EditorObjects.h"
#include "editor/EditorSnap.h"
#include "editor/EditorUndo.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "world/Level.h"
#include "world/WorldHooks.h"

#include <cstring>

// Decides which level an editing session works on and swaps its objects in. Each load cancels an
// unfinished creation before touching the world, then rebuilds the flat object list from the
// world's lists and resets the undo history around the new objects. Opening falls back to an empty
// level on failure, while a reload or a chosen file leaves everything as it was.
char g_szEditorLevel[kEditorLevelSize] = "Levels/Edited Levels/editor.lev";

namespace {

void SetLevelName(const char* szPath)
{
    const size_t length = strnlen(szPath, kEditorLevelSize - 1);
    std::memcpy(g_szEditorLevel, szPath, length);
    g_szEditorLevel[length] = '\0';
}

// After a load the old objects are gone: the flat list is rebuilt at once.
void AfterLoad()
{
    RebuildEditorList();
    Editor_ObjectsReplaced();
}

// Loads szPath; on success the history is [before, after] at position 1.
// On failure the level and the history stay as they were.
int LoadWithHistory(const char* szPath)
{
    // Must come before the snapshot, or the half-drawn object would become part of the "before"
    // state that undo returns to.
    CancelCreation();
    EditorSnapshot* before = TakeSnapshot();
    if (!LoadLevel(szPath)) {
        LogPrintf("Editor: level '%s' could not be read\n", szPath);
        delete before;
        return 0;
    }
    ClearUndo();
    g_UndoHistory.Add(before);
    // With "before" at position 0, the PushUndo below can record the loaded objects as the next
    // step, so one undo brings back the old level.
    undo = 0;
    SetLevelName(szPath);
    AfterLoad();
    PushUndo();
    return 1;
}

}  // namespace

int Editor_OpenLevel()
{
    CancelCreation();
    int result = LoadLevel(g_szEditorLevel);
    if (!result) {
        LogPrintf("Editor: level '%s' could not be read, starting an empty one\n", g_szEditorLevel);
        char szFolder[kEditorLevelSize];
        GetFolderPart(szFolder, g_szEditorLevel);
        (void)LoadLevelFromMem("", szFolder);  // always 1
    }
    AfterLoad();
    ClearUndo();
    undo = 0;
    PushUndo();
    return result;
}

int Editor_ReloadLevel()
{
    char szPath[kEditorLevelSize];
    // SetLevelName copies with memcpy, so passing g_szEditorLevel itself would make source and
    // destination overlap.
    std::memcpy(szPath, g_szEditorLevel, sizeof(szPath));
    return LoadWithHistory(szPath);
}

int Editor_LoadLevelFile(const char* szPath)
{
    if (!szPath || std::strlen(szPath) >= static_cast<size_t>(kEditorLevelSize)) {
        LogPrintf("Editor: level path too long, not loaded\n");
        return 0;
    }
    if (!World_Files().Exists(szPath))
        return 0;
    return LoadWithHistory(szPath);
}

void Editor_CloseLevel()
{
    // Goes first, because DeleteLevelObject destroys only what a world list still holds, and
    // ClearLevel empties those lists.
    CancelCreation();
    ClearUndo();
    undo = 0;
    ClearLevel();
    g_EditorObjects.Clear();
    Editor_ObjectsReplaced();
}

void EditorCore_Reset()
{
    EditorSnap_Reset();
    EditorCamera_Reset();
    EditorObjects_Reset();
    ClearUndo();
    undo = 0;
}
