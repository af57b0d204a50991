// The flat object list and the object operations.
#include "editor/EditorObjects.h"

#include "foundation/MathHelpers.h"
#include "world/Level.h"

#include <initializer_list>
#include <utility>

// Keeps the flat list of level objects in step with the world's own lists, which own them. An
// object enters through EditorMode_CreateObject and AddToLevelLists, which puts it in both, and
// leaves through DeleteLevelObject, which takes it out of both before destroying it. Hovering,
// handle drags, moving and scaling walk only the flat list, so an object missing from it can't be
// edited. After the world's lists are replaced as a whole, RebuildEditorList has to run before
// Editor_ObjectsReplaced tells the windows.
TArray<CLevelObject*> g_EditorObjects;
CLevelObject* g_pCreating = nullptr;
CLevelObject* g_pCurrentObject = nullptr;
int captureMode = kCaptureNone;
int editorMode = kModeModify;
unsigned g_nObjectsGeneration = 0;

namespace {

IEditorHost g_NullHost;
// Never null: Editor_SetHost swaps null for g_NullHost, so Editor_Host can dereference it without
// a check.
IEditorHost* g_pHost = &g_NullHost;

// Indexed by the kMode values, so the order here must follow that enum.
const char* const kModeNames[kModeCount] = {
    "MODIFY",   "NEW LINE",   "NEW LINEEX", "NEW ARC",      "NEW ARCEX", "NEW CIRCLE",
    "NEW BALL", "NEW FINISH", "NEW MAGNET", "NEW MUSHROOM", "NEW HOLE",
};

constexpr float kNewBallWeight = 1.0f;
constexpr int kNewFinishBalls = 1;
constexpr float kNewSpringStrength = 1.0f;
constexpr float kNewHoleRatio = 5.0f;
constexpr float kMinScaleFactor = 0.1f;
constexpr float kMaxScaleFactor = 2.0f;

using HandlePair = std::pair<const EditHandle*, EditHandle*>;

// Copies the plain state shared by all kinds. The handle list and the active handle are left out
// because they point into the source object; CopyHandles translates those.
void CopyBase(CLevelObject* dst, const CLevelObject* src)
{
    dst->bSelected = src->bSelected;
    dst->bHover = src->bHover;
    dst->dwOutlineColor = src->dwOutlineColor;
    dst->bShowHandles = src->bShowHandles;
    dst->nCreateStage = src->nCreateStage;
    dst->bBorder = src->bBorder;
}

// Copies the embedded handle records, then rebuilds the handle list and the
// active handle on the copy's own records. A source pointer to no handle of
// its own is dropped.
void CopyHandles(CLevelObject* dst, const CLevelObject* src, std::initializer_list<HandlePair> pairs)
{
    for (const HandlePair& pair : pairs)
        *pair.second = *pair.first;
    // Translates a handle address of the source into the matching record of the copy, by identity
    // and not by content. With the pairs of a line, &src->hPos2 becomes &copy->hPos2, and an
    // address in no pair, null included, becomes null.
    auto mapped = [&pairs](const EditHandle* handle) -> EditHandle* {
        for (const HandlePair& pair : pairs)
            if (pair.first == handle)
                return pair.second;
        return nullptr;
    };
    // Emptied first, so that handles the constructor may have listed do not stay beside the
    // translated ones. The source's list order is kept.
    dst->handles.Clear();
    for (const EditHandle* handle : src->handles)
        if (EditHandle* own = mapped(handle))
            dst->handles.Add(own);
    dst->pActiveHandle = mapped(src->pActiveHandle);
}

// Placeholder argument for the clone constructors; the copied fields overwrite what was built from
// it.
const Vec3 kZero{0.0f, 0.0f, 0.0f};

// The pattern of all the clone functions: construct with placeholder values, assign the fields one
// by one, then translate the handles. A field added to a class must be added to its clone function
// too, or copies silently keep the constructor's value. The base fields are left to CloneObject.
CLevelObject* CloneLine(const CWallLine* src)
{
    CWallLine* copy = new CWallLine(&kZero, &kZero);
    copy->p1 = src->p1;
    copy->p2 = src->p2;
    CopyHandles(copy, src, {{&src->hPos1, &copy->hPos1}, {&src->hPos2, &copy->hPos2}});
    return copy;
}

CLevelObject* CloneLineEx(const CWallLineEx* src)
{
    CWallLineEx* copy = new CWallLineEx(&kZero, &kZero, 0.0f);
    copy->p1 = src->p1;
    copy->p2 = src->p2;
    copy->width = src->width;
    // The values that go with the end points are copied as they stand, not worked out again, so
    // the clone matches the source exactly.
    copy->vMid = src->vMid;
    copy->vNormal = src->vNormal;
    CopyHandles(copy, src,
                {{&src->hPos1, &copy->hPos1}, {&src->hPos2, &copy->hPos2}, {&src->hWidth, &copy->hWidth}});
    return copy;
}

CLevelObject* CloneArc(const CWallArc* src)
{
    CWallArc* copy = new CWallArc(&kZero, 0.0f, 0.0f, 0.0f);
    copy->vCenter = src->vCenter;
    copy->R = src->R;
    copy->ang0 = src->ang0;
    copy->angEnd = src->angEnd;
    copy->dang = src->dang;
    copy->vMidDir = src->vMidDir;
    CopyHandles(copy, src,
                {{&src->hCenter, &copy->hCenter},
                 {&src->hRadius, &copy->hRadius},
                 {&src->hAng1, &copy->hAng1},
                 {&src->hAng2, &copy->hAng2}});
    return copy;
}

CLevelObject* CloneArcEx(const CWallArcEx* src)
{
    CWallArcEx* copy = new CWallArcEx(&kZero, 0.0f, 0.0f, 0.0f, 0.0f);
    copy->vCenter = src->vCenter;
    copy->R = src->R;
    copy->ang0 = src->ang0;
    copy->angEnd = src->angEnd;
    copy->dang = src->dang;
    copy->width = src->width;
    copy->vMidDir = src->vMidDir;
    copy->vQuarterPoint = src->vQuarterPoint;
    copy->vQuarterDir = src->vQuarterDir;
    CopyHandles(copy, src,
                {{&src->hCenter, &copy->hCenter},
                 {&src->hRadius, &copy->hRadius},
                 {&src->hAng1, &copy->hAng1},
                 {&src->hAng2, &copy->hAng2},
                 {&src->hWidth, &copy->hWidth}});
    return copy;
}

CLevelObject* CloneCircle(const CWallCircle* src)
{
    CWallCircle* copy = new CWallCircle(&kZero, 0.0f);
    copy->vCenter = src->vCenter;
    copy->R = src->R;
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hRadius, &copy->hRadius}});
    return copy;
}

