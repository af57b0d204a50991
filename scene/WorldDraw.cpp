// The world's draw hook forwarded to the drawing primitives.
#include "scene/WorldDraw.h"

#include "graphics/resources/Primitives.h"

namespace {

CWorldDraw g_WorldDraw;

// The primitives' "second colour equals the first" value.
constexpr uint32_t kSameColour = 1;

}  // namespace

void CWorldDraw::DrawLine3D(const Vec3* from, const Vec3* to, uint32_t colour)
{
    ::DrawLine3D(from, to, colour, kSameColour);
}

void CWorldDraw::BeginPolyline()
{
    ::BeginPolyline();
}

void CWorldDraw::AddPolylinePoint(float x, float y, float z, uint32_t colour)
{
    ::AddPolylinePoint(x, y, z, colour);
}

void CWorldDraw::DrawPolyline(int bClosed)
{
    ::DrawPolyline(bClosed);
}

int CWorldDraw::GetArcSegments(float radius, float angle)
{
    return ::GetArcSegments(radius, angle);
}

void World_InstallDrawHooks()
{
    World_SetDraw(&g_WorldDraw);
}
