/*
 * Draws a frame of the world and its on-screen text from the simulation's globals, prepares
 * lights, camera and sounds for a level, and saves a small picture of the screen. DrawWorld picks
 * g_bWorldMeshStyle first, and the materials, shadows and ground drawn after it follow that
 * choice. With style 1 the table is marked in the stencil buffer, the mirror image is limited to
 * the mark, and shadows use it up before the ground is drawn. The passes share device state and
 * the matrix stack, so their order matters and temporary settings are put back. Layers above the
 * world are reached through s_Hooks, where a null entry is skipped or replaced by a default.
 */
#include "scene/WorldScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "graphics/Bitmap.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/Lights.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/Wall.h"
#include "scene/Mesh.h"
#include "sound/Sound.h"
#include "scene/WorldResources.h"

// Set only while DrawWorld draws the mirrored springs and balls; DrawBall reads it to choose the
// ball texture.
int g_bMirrorPass = 0;

namespace {

WorldSceneHooks s_Hooks;

int Ask(int (*pfn)())
{
    return pfn ? pfn() : 0;
}

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// The alpha is clamped and then truncated, so callers may pass values above 1 to hold full opacity
// for a while; 0.5 gives 0x7FFFFFFF.
uint32_t AlphaWhite(float alpha01)
{
    const uint32_t a = static_cast<uint32_t>(Clamp(alpha01, 0.0f, 1.0f) * 255.0f);
    return (a << 24) | 0x00FFFFFFu;
}

void SetRS(uint32_t state, uint32_t value)
{
    (void)g_pd3dDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void SetAddressing(uint32_t mode)
{
    (void)g_pd3dDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, mode);
    (void)g_pd3dDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, mode);
}

void StencilOff()
{
    SetRS(D3DRS_STENCILENABLE, 0);
}

void SetLight0(float ar, float ag, float ab, float dr, float dg, float db)
{
    const float ambient[4] = {1.0f, ar, ag, ab};
    const float diffuse[4] = {1.0f, dr, dg, db};
    const float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetLightAmbient(0, ambient);
    SetLightDiffuse(0, diffuse);
    SetLightSpecular(0, specular);
    ApplyLights();
}

// The wall meshes' materials for the drawing style of this frame, as the level build sets them.
void SetWallMaterials()
{
    for (uint32_t i = 0; i < g_WallMeshes.GetCount(); ++i) {
        CWallMesh* pMesh = g_WallMeshes[i];
        pMesh->side.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, pGround, 1.0f);
        // Style 0 puts the ground texture on the shadow band, while style 1 draws it untextured.
        // The style therefore has to be settled before this runs.
        if (g_bWorldMeshStyle == 0)
            pMesh->shadow.SetMaterial(0xFFFFFFFF, pGround, 1.0f);
        else
            pMesh->shadow.SetMaterial(0, nullptr, 0.5f);
    }
}

void DrawWallSides()
{
    for (uint32_t i = 0; i < g_WallMeshes.GetCount(); ++i)
        g_WallMeshes[i]->side.Draw();
}

// The material stays on g_GroundMesh after the draw, which is why DrawLevelObjects restores the
// plain one at its end.
void DrawGround(uint32_t colour, float specular, float shininess, float alpha)
{
    g_GroundMesh.SetMaterialLit(colour, specular, shininess, pGround, alpha);
    g_GroundMesh.Draw();
}

void DrawMissingBalls()
{
    // The digits are see-through, so they must not write depth that would hide things drawn behind
    // them later.
    SetRS(D3DRS_ZWRITEENABLE, 0);
    for (uint32_t i = 0; i < g_Finishes.GetCount(); ++i) {
        const CFinish* pFinish = g_Finishes[i];
        const int k = MissingBallDigit(pFinish->balls, pFinish->nInside);
        // Zero means the finish has all its balls, and there is no texture in slot 0.
        if (k <= 0)
            continue;
        // t runs from 0 to 1 in the 0.7 seconds after the count changed. The digit starts 20
        // percent larger, 0.1 higher and opaque, then settles at normal size with alpha 0.6.
        const float t = Clamp((g_fRunTime - pFinish->fChangeTime) * 1.4285715f, 0.0f, 1.0f);
        // The size follows the finish radius only between 0.2 and 0.4: R = 0.25 rests at 0.3 and
        // starts at 0.36.
        const float half = Clamp(1.2f * pFinish->R, 0.2f, 0.4f) * (1.0f + 0.2f * (1.0f - t));
        DrawTableQuad(pFinish->vPos.x, pFinish->vPos.y, pFinish->vPos.z + 1.2f + 0.1f * (1.0f - t), half,
                      g_pTexDigits[k], AlphaWhite(1.0f - 0.4f * t), 0.0f);
    }
    SetRS(D3DRS_ZWRITEENABLE, 1);
}

}  // namespace