CLevelObject* CloneFinish(const CFinish* src)
{
    // The ball count passed here is only a placeholder; src->balls replaces it below.
    CFinish* copy = new CFinish(&kZero, 0.0f, kNewFinishBalls);
    copy->vPos = src->vPos;
    copy->R = src->R;
    copy->nInside = src->nInside;
    copy->balls = src->balls;
    copy->fChangeTime = src->fChangeTime;
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hRadius, &copy->hRadius}});
    return copy;
}

// Copies the state of a run (velocity, force, state and its time) as well as the edited values, so
// a ball cloned in mid-run does not fall back to its start.
CLevelObject* CloneBall(const CBall* src)
{
    CBall* copy = new CBall(&kZero, 0.0f, kNewBallWeight, 0.0f);
    copy->mRot = src->mRot;
    copy->vStart = src->vStart;
    copy->vPos = src->vPos;
    copy->R = src->R;
    copy->vVel = src->vVel;
    copy->fMass = src->fMass;
    copy->fWeight = src->fWeight;
    copy->fMagnet = src->fMagnet;
    copy->vForce = src->vForce;
    copy->vPrevPos = src->vPrevPos;
    copy->vMoveVel = src->vMoveVel;
    copy->nState = src->nState;
    copy->fStateTime = src->fStateTime;
    copy->bInFinish = src->bInFinish;
    copy->pFinish = nullptr;  // a finish of the source's level
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hRadius, &copy->hRadius}});
    return copy;
}

