// The edit camera and the cursor.
#include "editor/EditorCamera.h"

#include "editor/EditorSnap.h"
#include "foundation/MathHelpers.h"
#include "world/Run.h"

#include <cmath>

// Keeps the edit view's target, distance and eye, and maps mouse pixels to points of the plane z =
// 0. The order matters: EditorCamera_SetEye fills the world camera, UpdateEditorCamera derives the
// view vectors from it, and ScreenToTable builds its rays from those and the scales of
// EditorCamera_SetProjection. EditorCamera_UpdateCursor stores the resulting points, and
// EditorCamera_Drag applies their difference to the target or distance. Wheel and drag set no
// limits themselves; EditorCamera_Clamp does that afterwards.
Vec3 g_vCamTarget{0.0f, 0.0f, 0.0f};
float g_fCamDistance = kEditorHomeDistance;
float g_fViewWidth = 0.0f;
Vec3 g_vEditorEye{0.0f, 0.0f, kEditorHomeDistance};
Vec3 g_vCamForward{0.0f, 0.0f, -1.0f};
Vec3 g_vCamRight{1.0f, 0.0f, 0.0f};
Vec3 g_vCamUpDir{0.0f, 1.0f, 0.0f};
float g_fProjScaleX = 1.0f;
float g_fProjScaleY = 1.0f;
Vec3 g_vCursor{0.0f, 0.0f, 0.0f};
Vec3 g_vPrevCursor{0.0f, 0.0f, 0.0f};
Vec3 g_vSnapCursor{0.0f, 0.0f, 0.0f};
float g_fPrevMouseX = 0.0f;
float g_fPrevMouseY = 0.0f;
int g_nCameraDrag = kCameraDragNone;

namespace {

constexpr float kOrbitRadius = 5.0f;
constexpr float kOrbitHeight = 10.0f;
constexpr float kWheelScale = 0.02f;
constexpr float kZoomScale = 2.0f;

}  // namespace

void EditorCamera_Reset()
{
    EditorCamera_Home();
    g_nCameraDrag = kCameraDragNone;
    g_fPrevMouseX = 0.0f;
    g_fPrevMouseY = 0.0f;
    Vec3Set(&g_vCursor, 0.0f, 0.0f, 0.0f);
    g_vPrevCursor = g_vCursor;
    g_vSnapCursor = g_vCursor;
}

void EditorCamera_Home()
{
    Vec3Set(&g_vCamTarget, 0.0f, 0.0f, 0.0f);
    g_fCamDistance = kEditorHomeDistance;
}

void EditorCamera_SetEye(int bOrbit, float totalTime)
{
    // The orbit circles the origin at a fixed height and ignores the distance, though the camera
    // still looks at the target.
    if (bOrbit)
        Vec3Set(&g_vEditorEye, kOrbitRadius * std::cos(totalTime), kOrbitRadius * std::sin(totalTime), kOrbitHeight);
    else
        Vec3Set(&g_vEditorEye, g_vCamTarget.x, g_vCamTarget.y, g_vCamTarget.z + g_fCamDistance);
    g_vCamEye = g_vEditorEye;
    g_vCamAt = g_vCamTarget;
    Vec3Set(&g_vCamUp, 0.0f, 1.0f, 0.0f);
}

void EditorCamera_SetProjection(float fovy, float aspect)
{
    const float cotangent = 1.0f / std::tan(fovy * 0.5f);
    // Aspect is height over width, so a field of view of 0.9 and an aspect of 0.75 give scales of
    // about 1.55 and 2.07.
    g_fProjScaleX = aspect * cotangent;
    g_fProjScaleY = cotangent;
}

void UpdateEditorCamera(int screenWidth)
{
    Vec3Sub(&g_vCamForward, &g_vCamAt, &g_vCamEye);
    Vec3Normalize(&g_vCamForward);
    Vec3Cross(&g_vCamRight, &g_vCamForward, &g_vCamUp);
    Vec3Normalize(&g_vCamRight);
    // The world up vector need not be perpendicular to the view while orbiting, so the view's own
    // up is derived from the other two vectors.
    Vec3Cross(&g_vCamUpDir, &g_vCamRight, &g_vCamForward);
    Vec3Normalize(&g_vCamUpDir);
    // At distance 13 and a scale of 1.55 this is about 16.8 units; on a screen 1024 pixels wide
    // the pick radius is then about 0.11.
    g_fViewWidth = 2.0f / g_fProjScaleX * g_fCamDistance;
    if (screenWidth > 0)
        g_fPickRadius = g_fViewWidth * kEditorPickPixels / static_cast<float>(screenWidth);
}