void WorldScene_SetHooks(const WorldSceneHooks& hooks)
{
    s_Hooks = hooks;
}

float WorldFieldOfView(uint32_t width, uint32_t height)
{
    // Avoids a division by zero and returns what a 4:3 screen gets: 1.2 * (0.7 * 0.75 + 0.225) =
    // 0.9.
    if (width == 0)
        return 0.9f;
    // Screens wider than 4:3 are held at 0.75 and keep 0.9; a square one gets 1.11.
    const float r = std::max(static_cast<float>(height) / static_cast<float>(width), 0.75f);
    return 1.2f * (0.7f * r + 0.225f);
}

// A plain exchange sort with the largest y first, enough for lists of at most kSortListSize: 1,3,2
// becomes 3,1,2 and then 3,2,1. Entries with equal y may change places, and a count of 0 or 1
// leaves the list alone.
void SortFarToNear(SortEntry* entries, int count)
{
    for (int k = 0; k + 1 < count; ++k)
        for (int j = k + 1; j < count; ++j)
            if (entries[k].y < entries[j].y)
                std::swap(entries[k], entries[j]);
}

TimeWarning ComputeTimeWarning(float runTime, int bRunOver)
{
    TimeWarning warning{0, 0};
    // Written as a negated comparison so that a NaN time gives no warning either.
    if (bRunOver || !(runTime > 570.0f))
        return warning;
    // Past 590 seconds the time is doubled, so ticks and blinking come twice a second. 580.7 gives
    // tick 580 and hidden, as 0.7 is above 0.6; 595.25 gives 1190.5, so tick 1190 and visible.
    const float t = runTime <= 590.0f ? runTime : 2.0f * runTime;
    warning.nTick = static_cast<int>(t);
    warning.bHidden = (t - std::floor(t)) > 0.6f ? 1 : 0;
    return warning;
}

int MissingBallDigit(int balls, int inside)
{
    // Surplus balls count as none missing, and more than nine missing still show 9, the highest
    // digit with a texture.
    return std::clamp(balls - inside, 0, 9);
}

// A pixel that fails the depth test is treated like one that fails the stencil test. The test
// stays on until StencilOff, so each use needs that call afterwards.
void SetStencilState(uint32_t func, uint32_t ref, uint32_t failOp, uint32_t passOp)
{
    SetRS(D3DRS_STENCILENABLE, 1);
    SetRS(D3DRS_STENCILFUNC, func);
    SetRS(D3DRS_STENCILREF, ref);
    SetRS(D3DRS_STENCILFAIL, failOp);
    SetRS(D3DRS_STENCILZFAIL, failOp);
    SetRS(D3DRS_STENCILPASS, passOp);
    SetRS(D3DRS_STENCILMASK, 0xFF);
    SetRS(D3DRS_STENCILWRITEMASK, 0xFF);
}