CLevelObject* CloneMushroom(const CMushroom* src)
{
    CMushroom* copy = new CMushroom(&kZero, 0.0f, kNewSpringStrength);
    copy->vPos = src->vPos;
    copy->R = src->R;
    copy->strength = src->strength;
    copy->fHitTime = src->fHitTime;
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hRadius, &copy->hRadius}});
    return copy;
}

CLevelObject* CloneMagnet(const CMagnet* src)
{
    CMagnet* copy = new CMagnet(&kZero, 1.0f);
    copy->vPos = src->vPos;
    copy->strength = src->strength;
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hStrength, &copy->hStrength}});
    return copy;
}

CLevelObject* CloneHole(const CHole* src)
{
    CHole* copy = new CHole(&kZero, 0.0f, kNewHoleRatio);
    copy->vPos = src->vPos;
    copy->vBowlCenter = src->vBowlCenter;
    copy->R = src->R;
    copy->fBowlRadius = src->fBowlRadius;
    copy->fBowlRatio = src->fBowlRatio;
    // Has to follow the assignments above: called earlier, it would shape the bowl from the
    // constructor's zero radius.
    copy->UpdateShape();  // the bowl from the copied fields; the funnel mesh is built when needed
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hRadius, &copy->hRadius}});
    return copy;
}

CLevelObject* CloneWind(const CWind* src)
{
    CWind* copy = new CWind(&kZero, 0.0f, 1.0f);
    copy->vPos = src->vPos;
    copy->vDir = src->vDir;
    copy->angle = src->angle;
    copy->strength = src->strength;
    CopyHandles(copy, src, {{&src->hCenter, &copy->hCenter}, {&src->hDirection, &copy->hDirection}});
    return copy;
}

// Removes obj from list (compared as a level object); true when it was there.
template <typename T>
bool RemoveFromList(TArray<T*>& list, const CLevelObject* obj)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        // The cast to the common base makes both sides the same pointer type, so one template
        // serves the list of every kind.
        if (static_cast<const CLevelObject*>(list[i]) == obj) {
            list.RemoveAt(i);
            return true;
        }
    }
    return false;
}

template <typename T>
void AppendAll(const TArray<T*>& list)
{
    for (T* object : list)
        g_EditorObjects.Add(object);
}

}  // namespace

IEditorHost& Editor_Host()
{
    return *g_pHost;
}

void Editor_SetHost(IEditorHost* pHost)
{
    g_pHost = pHost ? pHost : &g_NullHost;
}

const char* EditorMode_GetName(int mode)
{
    if (mode < 0 || mode >= kModeCount)
        return "";
    return kModeNames[mode];
}

// Makes an object of no size at point: both ends of a line coincide, radii and widths are 0, and
// the drag that follows gives it its extent. The object is in no list yet, so the caller owns it
// until AddToLevelLists takes it. Winds have no tool and come only from elsewhere, such as a
// loaded level.
CLevelObject* EditorMode_CreateObject(int mode, const Vec3* point)
{
    switch (mode) {
    case kModeLine:
        return new CWallLine(point, point);
    case kModeLineEx:
        return new CWallLineEx(point, point, 0.0f);
    case kModeArc:
        return new CWallArc(point, 0.0f, 0.0f, 0.0f);
    case kModeArcEx:
        return new CWallArcEx(point, 0.0f, 0.0f, 0.0f, 0.0f);
    case kModeCircle:
        return new CWallCircle(point, 0.0f);
    case kModeBall:
        return new CBall(point, 0.0f, kNewBallWeight, 0.0f);
    case kModeFinish:
        return new CFinish(point, 0.0f, kNewFinishBalls);
    case kModeMagnet:
        return new CMagnet(point, 0.0f);
    case kModeMushroom:
        return new CMushroom(point, 0.0f, kNewSpringStrength);
    case kModeHole:
        return new CHole(point, 0.0f, kNewHoleRatio);
    default:
        return nullptr;
    }
}

