// The level being edited: the flat list of every object in editor order beside
// the world's own lists (which own the objects), the tools and what a left
// press creates with each, and the operations that keep the lists in step:
// adding, cloning, deleting, cancelling a creation, selecting, moving and
// scaling the selection. Also the object under creation, the current object
// and the editor's hooks into the windows.
// Thread: main.
#pragma once

#include "foundation/Array.h"
#include "foundation/Vector.h"

class CLevelObject;
struct LevelAssetNames;

// Tools (editorMode); mode n > 0 creates the kind of the table in EditorObjects.cpp.
enum : int {
    kModeModify = 0,
    kModeLine = 1,
    kModeLineEx = 2,
    kModeArc = 3,
    kModeArcEx = 4,
    kModeCircle = 5,
    kModeBall = 6,
    kModeFinish = 7,
    kModeMagnet = 8,
    kModeMushroom = 9,
    kModeHole = 10,
    kModeCount = 11,
};

// What the left mouse button is doing.
enum : int {
    kCaptureNone = 0,
    kCaptureHandles = 1,
    kCaptureMove = 2,
    kCaptureScale = 3,
    kCaptureCreate = 4,
};

// The windows' side of the editor, installed by the editor state; the default
// does nothing.
class IEditorHost {
public:
    virtual ~IEditorHost() = default;
    // Gives up the mouse capture that a drag or a creation took.
    virtual void ReleaseMouseCapture() {}
    // Every object was replaced (undo, redo, a load): objects remembered by
    // address are gone, even where a new one has the same address.
    virtual void ObjectsReplaced() {}
    // The asset names the level writer saves; the default takes the names the
    // loader kept (LevelWriter_NamesFromWorld).
    virtual void GetLevelAssetNames(LevelAssetNames* pNames);
};

IEditorHost& Editor_Host();
void Editor_SetHost(IEditorHost* pHost);  // null restores the default

extern TArray<CLevelObject*> g_EditorObjects;  // editor order; does not own
extern CLevelObject* g_pCreating;              // dragged out while captureMode is 4
extern CLevelObject* g_pCurrentObject;         // the object the property panel shows
extern int captureMode;
extern int editorMode;
// Counts the times every object was replaced (see IEditorHost::ObjectsReplaced).
extern unsigned g_nObjectsGeneration;

// The tool's name for the info text ("MODIFY", "NEW LINE", ...); "" past the table.
const char* EditorMode_GetName(int mode);
// The object a left press in a creating mode makes at point, or null for
// "MODIFY" and modes past the table.
CLevelObject* EditorMode_CreateObject(int mode, const Vec3* point);

// Appends obj to the world list of its kind and to g_EditorObjects; obj.
// An object of no known kind is not taken: null, and obj stays the caller's.
CLevelObject* AddToLevelLists(CLevelObject* obj);
// g_EditorObjects := walls, finishes, balls, magnets, springs, holes, winds.
void RebuildEditorList();
// A new object of src's kind with every field of src; its handle list and
// active handle point at its own handles. Meshes are not copied (they are
// built when a play-test or the drawing needs them), nor a ball's finish
// (an object of the source's level). Null for an unknown kind.
CLevelObject* CloneObject(const CLevelObject* src);
// Removes obj from g_EditorObjects and from its world list, and destroys it when
// a world list held it. Nothing for null.
void DeleteLevelObject(CLevelObject* obj);
void DeleteSelectedObjects();
// Throws away the object under creation: captureMode 0, no current object,
// the mouse released. Nothing without one.
void CancelCreation();
void DeselectAll();
// Destroys every object of a list, last first; the storage is kept / freed.
void DeleteAllObjects(TArray<CLevelObject*>* list);
void ClearObjectList(TArray<CLevelObject*>* list);

// The nearest object whose distance to point is below radius (ties: the
// earlier in editor order), or null.
CLevelObject* Editor_FindHovered(const Vec3* point, float radius);
// Every object is asked to pick a handle at point; true when any did.
bool Editor_PickHandles(const Vec3* point);
void Editor_MoveHandles(const Vec3* point);
// A handle drag ends: every active handle is let go.
void Editor_ReleaseHandles();
// Move and scale of the selection. A ball moved or scaled starts its runs
// where it now stands, so play-tests and saved levels keep the change.
void Editor_TranslateSelection(const Vec3* delta);
void Editor_ScaleSelection(const Vec3* pivot, float factor);
// The per-frame scale factor of a mouse movement of dy world units up the table.
float Editor_ScaleFactor(float dy);
// A ball's start follows its position and radius.
void Editor_KeepBallStart(CLevelObject* obj);
// The object under creation, else the only selected object, else null.
CLevelObject* Editor_FindCurrentObject();
// Handles show on selected objects; unselected ones let go of their handle.
void Editor_SyncHandles();
int Editor_CountSelected();

// Called whenever the level's objects were replaced as a whole: no current
// object, the generation counted, the host told.
void Editor_ObjectsReplaced();

// g_EditorObjects emptied (the world's lists own the objects), no object under
// creation, no current object, captureMode 0, "MODIFY".
void EditorObjects_Reset();
