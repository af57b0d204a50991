// The edit view's camera: straight above the table (or orbiting while a key is
// held), the mapping from a mouse position to a point of the table, the
// cursor points, and the wheel and right-button controls with their clamps.
// Pure maths on the editor's globals: the drawing side hands the resulting
// eye, target and up vector and the same projection to the device.
// Thread: main.
#pragma once

#include "foundation/Vector.h"

constexpr float kEditorFieldOfView = 0.9f;   // radians, vertical
constexpr float kEditorHomeDistance = 13.0f;
constexpr float kEditorMinDistance = 3.0f;
constexpr float kEditorMaxDistance = 24.0f;
constexpr float kEditorMaxTarget = 7.0f;     // |x| and |y| of the target
constexpr float kEditorPickPixels = 7.0f;

enum : int { kCameraDragNone = 0, kCameraDragPan = 1, kCameraDragZoom = 2 };

extern Vec3 g_vCamTarget;
extern float g_fCamDistance;   // height of the eye above the target
extern float g_fViewWidth;     // world width seen at the target's distance
extern Vec3 g_vEditorEye;
extern Vec3 g_vCamForward;     // unit vectors of the edit view
extern Vec3 g_vCamRight;
extern Vec3 g_vCamUpDir;
extern float g_fProjScaleX;    // the projection's [0][0] and [1][1]
extern float g_fProjScaleY;
extern Vec3 g_vCursor;         // table point under the mouse this frame
extern Vec3 g_vPrevCursor;     // under the previous frame's mouse position, same camera
extern Vec3 g_vSnapCursor;     // g_vCursor, snapped while g_bCursorSnap is set
extern float g_fPrevMouseX;    // px
extern float g_fPrevMouseY;
extern int g_nCameraDrag;      // kCameraDrag*

// Target (0, 0, 0), distance 13, no drag, the cursors and the mouse at 0.
void EditorCamera_Reset();
// Key A: target (0, 0, 0), distance 13.
void EditorCamera_Home();

// The eye above the target, or on the orbit (5 cos t, 5 sin t, 10) for the
// running time t in s; the world camera (g_vCamEye, g_vCamAt, g_vCamUp) takes
// eye, target and the up vector (0, 1, 0).
void EditorCamera_SetEye(int bOrbit, float totalTime);
// The two scales a perspective projection of this field of view and aspect
// (height / width) puts on its diagonal, computed as the matrix stack does.
void EditorCamera_SetProjection(float fovy, float aspect);
// The view basis from the world camera, the view width and the pick radius
// (7 px of a screen screenWidth pixels wide, in world units).
void UpdateEditorCamera(int screenWidth);

// The point of the plane z = 0 seen at pixel (x, y) of a W x H screen. False
// when that ray never meets the plane in front of the eye (parallel to it, or
// pointing away), and *pOut is left as it was.
bool ScreenToTable(float x, float y, int screenWidth, int screenHeight, Vec3* pOut);
// The cursor points from the previous and the current mouse position under the
// current camera; a ray that misses the table keeps the previous cursor.
void EditorCamera_UpdateCursor(float mouseX, float mouseY, int screenWidth, int screenHeight);

// Wheel: the distance grows by amount x 0.02 (amount as the window manager
// reports it, 120 a notch).
void EditorCamera_Wheel(float amount);
void EditorCamera_BeginDrag(int bZoom);
void EditorCamera_EndDrag();
// One frame of a running drag from the cursor movement: a pan moves the target
// against it (the table follows the mouse), a zoom changes the distance by
// twice its y. Nothing without a drag.
void EditorCamera_Drag();
// The end of every editing frame: distance to [3, 24], target x, y to [-7, 7].
void EditorCamera_Clamp();
