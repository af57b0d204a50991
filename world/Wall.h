// The five wall kinds: thin line, thick line with rounded ends, thin arc, thick
// arc with rounded ends, and the round pillar. Each answers the physics'
// closest-point query and carries its editor handles, drag-creation and outline.
#pragma once

#include "world/LevelObject.h"

class CWallLine : public CWall {
public:
    CWallLine(const Vec3* start, const Vec3* end);
    int GetType() const override { return kObjectLine; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) override;
    void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const override;

    Vec3 p1;
    Vec3 p2;
    EditHandle hPos1;
    EditHandle hPos2;
};

class CWallLineEx : public CWall {
public:
    CWallLineEx(const Vec3* start, const Vec3* end, float fullWidth);
    int GetType() const override { return kObjectLineEx; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) override;
    void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const override;
    // Snaps and clamps the points to [-10, 10] and the width to [0.05, 3].
    void ApplyClamps();
    // vMid and vNormal from the points.
    void UpdateFrame();

    Vec3 p1;
    Vec3 p2;
    float width;  // full thickness
    EditHandle hPos1;
    EditHandle hPos2;
    EditHandle hWidth;
    Vec3 vMid;
    Vec3 vNormal;  // p2 - p1 turned by +90 degrees, normalised
};

class CWallArc : public CWall {
public:
    // The sweep runs counter-clockwise from startAngle by sweep (radians).
    CWallArc(const Vec3* centre, float radius, float startAngle, float sweep);
    int GetType() const override { return kObjectArc; }
    void DrawHandles() override;
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) override;
    void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const override;

    Vec3 vCenter;
    float R;
    float ang0;
    float angEnd;
    float dang;
    EditHandle hCenter;
    EditHandle hRadius;
    EditHandle hAng1;
    EditHandle hAng2;
    Vec3 vMidDir;
};

class CWallArcEx : public CWall {
public:
    CWallArcEx(const Vec3* centre, float radius, float startAngle, float sweep, float fullWidth);
    int GetType() const override { return kObjectArcEx; }
    void DrawHandles() override;
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) override;
    void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const override;

    Vec3 vCenter;
    float R;  // radius of the centre line; the band spans R - width/2 .. R + width/2
    float ang0;
    float angEnd;
    float dang;
    float width;
    EditHandle hCenter;
    EditHandle hRadius;
    EditHandle hAng1;
    EditHandle hAng2;
    EditHandle hWidth;
    Vec3 vMidDir;
    Vec3 vQuarterPoint;
    Vec3 vQuarterDir;
};

class CWallCircle : public CWall {
public:
    CWallCircle(const Vec3* centre, float radius);
    int GetType() const override { return kObjectCircle; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    float ClosestPoint(float x, float y, float z, float threshold, Vec3* pOut) override;
    void GetBounds(float* pCenterX, float* pCenterY, float* pRadius) const override;

    Vec3 vCenter;
    float R;
    EditHandle hCenter;
    EditHandle hRadius;
};

// The sweep rule of the editor: fmod(end - start + 4 pi, 2 pi), in [0, 2 pi).
float Wall_SweepFromEnds(float startAngle, float endAngle);
