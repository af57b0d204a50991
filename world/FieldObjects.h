// The six playfield objects that are not walls: finish circles, balls, springs
// ("mushroom" in level files), magnets, holes and wind. What the physics does
// with their fields is in Physics.cpp, the finish rule in Run.cpp.
#pragma once

#include "foundation/Matrix.h"
#include "world/LevelObject.h"

class CMesh;

class CFinish : public CLevelObject {
public:
    CFinish(const Vec3* centre, float radius, int requiredBalls);
    int GetType() const override { return kObjectFinish; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    float DistanceTo(float x, float y, float z) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;

    Vec3 vPos;
    float R;
    int nInside = 0;     // balls inside at the last finish check
    int balls;           // balls required
    float fChangeTime = 0.0f;  // run time at which nInside last changed
    EditHandle hCenter;
    EditHandle hRadius;
};

class CBall : public CLevelObject {
public:
    CBall(const Vec3* position, float radius, float weight, float charge);
    int GetType() const override { return kObjectBall; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    float DistanceTo(float x, float y, float z) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    // Back to the start of a run: resting at vStart, still, turned -pi/4 about x.
    void Reset();

    Matrix4 mRot;
    Vec3 vStart;  // z is the radius: the ball rests on the table
    Vec3 vPos;
    float R;
    Vec3 vVel;    // units per second
    float fMass;
    float fWeight;
    float fMagnet;  // magnetic charge
    Vec3 vForce;    // the magnets' force of the current tick
    Vec3 vPrevPos;
    Vec3 vMoveVel;  // last tick's displacement over the tick length
    int nState = 0;
    float fStateTime = 0.0f;
    int bInFinish = 0;
    CFinish* pFinish = nullptr;
    EditHandle hCenter;
    EditHandle hRadius;
};

class CMushroom : public CLevelObject {
public:
    CMushroom(const Vec3* centre, float radius, float springStrength);
    ~CMushroom() override;
    int GetType() const override { return kObjectMushroom; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    float DistanceTo(float x, float y, float z) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    void BuildMesh();

    Vec3 vPos;
    float R;
    float strength;
    float fHitTime = -1.0f;  // run time of the last bounce
    EditHandle hCenter;
    EditHandle hRadius;
    CMesh* pMesh = nullptr;  // the animated cap, owned through the mesh hook
};

class CMagnet : public CLevelObject {
public:
    // A strength of 0 becomes 1; its sign is the polarity, its magnitude the reach.
    CMagnet(const Vec3* position, float magnetStrength);
    int GetType() const override { return kObjectMagnet; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    float DistanceTo(float x, float y, float z) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;

    Vec3 vPos;
    float strength;
    EditHandle hCenter;
    EditHandle hStrength;
};

class CHole : public CLevelObject {
public:
    // The bowl ratio is clamped to [2, 10].
    CHole(const Vec3* centre, float radius, float ratio);
    ~CHole() override;
    int GetType() const override { return kObjectHole; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    float DistanceTo(float x, float y, float z) override;
    void DrawOutline(uint32_t colour, float zOffset) override;
    int CreateStep(float x, float y, float z, int bClick) override;
    void RebuildHandles() override;
    // Bowl sphere and handles from vPos, R and the ratio.
    void UpdateShape();
    void BuildMesh();

    Vec3 vPos;          // centre of the opening
    Vec3 vBowlCenter;   // (x, y, sqrt(fBowlRadius^2 - R^2))
    float R;
    float fBowlRadius;
    float fBowlRatio;
    EditHandle hCenter;
    EditHandle hRadius;
    CMesh* pMesh = nullptr;  // the funnel, owned through the mesh hook
};

class CWind : public CLevelObject {
public:
    // A strength of 0 becomes 1; angle in radians.
    CWind(const Vec3* position, float windAngle, float windStrength);
    int GetType() const override { return kObjectWind; }
    void MoveHandle(float x, float y, float z) override;
    void Translate(float dx, float dy, float dz) override;
    void Scale(float cx, float cy, float cz, float factor) override;
    void RebuildHandles() override;
    // Whether point (a ball of the given radius) is in the wind; *pForce gets the
    // wind's push direction scaled by (strength - distance).
    int Test(const Vec3* point, Vec3* pForce, float radius) const;

    Vec3 vPos;
    Vec3 vDir;  // (cos angle, sin angle, 0)
    float angle;
    float strength;
    EditHandle hCenter;
    EditHandle hDirection;
};
