// Grid and angle snapping.
#include "editor/EditorSnap.h"

#include <cmath>

// Rounds lengths, points and angles to the user's steps. The free functions change a value in
// place and all pass through SnapToStep, which reads the shared switch; CEditorWorldHooks forwards
// to them, so level objects being dragged follow the same settings.
int snap = 1;
float g_fGridStep = kDefaultGridStep;
float g_fAngleStep = kDefaultAngleStep;
int g_bCursorSnap = 1;
float g_fPickRadius = 0.2f;

namespace {

// Quotients past this are left alone: llround cannot hold them, and such a
// value is far outside the table anyway.
constexpr double kMaxSnapQuotient = 9.0e15;

void SnapToStep(float* pValue, float step)
{
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones.
    if (!snap || !(step > 0.0f))
        return;
    const double quotient = static_cast<double>(*pValue) / static_cast<double>(step);
    if (!(std::fabs(quotient) < kMaxSnapQuotient))
        return;  // also NaN
    // With a step of 0.25, 0.37 gives 1.48, rounds to 1 and ends as 0.25, while 0.375 gives 1.5,
    // rounds to 2 and ends as 0.5.
    const long long steps = std::llround(quotient);
    *pValue = static_cast<float>(static_cast<double>(steps) * static_cast<double>(step));
}

}  // namespace

void SnapScalar(float* pValue)
{
    SnapToStep(pValue, g_fGridStep);
}

void SnapAngle(float* pAngle)
{
    SnapToStep(pAngle, g_fAngleStep);
}

void SnapVec3(Vec3* pPoint)
{
    SnapScalar(&pPoint->x);
    SnapScalar(&pPoint->y);
    SnapScalar(&pPoint->z);
}

void SetCursorSnap(int bOn)
{
    g_bCursorSnap = bOn;
}

void EditorSnap_Reset()
{
    snap = 1;
    g_fGridStep = kDefaultGridStep;
    g_fAngleStep = kDefaultAngleStep;
    g_bCursorSnap = 1;
    g_fPickRadius = 0.2f;
}

// The :: in the body selects the free function; without it the name would find this member, which
// would call itself endlessly.
void CEditorWorldHooks::SnapVec3(Vec3* pPoint)
{
    ::SnapVec3(pPoint);
}

float CEditorWorldHooks::SnapScalar(float length)
{
    ::SnapScalar(&length);
    return length;
}

float CEditorWorldHooks::SnapAngle(float angle)
{
    ::SnapAngle(&angle);
    return angle;
}

void CEditorWorldHooks::SetCursorSnap(int bOn)
{
    ::SetCursorSnap(bOn);
}

float CEditorWorldHooks::GetPickRadius()
{
    return g_fPickRadius;
}