void InitLevelScene()
{
    // A level started again must not keep the previous level's samples twice.
    DeleteSoundList(g_SpringSounds);
    DeleteSoundList(g_WallSounds);
    DeleteSoundList(g_BallSounds);
    for (const char* szName : {"Sound/Spring1.wav"})
        AddCollisionSound(g_SpringSounds, szName);
    for (const char* szName : {"Sound/Wall1.wav", "Sound/Wall2.wav", "Sound/Wall3.wav"})
        AddCollisionSound(g_WallSounds, szName);
    for (const char* szName :
         {"Sound/Low1.wav", "Sound/Low2.wav", "Sound/Hi1.wav", "Sound/Hi2.wav", "Sound/Hi3.wav", "Sound/Hi4.wav"})
        AddCollisionSound(g_BallSounds, szName);

    ResetRenderDefaults();
    SetDefaultLights();
    // DrawWorld reads these two planes every frame; the projection set further down repeats the
    // same values and holds only until the first frame replaces it.
    g_fNearPlane = 2.0f;
    g_fFarPlane = 50.0f;
    ApplyFog();
    SetFogColor(0xFF6F6F7F);
    SetFogRange(50.0f, 350.0f);
    EnableFog();

    Vec3 dir = {0.3f, -0.6f, -0.6f};
    // Scales the direction to length 1: the squares add up to 0.81, so len is 0.9 and the result
    // is about (0.33, -0.67, -0.67).
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    g_vLightDir = {dir.x / len, dir.y / len, dir.z / len};
    SetLight0(0.8f, 0.85f, 0.9f, 0.9f, 0.95f, 1.0f);

    // The height is converted before dividing, as an integer division would give 0 on a wide
    // screen; 0.75 stands in while the width is still zero.
    const float aspect = g_dwScreenWidth ? static_cast<float>(g_dwScreenHeight) / g_dwScreenWidth : 0.75f;
    MatrixMode(kMatrixModeProjection);
    SetPerspective(0.9f, aspect, 2.0f, 50.0f);
    MatrixMode(kMatrixModeView);
    const Vec3 eye = {-6.0f, -6.0f, 3.0f};
    const Vec3 target = {0.0f, 0.0f, 0.0f};
    const Vec3 up = {0.0f, 0.0f, 1.0f};
    SetLookAt(&eye, &target, &up);
    ApplyViewProjection();
    MatrixMode(kMatrixModeModel);

    // SetRS uses the device pointer unchecked, so these states have to wait for a device.
    if (g_pd3dDevice) {
        SetRS(D3DRS_DITHERENABLE, 1);
        SetRS(D3DRS_SPECULARENABLE, 1);
        SetRS(D3DRS_ZENABLE, 1);
        SetRS(D3DRS_AMBIENT, 0xFF000000);
    }
}

