// The matrix stack and the camera: three matrix modes (model, view,
// projection), each with its current matrix and a stack of slots, the model
// stack for nested object transforms, and the camera's perspective and look-at,
// which reach the device as its view and projection transforms. The world
// drawing and the drawing helpers build their object transforms here and hand
// g_CurrentMatrix to the device as the world transform themselves.
// Thread: main.
#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

constexpr int kMatrixModeModel = 1;
constexpr int kMatrixModeView = 2;
constexpr int kMatrixModeProjection = 3;

// The current mode (kMatrixModeModel at start).
extern int g_nMatrixMode;
// The current matrix of the current mode; what the operations below change.
extern Matrix4 g_CurrentMatrix;
// The camera: view and projection as last set, and their product view x proj,
// which projects world points to the screen.
extern Matrix4 g_ViewMatrix;
extern Matrix4 g_ProjMatrix;
extern Matrix4 g_ViewProjMatrix;
// Near and far distances of the last SetPerspective.
extern float g_fNearPlane;
extern float g_fFarPlane;

// Allocates the model stack with depth slots (depth x 64 bytes, tracked) and
// makes the current matrix identity. Without it the model stack has one slot.
void InitMatrixStack(int depth);
void FreeMatrixStack();

// Makes mode current: the old mode's matrix stays in its top slot and the new
// mode's current matrix comes from its own. The mode already current, or a
// value other than 1, 2, 3, changes nothing.
void MatrixMode(int mode);
// The current mode's stack back to its bottom slot; then LoadIdentity.
void ResetMatrixStack();
// Saves the current matrix in the top slot and moves up; the matrix stays. A
// push with no slot left is refused (the matrix and the stack stay).
void PushMatrix();
// PushMatrix, then the current matrix becomes identity (also when refused).
void PushMatrixIdentity();
// Moves down one slot and loads the matrix saved there. A pop at the bottom is
// refused and changes nothing.
void PopMatrix();
// The current matrix := identity, also stored in the top slot.
void LoadIdentity();
// current := m x current (m acts first on a point).
void MultMatrix(const Matrix4* m);
// current := R x current, R the rotation by angle (radians) about (x, y, z); an
// axis shorter than 1e-7 leaves the matrix unchanged.
void RotateMatrix(float angle, float x, float y, float z);
// current := diag(x, y, z, 1) x current.
void ScaleMatrix(float x, float y, float z);
// current := T x current, T the translation by (x, y, z).
void TranslateMatrix(float x, float y, float z);
void GetMatrix(Matrix4* out);

// In projection mode: the perspective projection with vertical field of view
// fovy (radians); aspect scales x (callers pass height / width). Becomes
// g_ProjMatrix and is applied; keeps near and far.
void SetPerspective(float fovy, float aspect, float fNear, float fFar);
// In view mode: the left-handed look-at from eye to target followed by a mirror
// of the x axis, so that the world's right-handed coordinates show the right
// way round. Becomes g_ViewMatrix and is applied.
void SetLookAt(const Vec3* eye, const Vec3* target, const Vec3* up);
// g_ViewProjMatrix := g_ViewMatrix x g_ProjMatrix; sets the device's view and
// projection transforms (when there is a device).
void ApplyViewProjection();
