// The level-object base: handle picking, dragging and drawing shared by every kind.
#include "world/LevelObject.h"

#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cstring>

// Gives the kinds of level object their shared editing behaviour, in which the object's fields
// hold the real state and its handles show it. RebuildHandles refills the handle list from the
// fields, PickHandle makes one listed handle active, and MoveHandle puts that handle at the
// cursor; helpers such as MoveRoundHandle then carry its position back into the fields. The list
// and pActiveHandle point at handles embedded in the object, so neither owns what it points to.
// Snapping happens on the way from handle to field, so a dragged handle itself moves freely until
// the next rebuild.
void EditHandle_Clear(EditHandle* handle)
{
    handle->x = 0.0f;
    handle->y = 0.0f;
    handle->z = 0.0f;
    handle->bDirectional = 0;
    handle->fAngle = 0.0f;
    handle->bSelected = 0;
    handle->szName[0] = '\0';
}

void EditHandle_ClearAll(std::initializer_list<EditHandle*> list)
{
    for (EditHandle* handle : list)
        EditHandle_Clear(handle);
}

Vec3 EditHandle_Snapped(const EditHandle* handle)
{
    Vec3 position = EditHandle_Position(handle);
    World_Editor().SnapVec3(&position);
    return position;
}

float LevelObject_RadiusFrom(const Vec3* point, const Vec3* centre, float minRadius, float maxRadius)
{
    // The clamp comes after the snap, so the result stays in range whatever the grid does: a
    // snapped distance of 0 with a minimum of 0.1 gives 0.1.
    return ClampF(World_Editor().SnapScalar(Vec3Distance(point, centre)), minRadius, maxRadius);
}

CLevelObject::CLevelObject() = default;

CLevelObject::~CLevelObject() = default;

// Leaves bSelected alone, so a rebuild in the middle of a drag keeps the picked handle
// highlighted. The caller empties the list first; otherwise the same handle would be listed twice.
void CLevelObject::PlaceHandle(EditHandle* handle, const char* szName, const Vec3* position, int bDirectional,
                               float angle)
{
    handle->x = position->x;
    handle->y = position->y;
    handle->z = position->z;
    handle->bDirectional = bDirectional;
    handle->fAngle = angle;
    // strncpy writes no terminator when the name fills the space, hence the explicit one after it.
    std::strncpy(handle->szName, szName, sizeof(handle->szName) - 1);
    handle->szName[sizeof(handle->szName) - 1] = '\0';
    handles.Add(handle);
}

void CLevelObject::PlaceHandleTowards(EditHandle* handle, const char* szName, const Vec3* position,
                                      const Vec3* target)
{
    PlaceHandle(handle, szName, position, 1, World_AngleBetween(position, target));
}

void CLevelObject::TranslateFields(std::initializer_list<Vec3*> points, float dx, float dy, float dz)
{
    if (!bSelected)
        return;
    for (Vec3* point : points) {
        point->x += dx;
        point->y += dy;
        point->z += dz;
    }
    // Handles hold copies of the positions, so they go stale once the fields change.
    RebuildHandles();
}

void CLevelObject::ScaleFields(std::initializer_list<Vec3*> points, std::initializer_list<float*> lengths, float cx,
                               float cy, float cz, float factor)
{
    if (!bSelected)
        return;
    // Even a factor of 1 could change the last bits of a point through the subtraction and
    // addition, so it is skipped. With cx 1 and factor 2, an x of 3 becomes 1 + 2 * 2 = 5, and a
    // length of 0.5 becomes 1.
    if (factor != 1.0f) {
        for (Vec3* point : points) {
            point->x = cx + (point->x - cx) * factor;
            point->y = cy + (point->y - cy) * factor;
            point->z = cz + (point->z - cz) * factor;
        }
        for (float* length : lengths)
            *length *= factor;
    }
    RebuildHandles();
}

void CLevelObject::PlaceRoundHandles(EditHandle* hCenter, EditHandle* hRadius, const Vec3* centre, float radius)
{
    handles.Clear();
    PlaceHandle(hCenter, "center", centre, 0, 0.0f);
    const Vec3 position{centre->x + radius, centre->y, 0.0f};
    PlaceHandleTowards(hRadius, "radius", &position, centre);
}