void DrawWorld()
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    const uint32_t width = g_dwScreenWidth;
    const uint32_t height = g_dwScreenHeight;

    SetRS(D3DRS_DITHERENABLE, 1);
    SetRS(D3DRS_SPECULARENABLE, 1);
    SetRS(D3DRS_ZENABLE, 1);
    SetDefaultRenderStates();
    SetRS(D3DRS_ALPHABLENDENABLE, 1);
    SetRS(D3DRS_ALPHATESTENABLE, 1);
    SetRS(D3DRS_ALPHAREF, 0);
    // With a reference of 0, fully transparent pixels are dropped and leave no trace in the depth
    // or stencil buffer.
    SetRS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);

    SetLight0(0.66f, 0.66f, 0.66f, 1.0f, 1.0f, 1.0f);

    MatrixMode(kMatrixModeView);
    SetLookAt(&g_vCamEye, &g_vCamAt, &g_vCamUp);
    MatrixMode(kMatrixModeProjection);
    const float aspect = width ? static_cast<float>(height) / static_cast<float>(width) : 0.75f;
    SetPerspective(WorldFieldOfView(width, height), aspect, g_fNearPlane, g_fFarPlane);
    ApplyViewProjection();
    MatrixMode(kMatrixModeModel);
    LoadIdentity();
    // Two matrices are stacked: this one lasts until after DrawCompletionEcho, the inner one with
    // g_matTable ends before it. The echo is therefore drawn without the table's matrix.
    PushMatrix();

    // Style 1 needs a stencil buffer, a detail of at least 0.3 and no editor. SetWallMaterials and
    // UpdateShadow read the result, so it is chosen before either runs.
    g_bWorldMeshStyle = (g_dwStencilBits > 0 && !Ask(s_Hooks.pfnIsEditor) && g_Options.fDetail >= 0.3f) ? 1 : 0;
    SetWallMaterials();

    SetViewportLayout(0);
    uint32_t clearFlags = D3DCLEAR_ZBUFFER;
    // Direct3D rejects a stencil clear when no stencil buffer exists, so the flag is added only if
    // there is one. The clear to 0 is what lets the mark of 1 stand out below.
    if (g_dwStencilBits > 0)
        clearFlags |= D3DCLEAR_STENCIL;
    // The background picture covers the colour buffer, so only the other buffers are cleared;
    // without a picture the colour is cleared to black.
    if (g_pBackground) {
        (void)pDevice->Clear(0, nullptr, clearFlags, 0xFF000000, 1.0f, 0);
        (void)g_pBackground->CopyToBackBuffer(0, 0);
    } else {
        (void)pDevice->Clear(0, nullptr, clearFlags | D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }

    SetDepthMode(0);
    SetDepthMode(1);
    SetAddressing(D3DTADDRESS_CLAMP);
    g_TableRimCapMesh.Draw();
    SetAddressing(D3DTADDRESS_WRAP);
    SetDepthMode(0);

    PushMatrix();
    MultMatrix(&g_matTable);

    if (g_bWorldMeshStyle) {
        SetDepthMode(2);
        // Writes 1 wherever the table quad is visible; the mirror, the shadows and the ground test
        // against this mark.
        SetStencilState(D3DCMP_ALWAYS, 1, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
        g_TableQuadMesh.SetMaterial(0xFF000000, nullptr, 1.0f);
        g_TableQuadMesh.Draw();
        StencilOff();
        SetDepthMode(0);

        // The mirror needs the table's stencil mark: without it the image
        // would show outside the table.
        if (g_Options.bDrawMirror) {
            // Scaling z by -1 flips the world through the table plane and also reverses the
            // winding of its triangles, so the walls need the opposite culling. The normal mode
            // returns before the sprites are drawn.
            SetRS(D3DRS_CULLMODE, D3DCULL_CCW);
            SetStencilState(D3DCMP_EQUAL, 1, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
            PushMatrix();
            ScaleMatrix(1.0f, 1.0f, -1.0f);
            ApplyLights();
            DrawWallSides();
            SetRS(D3DRS_CULLMODE, D3DCULL_CW);
            g_bMirrorPass = 1;
            DrawBallsSorted(kSortSprings);
            DrawBallsSorted(kSortBalls);
            g_bMirrorPass = 0;
            PopMatrix();
            ApplyLights();
            StencilOff();
        }
    }

    DrawLevelObjects();
    DrawWallSides();
    // Springs write no depth, so the balls drawn later are not cut off by them.
    DrawBallsSorted(kSortSprings);
    DrawWallOutlines();
    DrawBallsSorted(kSortBalls);

    SetDepthMode(4);
    g_TableQuadMesh.SetMaterialLit(0xFF7F7F7F, 0.0f, 0.0f, nullptr, 1.0f);
    g_TableQuadMesh.Draw();
    SetDepthMode(0);

    // Still inside the table's matrix, so the digits tilt with the finishes they belong to.
    DrawMissingBalls();

    PopMatrix();
    DrawCompletionEcho();
    PopMatrix();

    // The text comes last so that nothing of the world covers it.
    DrawHud();
    SetDrawColor(0xFFFFFFFF, 0xFF000000);
}

void DrawLevelObjects()
{
    if (!g_pd3dDevice)
        return;
    // Style 0 lays the whole ground first and puts the shadows on top; style 1 draws the shadows
    // first and lets the stencil divide the ground into lit and shaded parts.
    if (!g_bWorldMeshStyle) {
        SetDepthMode(1);
        DrawGround(0xFFFFFFFF, 0.5f, 0.7f, 1.0f);
        SetDepthMode(2);
        DrawShadows();
    } else {
        SetDepthMode(3);
        // A shadow pixel passes only where the mark is 1 and sets it to 0, so overlapping shadows
        // darken a spot once. The ground is then drawn bright where 1 is left and at half
        // brightness without highlights where it is 0.
        SetStencilState(D3DCMP_EQUAL, 1, D3DSTENCILOP_KEEP, D3DSTENCILOP_ZERO);
        DrawShadows();
        StencilOff();
        // With the mirror on, the ground is partly transparent so that the mirrored image drawn
        // earlier shows through.
        const float alpha = g_Options.bDrawMirror ? 0.7f : 1.0f;
        SetDepthMode(1);
        SetStencilState(D3DCMP_EQUAL, 1, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        DrawGround(0xFFFFFFFF, 0.5f, 0.7f, alpha);
        SetStencilState(D3DCMP_EQUAL, 0, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
        DrawGround(0xFF7F7F7F, 0.0f, 0.0f, alpha);
        StencilOff();
        // The next frame's plain ground is the level build's material again.
        g_GroundMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, pGround, 1.0f);
    }

    // Holes, magnets and finishes lie on the table, so they follow the ground and its shadows.
    SetDepthMode(2);
    for (uint32_t i = 0; i < g_Holes.GetCount(); ++i) {
        const CHole* pHole = g_Holes[i];
        DrawTableQuad(pHole->vPos.x, pHole->vPos.y, pHole->vPos.z, pHole->R, g_pTexHole, 0xFFFFFFFF, 0.0f);
    }
    for (uint32_t i = 0; i < g_Magnets.GetCount(); ++i)
        DrawMagnet(g_Magnets[i]);
    for (uint32_t i = 0; i < g_Finishes.GetCount(); ++i) {
        const CFinish* pFinish = g_Finishes[i];
        // The rotation comes from the run time, so the finish circle stands still whenever that
        // clock does.
        DrawTableSprite(pFinish->vPos.x, pFinish->vPos.y, pFinish->vPos.z, pFinish->R, g_texFinish,
                        g_fRunTime * 3.0f, 0xFFFFFFFF, 0.0f);
    }
    SetDepthMode(0);
}

void DrawMagnet(CMagnet* pMagnet)
{
    // A repelling magnet has a negative strength; its square is as large as an attracting one's.
    const float half = std::fabs(pMagnet->strength);
    const Texture* pTexture = pMagnet->strength < 0.0f ? g_pTexMagnet2 : g_pTexMagnet1;
    DrawTableQuad(pMagnet->vPos.x, pMagnet->vPos.y, pMagnet->vPos.z, half, pTexture, 0xFFFFFFFF, 0.0f);
}

// Relies on the depth mode and stencil test set by DrawLevelObjects. Balls cast a shadow at every
// detail level; walls do so only with detail of at least 0.3 and ball mode 2.
void DrawShadows()
{
    if (!g_pd3dDevice)
        return;
    const bool bDetailed = g_Options.fDetail >= 0.3f;
    if (bDetailed && g_Options.nBallMode == 2) {
        for (uint32_t i = 0; i < g_WallMeshes.GetCount(); ++i) {
            CWallMesh* pMesh = g_WallMeshes[i];
            // g_vShadowOffset can differ from the last frame, so the band is moved before each
            // draw.
            pMesh->UpdateShadow();
            pMesh->shadow.Draw();
        }
    }
    for (uint32_t i = 0; i < g_Balls.GetCount(); ++i) {
        const CBall* pBall = g_Balls[i];
        if (bDetailed) {
            g_ShadowMesh.DrawShadowDisc(pBall->vPos.x, pBall->vPos.y, pBall->vPos.z, pBall->R);
        } else {
            // Low detail replaces the disc by a flat sprite 1.3 times the ball's radius, with the
            // depth test off so that it cannot flicker against the ground. Depth mode 0 is left
            // set, and DrawLevelObjects picks its own mode afterwards.
            SetDepthMode(0);
            SetRS(D3DRS_ZENABLE, 0);
            DrawTableQuad(pBall->vPos.x, pBall->vPos.y, g_fZOffset, 1.3f * pBall->R, g_pTexBallShadow, 0xFFFFFF00,
                          0.0f);
            SetRS(D3DRS_ZENABLE, 1);
        }
    }
}

// Sprites blend correctly only from back to front. The indices are sorted, not the arrays, which
// keep their order; objects beyond kSortListSize are not drawn. A kind other than kSortSprings
// means balls.
void DrawBallsSorted(int kind)
{
    SortEntry entries[kSortListSize];
    int count = 0;
    if (kind == kSortSprings) {
        for (uint32_t i = 0; i < g_Mushrooms.GetCount() && count < kSortListSize; ++i)
            entries[count++] = {static_cast<int>(i), g_Mushrooms[i]->vPos.y};
    } else {
        for (uint32_t i = 0; i < g_Balls.GetCount() && count < kSortListSize; ++i)
            entries[count++] = {static_cast<int>(i), g_Balls[i]->vPos.y};
    }
    SortFarToNear(entries, count);
    for (int i = 0; i < count; ++i) {
        if (kind == kSortSprings)
            DrawSpring(g_Mushrooms[entries[i].index]);
        else
            DrawBall(g_Balls[entries[i].index]);
    }
}

void DrawBall(CBall* pBall)
{
    Vec3 pos = pBall->vPos;
    // The centre is transformed here, so in the mirror pass it lands on the flipped side while the
    // sprite itself is still drawn from a single point and radius.
    TransformPoint(&pos, &g_CurrentMatrix);
    // Without a mirror texture the normal one serves in both passes.
    const Texture* pTexture = (g_bMirrorPass && g_pBallMirrorTexture) ? g_pBallMirrorTexture : g_pBallTexture;
    // The magnet value tints the ball, red for positive and blue for negative, and reaches full
    // strength at 3: 1.5 gives 0xFF7F0000, -3 gives 0xFF0000FF, and 0 adds no colour.
    const float c = Clamp(pBall->fMagnet / 3.0f, -1.0f, 1.0f);
    const uint32_t added = c > 0.0f ? 0xFF000000u | (static_cast<uint32_t>(c * 255.0f) << 16)
                                    : 0xFF000000u | static_cast<uint32_t>(-c * 255.0f);
    DrawProjectedSpriteClamped(pTexture, &pos, pBall->R, 0.7853982f, 0xFFFFFFFF, added);
    if (pBall->bInFinish)
        DrawProjectedSpriteClamped(g_texFinish, &pos, pBall->R, g_GameTime * 8.0f, 0xFFFFFFFF, 0xFF000000);
}

void DrawSpring(CMushroom* pSpring)
{
    if (!g_pd3dDevice)
        return;
    // k falls from 1 to 0 during the second after a hit and stays at 0 until the next one.
    const float k = Clamp(1.0f - (g_fRunTime - pSpring->fHitTime), 0.0f, 1.0f);
    // The power of 20 squeezes the pulse into the start: it is 0 at the hit, peaks about 0.03
    // seconds later when k is near 0.966, and has dropped to about 0.37 after 0.1 seconds.
    const float s = std::sin(3.1415925f * std::pow(k, 20.0f));
    const uint32_t b = static_cast<uint32_t>(std::clamp(static_cast<int>(255.0f * s), 0, 255));
    const uint32_t colour = 0xFF000000u | (b << 16) | (b << 8) | b;
    // The two quads rest at 0.3 and 0.7 of the wall height and close in on each other at the peak,
    // to 0.4 and 0.6.
    const float lift = g_WallHeight * s * 0.1f;
    SetRS(D3DRS_ZWRITEENABLE, 0);
    DrawTableQuad(pSpring->vPos.x, pSpring->vPos.y, g_WallHeight * 0.3f + lift, pSpring->R, g_pTexSpring, colour,
                  0.0f);
    DrawTableQuad(pSpring->vPos.x, pSpring->vPos.y, g_WallHeight * 0.7f - lift, pSpring->R, g_pTexSpring, colour,
                  0.0f);
    SetRS(D3DRS_ZWRITEENABLE, 1);
}

void DrawWallOutlines()
{
    if (!g_pd3dDevice)
        return;
    // Without the depth test the outlines show even where walls stand in front; DrawWorld draws
    // the balls afterwards, so those may cover them.
    SetRS(D3DRS_ZENABLE, 0);
    for (uint32_t i = 0; i < g_Walls.GetCount(); ++i)
        g_Walls[i]->DrawOutline(0x5FFFFFFF, g_WallHeight);
    for (uint32_t i = 0; i < g_Mushrooms.GetCount(); ++i)
        g_Mushrooms[i]->DrawOutline(0x5FFFFFFF, g_WallHeight);
    SetRS(D3DRS_ZENABLE, 1);
}

void DrawCompletionEcho()
{
    if (!g_pd3dDevice)
        return;
    SetAddressing(D3DTADDRESS_CLAMP);
    g_TableRimMesh.Draw();
    if (g_bRunOver) {
        // Three copies of the rim rise and fade at one, two and three times the speed, the fastest
        // drawn first.
        for (int i = 2; i >= 0; --i) {
            // With a delay of 3 and 1 second gone, the slowest copy has x = 0.1 and f = 0.146: it
            // is scaled by 1.07, raised by 0.73 and has alpha 0.85. A delay of 0 gives x = 1 and
            // so no echo.
            const float x = g_fRunEndDelay > 0.0f
                                ? Clamp((g_fRunTime - g_fFinalTime) * static_cast<float>(i + 1) / g_fRunEndDelay * 0.3f,
                                        0.0f, 1.0f)
                                : 1.0f;
            const float f = 1.0f - std::pow(1.0f - x, 1.5f);
            // At f = 1 a copy is fully transparent, so drawing it would be wasted.
            if (!(f < 1.0f))
                continue;
            PushMatrix();
            ScaleMatrix(0.5f * f + 1.0f, 0.5f * f + 1.0f, 1.0f);
            TranslateMatrix(0.0f, 0.0f, 5.0f * f);
            g_TableRimMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f - f);
            g_TableRimCapMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f - f);
            g_TableRimMesh.Draw();
            g_TableRimCapMesh.Draw();
            PopMatrix();
        }
        // The echo changed the materials of shared meshes; without this the rim and its cap would
        // start the next frame faded.
        g_TableRimMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f);
        g_TableRimCapMesh.SetMaterialLit(0xFFFFFFFF, 0.5f, 0.7f, g_pTexHelper, 1.0f);
    }
    SetAddressing(D3DTADDRESS_WRAP);
}

