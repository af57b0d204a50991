// The three matrix modes with their stacks, and the camera.
#include "graphics/MatrixStack.h"

#include "foundation/Memory.h"
#include "graphics/DXBase.h"

#include <cmath>
#include <cstring>

// Keeps one live matrix for the mode in use and a stack of saved matrices for each of three modes.
// The operations change g_CurrentMatrix directly; a slot catches up when PushMatrix, LoadIdentity
// or MatrixMode stores into it, so in between the top slot may be stale. The camera functions
// build their result in the live matrix, copy it to the view or projection global and leave the
// product and the device to ApplyViewProjection. Callers select the matching mode before
// SetPerspective or SetLookAt.
int g_nMatrixMode = kMatrixModeModel;
Matrix4 g_CurrentMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix4 g_ViewMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix4 g_ProjMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix4 g_ViewProjMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
float g_fNearPlane = 0.0f;
float g_fFarPlane = 0.0f;

static_assert(sizeof(Matrix4) == sizeof(D3DMATRIX), "the device takes our matrices as they are");
static_assert(sizeof(Matrix4) == 64, "a stack slot is 64 bytes");

namespace {

struct MatrixStack {
    Matrix4* pSlots;
    int nSlots;
    int nTop;  // index of the slot that keeps the mode's current matrix
};

// The view and projection stacks have two slots: nothing pushes in those modes.
// The model stack uses its fallback slot until InitMatrixStack allocates it.
Matrix4 g_ModelFallback[1];
Matrix4 g_ViewSlots[2];
Matrix4 g_ProjSlots[2];
MatrixStack g_Stacks[3] = {
    {g_ModelFallback, 1, 0},
    {g_ViewSlots, 2, 0},
    {g_ProjSlots, 2, 0},
};
Matrix4* g_pModelSlots = nullptr;  // the tracked block, while allocated

// Modes count from 1, the array from 0; MatrixMode refuses values outside 1 to 3.
MatrixStack& CurrentStack()
{
    return g_Stacks[g_nMatrixMode - 1];
}

Matrix4& TopSlot(MatrixStack& stack)
{
    return stack.pSlots[stack.nTop];
}

D3DMATRIX AsDevice(const Matrix4& m)
{
    D3DMATRIX out;
    std::memcpy(&out, &m, sizeof out);
    return out;
}

}  // namespace

void InitMatrixStack(int depth)
{
    // Freeing first brings back the one-slot fallback, so a depth of 0 or less, or a failed
    // allocation, still leaves a model stack to work with.
    FreeMatrixStack();
    if (depth > 0) {
        auto* pSlots = static_cast<Matrix4*>(memAlloc(static_cast<size_t>(depth) * sizeof(Matrix4)));
        if (pSlots) {
            g_pModelSlots = pSlots;
            g_Stacks[0] = {pSlots, depth, 0};
        }
    }
    for (MatrixStack& stack : g_Stacks) {
        stack.nTop = 0;
        MatrixIdentity(&stack.pSlots[0]);
    }
    g_nMatrixMode = kMatrixModeModel;
    MatrixIdentity(&g_CurrentMatrix);
}

void FreeMatrixStack()
{
    if (!g_pModelSlots)
        return;
    // The current model matrix survives in the fallback slot.
    MatrixStack& model = g_Stacks[0];
    g_ModelFallback[0] = TopSlot(model);
    memFree(g_pModelSlots);
    g_pModelSlots = nullptr;
    model = {g_ModelFallback, 1, 0};
}

void MatrixMode(int mode)
{
    if (mode == g_nMatrixMode || mode < kMatrixModeModel || mode > kMatrixModeProjection)
        return;
    // The store must precede the mode change, since CurrentStack picks the stack from
    // g_nMatrixMode; afterwards the old matrix would land in the new mode's slot.
    TopSlot(CurrentStack()) = g_CurrentMatrix;
    g_nMatrixMode = mode;
    g_CurrentMatrix = TopSlot(CurrentStack());
}

void ResetMatrixStack()
{
    // Going down first makes LoadIdentity write the bottom slot; matrices pushed earlier are
    // dropped.
    CurrentStack().nTop = 0;
    LoadIdentity();
}

void PushMatrix()
{
    MatrixStack& stack = CurrentStack();
    // A stack of n slots takes n - 1 pushes: with 3 slots nTop goes 0, 1, 2 and the third push
    // fails on 3 >= 3. The one-slot fallback refuses every push.
    if (stack.nTop + 1 >= stack.nSlots)
        return;
    TopSlot(stack) = g_CurrentMatrix;
    ++stack.nTop;
}