CLevelObject* AddToLevelLists(CLevelObject* obj)
{
    if (!obj)
        return nullptr;
    // GetType picks the static_cast, so a class must report its own kind exactly; a wrong value
    // would put the object into a list of another type.
    switch (obj->GetType()) {
    case kObjectLine:
    case kObjectLineEx:
    case kObjectArc:
    case kObjectArcEx:
    case kObjectCircle:
        g_Walls.Add(static_cast<CWall*>(obj));
        break;
    case kObjectFinish:
        g_Finishes.Add(static_cast<CFinish*>(obj));
        break;
    case kObjectBall:
        g_Balls.Add(static_cast<CBall*>(obj));
        break;
    case kObjectMushroom:
        g_Mushrooms.Add(static_cast<CMushroom*>(obj));
        break;
    case kObjectMagnet:
        g_Magnets.Add(static_cast<CMagnet*>(obj));
        break;
    case kObjectHole:
        g_Holes.Add(static_cast<CHole*>(obj));
        break;
    case kObjectWind:
        g_Winds.Add(static_cast<CWind*>(obj));
        break;
    default:
        // Leaves before the flat list is touched, so g_EditorObjects gets no object that lacks an
        // owning world list.
        return nullptr;
    }
    g_EditorObjects.Add(obj);
    return obj;
}

// Groups the objects by kind, which can differ from the order they were added in. A ball added
// before a wall is listed ball, wall by AddToLevelLists, but wall, ball after a rebuild. Indices
// into the list, and the winner of a tie in Editor_FindHovered, may therefore change.
void RebuildEditorList()
{
    g_EditorObjects.Clear();
    AppendAll(g_Walls);
    AppendAll(g_Finishes);
    AppendAll(g_Balls);
    AppendAll(g_Magnets);
    AppendAll(g_Mushrooms);
    AppendAll(g_Holes);
    AppendAll(g_Winds);
}

// The copy is put in no list and belongs to the caller, who can keep it aside or hand it to
// AddToLevelLists.
CLevelObject* CloneObject(const CLevelObject* src)
{
    if (!src)
        return nullptr;
    CLevelObject* copy = nullptr;
    switch (src->GetType()) {
    case kObjectLine:
        copy = CloneLine(static_cast<const CWallLine*>(src));
        break;
    case kObjectLineEx:
        copy = CloneLineEx(static_cast<const CWallLineEx*>(src));
        break;
    case kObjectArc:
        copy = CloneArc(static_cast<const CWallArc*>(src));
        break;
    case kObjectArcEx:
        copy = CloneArcEx(static_cast<const CWallArcEx*>(src));
        break;
    case kObjectCircle:
        copy = CloneCircle(static_cast<const CWallCircle*>(src));
        break;
    case kObjectFinish:
        copy = CloneFinish(static_cast<const CFinish*>(src));
        break;
    case kObjectBall:
        copy = CloneBall(static_cast<const CBall*>(src));
        break;
    case kObjectMushroom:
        copy = CloneMushroom(static_cast<const CMushroom*>(src));
        break;
    case kObjectMagnet:
        copy = CloneMagnet(static_cast<const CMagnet*>(src));
        break;
    case kObjectHole:
        copy = CloneHole(static_cast<const CHole*>(src));
        break;
    case kObjectWind:
        copy = CloneWind(static_cast<const CWind*>(src));
        break;
    default:
        return nullptr;
    }
    // Done once here for every kind, so the single clone functions need not repeat it.
    CopyBase(copy, src);
    return copy;
}