void DrawHud()
{
    const float width = static_cast<float>(g_dwScreenWidth);
    const float height = static_cast<float>(g_dwScreenHeight);
    const int bWatching = Ask(s_Hooks.pfnIsWatchingReplay);
    char szTime[32];

    // The name and time panels are left out while a tutorial demo plays; that hook is asked only
    // during a replay.
    if (!(bWatching && Ask(s_Hooks.pfnIsTutorialDemo))) {
        const char* szName = s_Hooks.pfnLevelName ? s_Hooks.pfnLevelName() : "";
        // A hook may also return null, which must not reach the width measurement or the %s below.
        if (!szName)
            szName = "";
        g_FontBig.SetAlign(0);
        if (s_Hooks.pfnDrawSkinFrame)
            s_Hooks.pfnDrawSkinFrame(kHudNamePanel, 0.0f, 0.0f, g_FontBig.GetLineWidth(szName) + 50.0f, 0.0f);
        g_FontBig.PrintfAt(10.0f, 16.0f, "%s", szName);

        if (bWatching) {
            FormatTime(szTime, s_Hooks.pfnReplayTime ? s_Hooks.pfnReplayTime() : 0.0f);
            g_FontSmall.SetAlign(2);
            g_FontSmall.PrintfAt(width - 16.0f, 60.0f, "%s %s", "Total Time:", szTime);
            g_FontSmall.SetAlign(0);
        }

        FormatTime(szTime, g_bRunOver ? g_fFinalTime : g_fRunTime);
        if (!g_bRunOver) {
            const size_t len = std::strlen(szTime);
            // The running clock loses its last two characters, which change too fast to read; the
            // final time is shown in full. A text shorter than two characters becomes empty.
            szTime[len >= 2 ? len - 2 : 0] = '\0';
        }
        const TimeWarning warning = ComputeTimeWarning(g_fRunTime, g_bRunOver);
        // g_nLastTick carries over between frames, so a tick clicks once: 571.2 and 571.9 share
        // tick 571, and 572.0 starts the next.
        if (warning.nTick != g_nLastTick) {
            g_nLastTick = warning.nTick;
            if (s_Hooks.pfnPlayClick)
                s_Hooks.pfnPlayClick();
        }
        if (s_Hooks.pfnDrawSkinFrame)
            s_Hooks.pfnDrawSkinFrame(kHudTimePanel, width - 240.0f, 0.0f, width, 0.0f);
        g_FontBig.PrintfAt(width - 200.0f, 16.0f, "Time:");
        // Only the digits blink; the panel and its label stay in place.
        if (!warning.bHidden) {
            g_FontBig.SetAlign(2);
            g_FontBig.PrintfAt(width - 10.0f, 16.0f, "%s", szTime);
            g_FontBig.SetAlign(0);
        }
    }

    if (!bWatching) {
        // The run time above is drawn in this font too: with equal digits it
        // keeps its width while it counts.
        g_FontBig.EqualizeDigitWidths();
        g_FontBig.SetAlign(1);
        if (g_fStartCountdown > 0.0f) {
            // u goes from 0 to 1 over the last 1.5 seconds of the countdown. At 0.75 it is 0.5,
            // which gives scale 1.25 and alpha 0.75.
            const float u = 1.0f - g_fStartCountdown * 0.6666667f;
            g_FontBig.SetScale(1.0f + 0.5f * u);
            // Snapping to whole pixels would make the growing text jump, so it is off until the
            // block ends.
            g_FontBig.SetPixelSnap(0);
            g_FontBig.SetColor(AlphaWhite((1.0f - u) * 1.5f));
            g_FontBig.PrintfAt(width / 2.0f, height / 4.0f, "Get Ready...");
        } else if (g_fRunTime < 1.0f) {
            g_FontBig.SetScale(1.0f);
            // The factor 1.5 keeps the text opaque for the first third of a second, then it fades
            // out by the end of the first second.
            g_FontBig.SetColor(AlphaWhite((1.0f - g_fRunTime) * 1.5f));
            g_FontBig.PrintfAt(width / 2.0f, height / 4.0f, "GO!");
        }
        // The font object is shared, so its scale, snapping, colour and alignment are put back for
        // whoever prints next.
        g_FontBig.SetScale(1.0f);
        g_FontBig.SetPixelSnap(1);
        g_FontBig.SetColor(0xFFFFFFFF);
        g_FontBig.SetAlign(0);
    }

    if (g_bTimeout) {
        g_FontBig.SetAlign(1);
        g_FontBig.PrintfAt(width / 2.0f, height / 4.0f, "TIMEOUT!");
        g_FontBig.SetAlign(0);
    }
}