bool ScreenToTable(float x, float y, int screenWidth, int screenHeight, Vec3* pOut)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return false;
    const float halfWidth = static_cast<float>(screenWidth / 2);
    const float halfHeight = static_cast<float>(screenHeight / 2);
    const float sx = 2.0f * (x - halfWidth) / static_cast<float>(screenWidth);
    // Pixel rows grow downwards and the view's y upwards, hence the minus. Both coordinates run
    // from about -1 to 1.
    const float sy = -2.0f * (y - halfHeight) / static_cast<float>(screenHeight);
    Vec3 point;
    Vec3Add(&point, &g_vCamEye, &g_vCamForward);
    // Dividing by the projection scale undoes it, giving the offset on a plane one unit in front
    // of the eye.
    Vec3AddScaledTo(&point, &g_vCamRight, sx / g_fProjScaleX);
    Vec3AddScaledTo(&point, &g_vCamUpDir, sy / g_fProjScaleY);
    Vec3 direction;
    Vec3Sub(&direction, &point, &g_vCamEye);
    Vec3Normalize(&direction);
    // The plane's normal is (0, 0, 1): t = (eye . n) / -(d . n).
    const float t = g_vCamEye.z / -direction.z;
    // A ray parallel to the plane divides by zero and gives a t that is not finite; a negative t
    // lies behind the eye.
    if (!std::isfinite(t) || t < 0.0f)
        return false;
    Vec3AddScaled(pOut, &g_vCamEye, &direction, t);
    return true;
}

void EditorCamera_UpdateCursor(float mouseX, float mouseY, int screenWidth, int screenHeight)
{
    const Vec3 previous = g_vCursor;
    // The old mouse position is projected again under the current camera, so the difference
    // between the cursors holds mouse movement only, not the camera's own. The old cursor is the
    // fallback and must be set first.
    g_vPrevCursor = previous;
    (void)ScreenToTable(g_fPrevMouseX, g_fPrevMouseY, screenWidth, screenHeight, &g_vPrevCursor);  // keeps it on a miss
    g_fPrevMouseX = mouseX;
    g_fPrevMouseY = mouseY;
    (void)ScreenToTable(mouseX, mouseY, screenWidth, screenHeight, &g_vCursor);  // keeps it on a miss
    // Snapping works on a copy, because EditorCamera_Drag needs the smooth cursor.
    g_vSnapCursor = g_vCursor;
    if (g_bCursorSnap)
        SnapVec3(&g_vSnapCursor);
}

void EditorCamera_Wheel(float amount)
{
    // One notch of 120 changes the distance by 2.4.
    g_fCamDistance += amount * kWheelScale;
}

void EditorCamera_BeginDrag(int bZoom)
{
    g_nCameraDrag = bZoom ? kCameraDragZoom : kCameraDragPan;
}

void EditorCamera_EndDrag()
{
    g_nCameraDrag = kCameraDragNone;
}

void EditorCamera_Drag()
{
    if (g_nCameraDrag == kCameraDragPan) {
        Vec3 delta;
        Vec3Sub(&delta, &g_vCursor, &g_vPrevCursor);
        Vec3AddScaledTo(&g_vCamTarget, &delta, -1.0f);
    } else if (g_nCameraDrag == kCameraDragZoom) {
        g_fCamDistance -= kZoomScale * (g_vCursor.y - g_vPrevCursor.y);
    }
}

void EditorCamera_Clamp()
{
    g_fCamDistance = ClampF(g_fCamDistance, kEditorMinDistance, kEditorMaxDistance);
    g_vCamTarget.x = ClampF(g_vCamTarget.x, -kEditorMaxTarget, kEditorMaxTarget);
    g_vCamTarget.y = ClampF(g_vCamTarget.y, -kEditorMaxTarget, kEditorMaxTarget);
}
