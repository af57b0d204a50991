// The base of everything that stands on the playfield: editor handles, the
// virtual editor operations every kind shares, and the wall interface CWall that
// the physics asks for closest points. Kinds tell themselves apart by GetType
// (no run-time type information). The playfield spans -5..5 on x and y, z up.
#pragma once

#include "foundation/Array.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <initializer_list>

// Kind numbers, also the level writer's choice of keyword.
enum : int {
    kObjectLine = 0,
    kObjectLineEx = 1,
    kObjectArc = 2,
    kObjectArcEx = 3,
    kObjectCircle = 4,
    kObjectFinish = 5,
    kObjectBall = 6,
    kObjectMushroom = 7,
    kObjectMagnet = 8,
    kObjectHole = 9,
    kObjectWind = 10,
};

// Radii set by a handle or by drag-creation are clamped to this range.
constexpr float kMinEditRadius = 0.1f;
constexpr float kMaxEditRadius = 10.0f;

// An editor handle, embedded in its object; the handle list only points to it.
struct EditHandle {
    float x;
    float y;
    float z;
    int bDirectional;  // 1: the scale icon turned by fAngle; 0: the move icon
    float fAngle;      // radians
    int bSelected;     // picked (drawn white)
    char szName[16];
};

class CLevelObject {
public:
    CLevelObject();
    virtual ~CLevelObject();
    CLevelObject(const CLevelObject&) = delete;
    CLevelObject& operator=(const CLevelObject&) = delete;

    virtual int GetType() const = 0;
    // Rebuilds the handles from the fields (when shown) and draws them.
    virtual void DrawHandles();
    // Makes the nearest handle strictly inside the pick radius active; 1 when one was.
    virtual int PickHandle(float x, float y, float z);
    // Moves the active handle (if any) to the point and applies it to the fields.
    virtual void MoveHandle(float x, float y, float z);
    // Both act only while bSelected is set.
    virtual void Translate(float dx, float dy, float dz);
    virtual void Scale(float cx, float cy, float cz, float factor);
    // Distance for hover ranking; 100 for kinds that cannot be hovered.
    virtual float DistanceTo(float x, float y, float z);
    virtual void DrawOutline(uint32_t colour, float zOffset);
    // One frame of drag-creation; 1 while more input is needed, 0 when complete.
    virtual int CreateStep(float x, float y, float z, int bClick);
    // Refills the handle list from the kind's own handles (base: nothing).
    virtual void RebuildHandles() {}

    int bSelected = 0;
    int bHover = 0;
    uint32_t dwOutlineColor = 0;  // alpha kept to its low 6 bits
    int bShowHandles = 0;
    EditHandle* pActiveHandle = nullptr;
    TArray<EditHandle*> handles{16};
    int nCreateStage = 0;
    // One of the four table-border walls that every level load puts first; the
    // level writer leaves them out (the loader adds them again).
    int bBorder = 0;

    // Stores the outline colour the way every kind does.
    void StoreOutlineColor(uint32_t colour) { dwOutlineColor = colour & 0x3FFFFFFFu; }
    // Sets a handle's place, icon and label and appends it to the list.
    void PlaceHandle(EditHandle* handle, const char* szName, const Vec3* position, int bDirectional, float angle);
    // A handle at position whose icon points to target.
    void PlaceHandleTowards(EditHandle* handle, const char* szName, const Vec3* position, const Vec3* target);

    // Editing shared by the kinds. Translate and Scale act on the given point and
    // length fields, only while bSelected is set, and rebuild the handles after;
    // a scale factor of 1 leaves the fields as they are.
    void TranslateFields(std::initializer_list<Vec3*> points, float dx, float dy, float dz);
    void ScaleFields(std::initializer_list<Vec3*> points, std::initializer_list<float*> lengths, float cx, float cy,
                     float cz, float factor);
    // Empties the list and places the round kinds' "center" handle at centre and
    // their "radius" handle at (centre.x + radius, centre.y, 0), pointing to the centre.
    void PlaceRoundHandles(EditHandle* hCenter, EditHandle* hRadius, const Vec3* centre, float radius);
    // The base MoveHandle, then the round kinds' part of the drag: hCenter, snapped,
    // becomes *pCentre; hRadius sets *pRadius from its distance to *pCentre (see
    // LevelObject_RadiusFrom). Returns whether a handle is active; the caller
    // applies its other handles and rebuilds.
    bool MoveRoundHandle(float x, float y, float z, const EditHandle* hCenter, const EditHandle* hRadius,
                         Vec3* pCentre, float* pRadius, float minRadius, float maxRadius);
    // The result of a drag-creation frame past the first stage: a click completes
    // the object (stage back to 0, result 0), otherwise more input is needed (1).
    int CreateStepResult(int bClick);
};

// Clears a handle as the constructors do.
void EditHandle_Clear(EditHandle* handle);
void EditHandle_ClearAll(std::initializer_list<EditHandle*> list);

inline Vec3 EditHandle_Position(const EditHandle* handle)
{
    return Vec3{handle->x, handle->y, handle->z};
}

// The handle's position snapped to the editor's grid.
Vec3 EditHandle_Snapped(const EditHandle* handle);

// A radius dragged out to point: its distance from centre, snapped, clamped to
// [minRadius, maxRadius].
float LevelObject_RadiusFrom(const Vec3* point, const Vec3* centre, float minRadius, float maxRadius);

// The five wall kinds.
class CWall : public CLevelObject {
public:
    // The point of the wall's surface closest to (x, y, z), with P's z, into *pOut;
    // returns the distance between the two. threshold is the ball radius for the
    // physics, 0 for hovering.
    virtual float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) = 0;
    virtual float Reserved() { return 0.0f; }
    // Builds the wall's render mesh (through the mesh hook).
    virtual void BuildMesh();
    virtual int GetWallType() const { return GetType(); }
    // A disc in the table plane that holds every point ClosestPoint can return
    // (for skipping walls a ball cannot reach), computed from the fields on each call.
    virtual void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const = 0;

    float DistanceTo(float x, float y, float z) override;
};
