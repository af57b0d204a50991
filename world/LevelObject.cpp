// The level-object base: handle picking, dragging and drawing shared by every kind.
#include "world/LevelObject.h"

#include "world/WorldHooks.h"
#include "world/WorldMath.h"

#include <cstring>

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

CLevelObject::CLevelObject() = default;

CLevelObject::~CLevelObject() = default;

void CLevelObject::PlaceHandle(EditHandle* handle, const char* szName, const Vec3* position, int bDirectional,
                               float angle)
{
    handle->x = position->x;
    handle->y = position->y;
    handle->z = position->z;
    handle->bDirectional = bDirectional;
    handle->fAngle = angle;
    std::strncpy(handle->szName, szName, sizeof(handle->szName) - 1);
    handle->szName[sizeof(handle->szName) - 1] = '\0';
    handles.Add(handle);
}

void CLevelObject::PlaceHandleTowards(EditHandle* handle, const char* szName, const Vec3* position,
                                      const Vec3* target)
{
    PlaceHandle(handle, szName, position, 1, World_AngleBetween(position, target));
}

void CLevelObject::DrawHandles()
{
    if (!bShowHandles)
        return;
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
    pActiveHandle = nullptr;
    const float pickRadius = World_Editor().GetPickRadius();
    const Vec3 point{x, y, z};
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
    Vec3 closest;
    return ClosestPoint(x, y, z, 0.0f, &closest);
}