void DeleteLevelObject(CLevelObject* obj)
{
    if (!obj)
        return;
    (void)g_EditorObjects.Remove(obj);  // absent is fine: the world lists decide
    // The || chain stops at the first list that held the object. The result doubles as the
    // ownership test: only an object found in a world list is destroyed below.
    const bool bOwned = RemoveFromList(g_Walls, obj) || RemoveFromList(g_Finishes, obj) ||
                        RemoveFromList(g_Balls, obj) || RemoveFromList(g_Magnets, obj) ||
                        RemoveFromList(g_Mushrooms, obj) || RemoveFromList(g_Holes, obj) ||
                        RemoveFromList(g_Winds, obj);
    if (!bOwned)
        return;
    // Both globals are cleared before the delete, so neither is left pointing at freed memory.
    if (g_pCreating == obj)
        g_pCreating = nullptr;
    if (g_pCurrentObject == obj)
        g_pCurrentObject = nullptr;
    delete obj;  // holes and springs release their mesh parts in their destructors
}

// Walks by index because DeleteLevelObject shrinks the list during the loop. With A and B selected
// in [A, B, C], index 0 is visited three times: A goes, B goes, then C is kept and i becomes 1,
// which ends the loop.
void DeleteSelectedObjects()
{
    uint32_t i = 0;
    while (i < g_EditorObjects.GetCount()) {
        CLevelObject* obj = g_EditorObjects[i];
        if (obj->bSelected)
            DeleteLevelObject(obj);  // the list moves up: look at the same index again
        else
            ++i;
    }
}

void CancelCreation()
{
    if (!g_pCreating)
        return;
    CLevelObject* obj = g_pCreating;
    // Cleared before anything else, so a nested call, for instance from the host while it releases
    // the mouse, finds no creation and returns at once.
    g_pCreating = nullptr;
    DeleteLevelObject(obj);
    g_pCurrentObject = nullptr;
    captureMode = kCaptureNone;
    Editor_Host().ReleaseMouseCapture();
}

void DeselectAll()
{
    for (CLevelObject* obj : g_EditorObjects)
        obj->bSelected = 0;
}

// For lists that own their objects. Run on g_EditorObjects, it would leave the world's lists
// pointing at destroyed objects.
void DeleteAllObjects(TArray<CLevelObject*>* list)
{
    while (list->GetCount() > 0) {
        // Taking from the end means no remaining entry has to move, and the pointer leaves the
        // list before its object is destroyed.
        const uint32_t last = list->GetCount() - 1;
        CLevelObject* obj = (*list)[last];
        list->RemoveAt(last);
        delete obj;
    }
}

void ClearObjectList(TArray<CLevelObject*>* list)
{
    DeleteAllObjects(list);
    list->Free();
}

CLevelObject* Editor_FindHovered(const Vec3* point, float radius)
{
    CLevelObject* best = nullptr;
    // Starting at radius makes the limit and the best distance so far one test. The comparison is
    // strict: with radius 0.2, an object at exactly 0.2 is missed, and of two objects at 0.1 the
    // earlier one stays.
    float bestDistance = radius;
    for (CLevelObject* obj : g_EditorObjects) {
        const float distance = obj->DistanceTo(point->x, point->y, point->z);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = obj;
        }
    }
    return best;
}

bool Editor_PickHandles(const Vec3* point)
{
    bool bAny = false;
    for (CLevelObject* obj : g_EditorObjects)
        if (obj->PickHandle(point->x, point->y, point->z))
            bAny = true;  // every object is asked, also after one took the drag
    return bAny;
}

void Editor_MoveHandles(const Vec3* point)
{
    for (CLevelObject* obj : g_EditorObjects)
        obj->MoveHandle(point->x, point->y, point->z);
}