// Writes an uncompressed 24-bit TGA whose pixels come from a callback. The buffer must hold the
// 18-byte header plus three bytes for each thumbnail pixel.
void BuildThumbnailTga(uint32_t (*pfnPixel)(void* ctx, int x, int y), void* ctx, uint8_t* out)
{
    std::memset(out, 0, 18);
    out[2] = 2;
    // TGA stores its sizes low byte first, so each one is split into two bytes.
    out[12] = kThumbWidth & 0xFF;
    out[13] = kThumbWidth >> 8;
    out[14] = kThumbHeight & 0xFF;
    out[15] = kThumbHeight >> 8;
    out[16] = 24;
    uint8_t* p = out + 18;
    // The zeroed descriptor byte means a bottom-left origin, so the lowest row is written first.
    for (int r = kThumbHeight - 1; r >= 0; --r) {
        for (int c = 0; c < kThumbWidth; ++c) {
            // Multiplying before dividing keeps the integer steps spread evenly over 800 columns
            // and, below, over 425 rows starting at row 90.
            const int x0 = c * 800 / kThumbWidth;
            const int y0 = 90 + r * 425 / kThumbHeight;
            uint32_t sum[3] = {0, 0, 0};
            // Each thumbnail pixel is the mean of a 6 by 6 block, with the fraction dropped: half
            // white and half black gives 4590 / 36 = 127. The sums are kept as blue, green, red,
            // the order TGA expects.
            for (int dy = 0; dy < 6; ++dy)
                for (int dx = 0; dx < 6; ++dx) {
                    const uint32_t px = pfnPixel(ctx, x0 + dx, y0 + dy);
                    sum[0] += px & 0xFF;
                    sum[1] += (px >> 8) & 0xFF;
                    sum[2] += (px >> 16) & 0xFF;
                }
            *p++ = static_cast<uint8_t>(sum[0] / 36);
            *p++ = static_cast<uint8_t>(sum[1] / 36);
            *p++ = static_cast<uint8_t>(sum[2] / 36);
        }
    }
}

