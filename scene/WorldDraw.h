// The world's outline-drawing hook on the real drawing primitives: 3D lines,
// thick polylines and the arc segment count at the current mesh quality. The
// physics never draws, so installing it changes no simulation result.
// Thread: main.
#pragma once

#include "world/WorldHooks.h"

class CWorldDraw : public IWorldDraw {
public:
    void DrawLine3D(const Vec3* from, const Vec3* to, uint32_t colour) override;
    void BeginPolyline() override;
    void AddPolylinePoint(float x, float y, float z, uint32_t colour) override;
    void DrawPolyline(int bClosed) override;
    int GetArcSegments(float radius, float angle) override;
};

// The world's draw hook goes to the drawing primitives from now on.
void World_InstallDrawHooks();