// Clears the flag on the handle before dropping the pointer, since the pointer is the way to reach
// it.
void Editor_ReleaseHandles()
{
    for (CLevelObject* obj : g_EditorObjects) {
        if (obj->pActiveHandle) {
            obj->pActiveHandle->bSelected = 0;
            obj->pActiveHandle = nullptr;
        }
    }
}

void Editor_KeepBallStart(CLevelObject* obj)
{
    if (!obj || obj->GetType() != kObjectBall)
        return;
    CBall* ball = static_cast<CBall*>(obj);
    // The start height is the radius, not vPos.z, which puts the ball's lowest point at z = 0: a
    // ball with R 0.5 starts at height 0.5.
    Vec3Set(&ball->vStart, ball->vPos.x, ball->vPos.y, ball->R);
}

void Editor_TranslateSelection(const Vec3* delta)
{
    for (CLevelObject* obj : g_EditorObjects) {
        // Called on every object, selected or not, so leaving unselected ones in place is up to
        // Translate. Only the update of a ball's start is filtered here.
        obj->Translate(delta->x, delta->y, delta->z);
        if (obj->bSelected)
            Editor_KeepBallStart(obj);
    }
}

void Editor_ScaleSelection(const Vec3* pivot, float factor)
{
    for (CLevelObject* obj : g_EditorObjects) {
        obj->Scale(pivot->x, pivot->y, pivot->z, factor);
        if (obj->bSelected)
            Editor_KeepBallStart(obj);
    }
}

// No movement gives 1, which changes nothing, and one unit up gives 1.25. The limits apply to a
// single step: dy = -4 would give 0 and is raised to 0.1, dy = 8 would give 3 and is cut to 2. The
// lower limit keeps the factor positive, so a fast drag cannot collapse or mirror the selection.
float Editor_ScaleFactor(float dy)
{
    return ClampF(1.0f + dy * 0.25f, kMinScaleFactor, kMaxScaleFactor);
}

int Editor_CountSelected()
{
    int count = 0;
    for (const CLevelObject* obj : g_EditorObjects)
        if (obj->bSelected)
            ++count;
    return count;
}

// Only works out the answer; storing it in g_pCurrentObject is left to the caller. During a
// creation the selection is not looked at.
CLevelObject* Editor_FindCurrentObject()
{
    if (captureMode == kCaptureCreate)
        return g_pCreating;
    CLevelObject* only = nullptr;
    for (CLevelObject* obj : g_EditorObjects) {
        if (!obj->bSelected)
            continue;
        // A second selected object settles it: with several selected there is no single current
        // object, so the scan stops.
        if (only)
            return nullptr;
        only = obj;
    }
    return only;
}

// Brings the handles in line with the selection. An object deselected during a handle drag also
// loses its active handle, so later mouse moves find none to drag on it.
void Editor_SyncHandles()
{
    for (CLevelObject* obj : g_EditorObjects) {
        obj->bShowHandles = obj->bSelected;
        if (!obj->bSelected && obj->pActiveHandle) {
            obj->pActiveHandle->bSelected = 0;
            obj->pActiveHandle = nullptr;
        }
    }
}

void Editor_ObjectsReplaced()
{
    g_pCurrentObject = nullptr;
    // Counted before the host is told, so code that runs inside the callback already sees the new
    // generation.
    ++g_nObjectsGeneration;
    Editor_Host().ObjectsReplaced();
}

// Forgets the pointers without destroying anything: an object under creation stays in its world
// list. The mouse capture is not released and the installed host stays; CancelCreation is the call
// that ends a creation properly.
void EditorObjects_Reset()
{
    g_EditorObjects.Clear();
    g_pCreating = nullptr;
    g_pCurrentObject = nullptr;
    captureMode = kCaptureNone;
    editorMode = kModeModify;
}