bool CLevelObject::MoveRoundHandle(float x, float y, float z, const EditHandle* hCenter, const EditHandle* hRadius,
                                   Vec3* pCentre, float* pRadius, float minRadius, float maxRadius)
{
    // The qualified call bypasses virtual dispatch; a kind whose MoveHandle calls this helper
    // would otherwise recurse without end.
    CLevelObject::MoveHandle(x, y, z);
    if (!pActiveHandle)
        return false;
    if (pActiveHandle == hCenter)
        *pCentre = EditHandle_Snapped(pActiveHandle);
    else if (pActiveHandle == hRadius) {
        // Taken unsnapped, since LevelObject_RadiusFrom snaps the distance instead.
        const Vec3 position = EditHandle_Position(pActiveHandle);
        *pRadius = LevelObject_RadiusFrom(&position, pCentre, minRadius, maxRadius);
    }
    return true;
}

int CLevelObject::CreateStepResult(int bClick)
{
    if (!bClick)
        return 1;
    nCreateStage = 0;
    return 0;
}

void CLevelObject::DrawHandles()
{
    if (!bShowHandles)
        return;
    // Rebuilding on each draw shows field changes made by code that did not rebuild the handles
    // itself.
    RebuildHandles();
    IWorldEditor& editor = World_Editor();
    for (EditHandle* handle : handles) {
        const uint32_t colour = handle->bSelected ? 0xFFFFFFFFu : 0xFFC0C0C0u;
        if (handle->bDirectional)
            editor.DrawScaleIcon(handle->x, handle->y, handle->z, handle->fAngle, colour);
        else
            editor.DrawMoveIcon(handle->x, handle->y, handle->z, colour);
        if (handle->szName[0] != '\0') {
            const Vec3 position = EditHandle_Position(handle);
            editor.DrawHandleLabel(handle->szName, &position, colour);
        }
    }
}

int CLevelObject::PickHandle(float x, float y, float z)
{
    if (!bShowHandles)
        return 0;
    // Cleared before the search, so after a miss MoveHandle has nothing to move.
    pActiveHandle = nullptr;
    const float pickRadius = World_Editor().GetPickRadius();
    const Vec3 point{x, y, z};
    // Starting at the pick radius makes one comparison do both jobs: within the radius and nearer
    // than the best so far. On a tie the earlier handle in the list wins.
    float best = pickRadius;
    EditHandle* pBest = nullptr;
    for (EditHandle* handle : handles) {
        const Vec3 position = EditHandle_Position(handle);
        const float distance = Vec3Distance(&point, &position);
        if (distance < best) {
            best = distance;
            pBest = handle;
        }
    }
    if (!pBest)
        return 0;
    // Only the picked handle shows as selected.
    for (EditHandle* handle : handles)
        handle->bSelected = 0;
    pActiveHandle = pBest;
    pBest->bSelected = 1;
    return 1;
}

void CLevelObject::MoveHandle(float x, float y, float z)
{
    if (!pActiveHandle)
        return;
    pActiveHandle->x = x;
    pActiveHandle->y = y;
    pActiveHandle->z = z;
}

void CLevelObject::Translate(float /*dx*/, float /*dy*/, float /*dz*/) {}

void CLevelObject::Scale(float /*cx*/, float /*cy*/, float /*cz*/, float /*factor*/) {}

float CLevelObject::DistanceTo(float /*x*/, float /*y*/, float /*z*/)
{
    // Larger than any distance across the 10 by 10 playfield (about 14.1 corner to corner), so
    // such a kind loses to one that can be hovered.
    return 100.0f;
}

void CLevelObject::DrawOutline(uint32_t colour, float /*zOffset*/)
{
    StoreOutlineColor(colour);
}

int CLevelObject::CreateStep(float /*x*/, float /*y*/, float /*z*/, int /*bClick*/)
{
    return 0;
}

void CWall::BuildMesh()
{
    World_Mesh().BuildWallMesh(this);
}

float CWall::DistanceTo(float x, float y, float z)
{
    // The interface requires somewhere to put the point; hovering needs just the distance.
    Vec3 closest;
    return ClosestPoint(x, y, z, 0.0f, &closest);
}
