// The editor's grid and angle snapping, the pick radius, and the world hooks
// through which the level objects reach them while they are dragged.
// Thread: main.
#pragma once

#include "foundation/Vector.h"
#include "world/WorldHooks.h"

constexpr float kDefaultGridStep = 0.25f;       // world units
constexpr float kDefaultAngleStep = 0.2617994f;  // pi / 12 radians
constexpr float kMinGridStep = 0.01f;
constexpr float kMaxGridStep = 5.0f;

extern int snap;              // the user's snapping switch (key S, the Snap button)
extern float g_fGridStep;     // world units, [0.01, 5]
extern float g_fAngleStep;    // radians
extern int g_bCursorSnap;     // snap the cursor this frame
extern float g_fPickRadius;   // 7 screen pixels in world units

// Each rounds to the nearest step, halves away from zero, while snap is set
// (the cursor flag does not matter here). The quotient is rounded in double,
// so a value just below a half step never rounds up through float error; a
// step that is not positive, or a value too large to round, stays as it is.
void SnapScalar(float* pValue);
void SnapAngle(float* pAngle);
void SnapVec3(Vec3* pPoint);  // the grid step on x, y and z
void SetCursorSnap(int bOn);

// snap 1, the default steps, the cursor flag on, the pick radius 0.2.
void EditorSnap_Reset();

// The level objects' view of the editor: snapping and the pick radius. The
// icon and label drawing stays the null one here; the editor's drawing
// derives from this class and adds it.
class CEditorWorldHooks : public IWorldEditor {
public:
    void SnapVec3(Vec3* pPoint) override;
    float SnapScalar(float length) override;
    float SnapAngle(float angle) override;
    void SetCursorSnap(int bOn) override;
    float GetPickRadius() override;
};