bool GrabBackBuffer()
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice || !g_pScreenImage || !g_pScreenImage->m_pSurface)
        return false;
    CD3DSurface* pBackBuffer = nullptr;
    if (FAILED(pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) || !pBackBuffer)
        return false;
    // CopyRects neither scales nor converts, so both surfaces must have the same format;
    // LoadGameResources creates the screen image with the back buffer's.
    const HRESULT hr = pDevice->CopyRects(pBackBuffer, nullptr, 0, g_pScreenImage->m_pSurface, nullptr);
    // GetBackBuffer added a reference, which is given back before the result is checked so that a
    // failed copy does not keep it.
    pBackBuffer->Release();
    return SUCCEEDED(hr) && SUCCEEDED(g_pScreenImage->CopyToBitmap());
}

namespace {

uint32_t ScreenPixel(void* ctx, int x, int y)
{
    const Bitmap* pBitmap = static_cast<const Bitmap*>(ctx);
    return pBitmap->GetTargetPixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0x00FFFFFFu;
}

}  // namespace

// Saves whatever the back buffer holds at the moment of the call, so a finished frame has to be
// there first.
bool CaptureLevelThumbnail(const char* szPath)
{
    if (!GrabBackBuffer()) {
        LogPrintf("Level thumbnail: the screen could not be read\n");
        return false;
    }
    Bitmap* pBitmap = g_pScreenImage->m_pBitmap;
    // The thumbnail samples columns up to 800 and rows up to 90 + 425.
    if (!pBitmap || pBitmap->m_nWidth < 800 || pBitmap->m_nHeight < 90 + 425) {
        LogPrintf("Level thumbnail: the screen is too small\n");
        return false;
    }
    // This format puts blue in the lowest byte, as BuildThumbnailTga assumes when it splits a
    // pixel.
    pBitmap->SetTarget(D3DFMT_X8R8G8B8, pBitmap->m_nWidth, pBitmap->m_nHeight);
    // The vector frees the buffer on both ways out, also when saving fails.
    std::vector<uint8_t> tga(kThumbTgaSize);
    BuildThumbnailTga(ScreenPixel, pBitmap, tga.data());
    if (!g_FileSystem.SaveFile(szPath, tga.data(), kThumbTgaSize)) {
        LogPrintf("Level thumbnail: \"%s\" could not be written\n", szPath);
        return false;
    }
    return true;
}