void PushMatrixIdentity()
{
    PushMatrix();
    MatrixIdentity(&g_CurrentMatrix);
}

void PopMatrix()
{
    MatrixStack& stack = CurrentStack();
    if (stack.nTop == 0)
        return;
    --stack.nTop;
    g_CurrentMatrix = TopSlot(stack);
}

void LoadIdentity()
{
    MatrixIdentity(&g_CurrentMatrix);
    TopSlot(CurrentStack()) = g_CurrentMatrix;
}

void MultMatrix(const Matrix4* m)
{
    // MatrixMultiply takes the factor that acts first as its last argument. The output is also an
    // input here, so it has to work in place.
    MatrixMultiply(&g_CurrentMatrix, &g_CurrentMatrix, m);
}

void RotateMatrix(float angle, float x, float y, float z)
{
    Matrix4 rotation;
    if (MatrixRotationAxis(&rotation, angle, x, y, z))
        MultMatrix(&rotation);
}

void ScaleMatrix(float x, float y, float z)
{
    Matrix4 scale;
    MatrixIdentity(&scale);
    scale.m[0][0] = x;
    scale.m[1][1] = y;
    scale.m[2][2] = z;
    MultMatrix(&scale);
}

void TranslateMatrix(float x, float y, float z)
{
    Matrix4 translation;
    MatrixIdentity(&translation);
    translation.m[3][0] = x;
    translation.m[3][1] = y;
    translation.m[3][2] = z;
    MultMatrix(&translation);
}

void GetMatrix(Matrix4* out)
{
    *out = g_CurrentMatrix;
}

void SetPerspective(float fovy, float aspect, float fNear, float fFar)
{
    const float cotangent = 1.0f / std::tan(fovy * 0.5f);
    std::memset(&g_CurrentMatrix, 0, sizeof g_CurrentMatrix);
    g_CurrentMatrix.m[0][0] = aspect * cotangent;
    g_CurrentMatrix.m[1][1] = cotangent;
    // Maps near to 0 and far to 1 after the division by w, which is the view z. With near 1 and
    // far 100 the two terms are 100/99 and -100/99: z = 1 gives 0, z = 100 gives 100 / 100 = 1.
    // Equal distances would divide by zero.
    g_CurrentMatrix.m[2][2] = fFar / (fFar - fNear);
    g_CurrentMatrix.m[2][3] = 1.0f;
    g_CurrentMatrix.m[3][2] = -fNear * fFar / (fFar - fNear);
    g_ProjMatrix = g_CurrentMatrix;
    ApplyViewProjection();
    g_fNearPlane = fNear;
    g_fFarPlane = fFar;
}

void SetLookAt(const Vec3* eye, const Vec3* target, const Vec3* up)
{
    Vec3 zAxis;
    Vec3Sub(&zAxis, target, eye);
    Vec3Normalize(&zAxis);
    Vec3 yAxis;
    // Removes from up its part along the view direction, so up need not be exactly perpendicular;
    // one parallel to the view leaves nothing to normalize.
    Vec3AddScaled(&yAxis, up, &zAxis, -Vec3Dot(up, &zAxis));
    Vec3Normalize(&yAxis);
    Vec3 xAxis;
    Vec3Cross(&xAxis, &yAxis, &zAxis);

    const Matrix4 lookAt = {{
        {xAxis.x, yAxis.x, zAxis.x, 0.0f},
        {xAxis.y, yAxis.y, zAxis.y, 0.0f},
        {xAxis.z, yAxis.z, zAxis.z, 0.0f},
        {-Vec3Dot(&xAxis, eye), -Vec3Dot(&yAxis, eye), -Vec3Dot(&zAxis, eye), 1.0f},
    }};
    LoadIdentity();
    ScaleMatrix(-1.0f, 1.0f, 1.0f);
    // The look-at is multiplied last and so acts on a point first, before the mirror.
    MultMatrix(&lookAt);
    g_ViewMatrix = g_CurrentMatrix;
    ApplyViewProjection();
}

void ApplyViewProjection()
{
    // Formed before the device check, so the product is current even without a device.
    MatrixMultiply(&g_ViewProjMatrix, &g_ProjMatrix, &g_ViewMatrix);
    if (!g_pd3dDevice)
        return;
    // The device keeps what it is given; a refused matrix leaves the old one.
    const D3DMATRIX view = AsDevice(g_ViewMatrix);
    const D3DMATRIX projection = AsDevice(g_ProjMatrix);
    (void)g_pd3dDevice->SetTransform(D3DTS_VIEW, &view);
    (void)g_pd3dDevice->SetTransform(D3DTS_PROJECTION, &projection);
}
