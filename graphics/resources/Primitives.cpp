// The shared drawing helpers: geometry, table squares, depth presets, screen
// lines and rectangles, projected sprites, 3D lines and thick polylines.
#include "graphics/resources/Primitives.h"

#include "graphics/DXBase.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "platform/d3d8/D3D.h"

#include <cmath>
#include <cstring>

// Turns table, world or screen coordinates into small vertex arrays and draws each at once on the
// device. Table squares pass through one shared four-vertex buffer, refilled for each draw, with
// the current matrix as world transform; sprites, polylines and thick 3D lines are projected to
// pixels on the CPU and drawn from memory. A helper that changes culling, lighting, depth writes
// or texture addressing puts back a fixed value, not the one it found. A polyline is built in one
// shared array: BeginPolyline, then AddPolylinePoint for each point under the matrix current at
// that moment, then DrawPolyline.
float g_fMeshQuality = 2.0f;
float g_fZOffset = 0.0f;
float g_fLineWidth = 2.2f;
Texture* g_pTexLine = nullptr;
VertexBuffer* g_vbTableQuad = nullptr;

namespace {

constexpr float kHalfPi = 1.57079633f;
// The distance runs along the diagonal, so half a side is 1.4285715 x 0.7071 = 1.0102 times the
// size.
constexpr float kSpriteCornerScale = 1.4285715f;  // 1 / 0.7: the corner distance of a table sprite per unit of size
constexpr float kSqrtHalf = 0.70710678f;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kAllColourChannels = 0xF;

PrimitivesKeyQuery g_pfnIsKeyDown = nullptr;

// One polyline exists at a time. The points are already in pixels, so a later change of matrix or
// camera does not move them.
PolylinePoint g_PolylinePoints[kMaxPolylinePoints];
int g_nPolylinePoints = 0;

// The state calls in this file only fail on invalid arguments, which theirs are
// not; a failed draw leaves the picture as it was. So their results are dropped.

D3DMATRIX AsDevice(const Matrix4& m)
{
    // The two matrix types are unrelated to the compiler, so the bytes are copied instead of
    // casting the pointer; this relies on both having the same layout.
    D3DMATRIX out;
    std::memcpy(&out, &m, sizeof out);
    return out;
}

void SetWorldToCurrent(CD3DDevice* pDevice)
{
    // The device keeps its own copy of the world transform, so a change of g_CurrentMatrix reaches
    // it only through this call, which has to come before the draw.
    const D3DMATRIX world = AsDevice(g_CurrentMatrix);
    (void)pDevice->SetTransform(D3DTS_WORLD, &world);
}

CD3DTexture* DeviceTexture(const Texture* texture)
{
    return texture ? texture->m_pD3DTexture : nullptr;
}

float BackBufferWidth()
{
    return static_cast<float>(CDXBase::m_BackBufferDesc.Width);
}

float BackBufferHeight()
{
    return static_cast<float>(CDXBase::m_BackBufferDesc.Height);
}

ScreenVertex Screen(float x, float y, float z, uint32_t diffuse, uint32_t specular, float u, float v)
{
    // The fourth value is the reciprocal w of a pre-transformed vertex; 1 makes the texture
    // interpolate without perspective.
    return {x, y, z, 1.0f, diffuse, specular, u, v};
}

TableVertex Table(float x, float y, float z, uint32_t diffuse, float u, float v)
{
    // The specular colour is read when the vertex is built, so g_DrawSpecularColor has to be set
    // before the drawing helper is called.
    return {x, y, z, 0.0f, diffuse, g_DrawSpecularColor, u, v};
}

// Screen vertices drawn from memory with the screen format.
void DrawScreenVertices(CD3DDevice* pDevice, D3DPRIMITIVETYPE type, uint32_t nPrimitives, const ScreenVertex* pVertices)
{
    (void)pDevice->SetVertexShader(kScreenVertexFvf);
    (void)pDevice->DrawPrimitiveUP(type, nPrimitives, pVertices, sizeof(ScreenVertex));
}

// A thick line's strip with the line texture and depth writes off. Culling is
// off for the draw too: the strip's winding follows the line's direction, so
// with the framework's clockwise culling every line running one way would vanish.
void DrawLineStrip(CD3DDevice* pDevice, uint32_t nTriangles, const ScreenVertex* pVertices)
{
    (void)pDevice->SetTexture(0, DeviceTexture(g_pTexLine));
    (void)pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The two states after the draw are set to fixed values: depth writes end up on even if
    // SetDepthMode(1) or (2) had turned them off.
    DrawScreenVertices(pDevice, D3DPT_TRIANGLESTRIP, nTriangles, pVertices);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    (void)pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

// Writes four table vertices into the shared buffer; false without the buffer
// or when it does not lock.
bool FillTableQuad(const TableVertex (&quad)[4])
{
    // The four vertices take 4 x 32 = 128 bytes; a smaller buffer is refused before anything is
    // written. The table helpers call this ahead of their state changes, so a refusal leaves the
    // device state untouched.
    if (!g_vbTableQuad || g_vbTableQuad->m_nByteSize < sizeof quad)
        return false;
    void* pData = g_vbTableQuad->Lock();
    if (!pData)
        return false;
    std::memcpy(pData, quad, sizeof quad);
    g_vbTableQuad->Unlock();
    return true;
}

// The unit direction from a to b; zero for coinciding points, whose direction
// would otherwise be non-finite.
void Direction(const PolylinePoint& a, const PolylinePoint& b, float* pX, float* pY)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        *pX = dx / length;
        *pY = dy / length;
    } else {
        *pX = 0.0f;
        *pY = 0.0f;
    }
}

// The projected square of DrawProjectedSprite with its texture coordinates.
void DrawProjectedSquare(const Texture* texture, const Vec3* point, float size, const float (&u)[4],
                         const float (&v)[4], uint32_t colour, uint32_t specular, bool bClamp)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice || !texture)
        return;
    Vec3 screen;
    Vec3 projected = *point;
    (void)TransformPointProjected(&projected, &g_ViewProjMatrix);
    // ProjectToScreen answers (0, 0, 0) for such a point, which would put the sprite in the top
    // left corner, so the depth is tested here first. The negated comparison also turns away a NaN
    // depth.
    if (!(projected.z < 1.0f))
        return;
    ProjectToScreen(&screen, point);
    Vec3 view = *point;
    TransformPoint(&view, &g_ViewMatrix);
    // tan(fov / 2) is 1 / m11 of the perspective; a point at or behind the eye has no size.
    if (!(view.z > 0.0f))
        return;
    // Size is the distance from centre to edge in world units. With a 600 pixel high back buffer,
    // m11 = 2, view depth 10 and size 1, half is 600 x 2 / 10 x 1 x 0.5 = 60, a square 120 pixels
    // wide. The height serves both axes, which keeps the sprite square on a wide screen.
    const float half = BackBufferHeight() * g_ProjMatrix.m[1][1] / view.z * size * 0.5f;
    const float x = screen.x;
    const float y = screen.y;
    // Culling is not switched off for this draw, so the corners must stay counterclockwise as seen
    // on the screen, where y grows downwards; the reverse order would vanish under clockwise
    // culling.
    const ScreenVertex fan[4] = {
        Screen(x - half, y + half, screen.z, colour, specular, u[0], v[0]),
        Screen(x + half, y + half, screen.z, colour, specular, u[1], v[1]),
        Screen(x + half, y - half, screen.z, colour, specular, u[2], v[2]),
        Screen(x - half, y - half, screen.z, colour, specular, u[3], v[3]),
    };
    (void)pDevice->SetTexture(0, DeviceTexture(texture));
    if (bClamp) {
        (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    DrawScreenVertices(pDevice, D3DPT_TRIANGLEFAN, 2, fan);
    if (bClamp) {
        (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

}  // namespace

// ---- Geometry helpers

int GetArcSegments(float radius, float angle)
{
    // Radius 1 over half a turn at quality 2 gives 1 / (0.12 x 2) x 3.1416 + 1 = 14.09, so 14
    // segments. For large radii the count per radian levels off at 1 / (0.08 x quality), which is
    // 6.25 at quality 2.
    const float segments = radius / ((radius * 0.08f + 0.04f) * g_fMeshQuality) * angle + 1.0f;
    // Written as a negation so that NaN, which fails every comparison, lands here together with
    // the results of negative angles and never reaches the cast to int.
    if (!(segments >= 1.0f))
        return 1;
    // A huge radius or angle would make more points than one polyline holds.
    return segments >= static_cast<float>(kMaxPolylinePoints) ? kMaxPolylinePoints : static_cast<int>(segments);
}

Vec3* PolarPoint(Vec3* out, const Vec3* centre, float radius, float angle)
{
    return Vec3Set(out, centre->x + radius * std::cos(angle), centre->y + radius * std::sin(angle), centre->z);
}

void PointToPolar(float out[2], const Vec3* a, const Vec3* b)
{
    out[0] = Vec3Distance(a, b);
    out[1] = AngleBetween(a, b);
}

float AngleBetween(const Vec3* a, const Vec3* b)
{
    // The result lies in -pi..pi and ignores z; points that coincide in x and y give 0.
    return std::atan2(b->y - a->y, b->x - a->x);
}

float DegToRad(float degrees)
{
    return degrees * 0.017453292f;
}

float RadToDeg(float radians)
{
    return radians * 57.295776f;
}

Vec3* Vec3RoundXY(Vec3* out, const Vec3* v)
{
    // Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    return Vec3Set(out, std::floor(v->x + 0.5f), std::floor(v->y + 0.5f), v->z);
}

MeshVertex* MakeVertex(MeshVertex* out, float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    *out = {x, y, z, nx, ny, nz, u, v};
    return out;
}

void SetTableTexCoords(MeshVertex* vertex)
{
    vertex->u = 0.5f + 0.1f * vertex->x;
    vertex->v = 0.5f - 0.1f * vertex->y;
}

void SetTableTexCoordsInset(MeshVertex* vertex)
{
    // At height 0, x = -5..5 maps to u = 0.03..0.97. The shift grows to 0.03 at height 0.7, where
    // u runs from 0.06 to 1.0 and v from 0.0 to 0.94, so the margin is just used up there.
    const float k = 0.042857144f * vertex->z;
    vertex->u = 0.94f * 0.1f * vertex->x + k + 0.5f;
    vertex->v = 0.5f - 0.94f * 0.1f * vertex->y - k;
}

Vec3* ProjectToScreen(Vec3* out, const Vec3* point)
{
    // Working on a copy lets out and point be the same vector, as DrawLine3D and AddPolylinePoint
    // pass them.
    Vec3 projected = *point;
    (void)TransformPointProjected(&projected, &g_ViewProjMatrix);  // w is in the divided result already
    // Projected x and y run from -1 to 1 with y upwards, pixels from the top left downwards: (0.5,
    // 0.5) on 800 x 600 becomes (600, 150). Only the far side is tested, so a depth below 0
    // passes.
    if (projected.z < 1.0f)
        return Vec3Set(out, (projected.x + 1.0f) * BackBufferWidth() * 0.5f,
                       (1.0f - projected.y) * BackBufferHeight() * 0.5f, projected.z);
    return Vec3Set(out, 0.0f, 0.0f, 0.0f);
}

// ---- Table drawing

void DrawTableQuad(float cx, float cy, float z, float h, const Texture* texture, uint32_t colour, float zoff)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    const float height = z + zoff;
    // Strip order, row by row: the second triangle reuses the last two corners of the first, so
    // listing them around the edge would leave a gap. Texture v is 1 at the low y side, which puts
    // the top of the image at high y.
    const TableVertex quad[4] = {
        Table(cx - h, cy - h, height, colour, 0.0f, 1.0f),
        Table(cx + h, cy - h, height, colour, 1.0f, 1.0f),
        Table(cx - h, cy + h, height, colour, 0.0f, 0.0f),
        Table(cx + h, cy + h, height, colour, 1.0f, 0.0f),
    };
    if (!FillTableQuad(quad))
        return;
    SetWorldToCurrent(pDevice);
    (void)pDevice->SetTexture(0, DeviceTexture(texture));
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_vbTableQuad->SetStream();
    (void)pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}

void DrawTableSprite(float cx, float cy, float z, float size, const Texture* texture, float angle, uint32_t colour,
                     float zoff)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    const float height = z + zoff;
    const float reach = size * kSpriteCornerScale;
    // At angle 0 the corners lie on the axes and the square stands on its tip. At pi/4 its sides
    // are parallel to the axes and these coordinates place the texture as DrawTableQuad does, with
    // (0, 0) at low x and high y.
    const float u[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    TableVertex fan[4];
    for (int k = 0; k < 4; ++k) {
        const float cornerAngle = static_cast<float>(k) * kHalfPi + angle;
        fan[k] = Table(cx + reach * std::cos(cornerAngle), cy + reach * std::sin(cornerAngle), height, colour, u[k],
                       v[k]);
    }
    if (!FillTableQuad(fan))
        return;
    SetWorldToCurrent(pDevice);
    (void)pDevice->SetTexture(0, DeviceTexture(texture));
    (void)pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    g_vbTableQuad->SetStream();
    (void)pDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    (void)pDevice->SetRenderState(D3DRS_LIGHTING, 1);
}

// ---- Depth presets

void SetDepthMode(int mode)
{
    // Reset ahead of the device test, so the offset is cleared even when there is no device.
    g_fZOffset = 0.0f;
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    (void)pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, kAllColourChannels);
    struct Preset {
        uint32_t bTest, bWrite, dwColour;
    };
    // Indexed by mode, so the order of the rows is part of the interface. The last two rows mask
    // the colour: row 3 changes nothing on the screen or in depth, row 4 fills depth only.
    static constexpr Preset kPresets[] = {
        {1, 1, kAllColourChannels},
        {1, 0, kAllColourChannels},
        {0, 0, kAllColourChannels},
        {0, 0, 0},
        {1, 1, 0},
    };
    // Colour writes are already back on here, so an unknown mode still ends the masking of modes 3
    // and 4 while the depth states stay as they were.
    if (mode < 0 || mode >= static_cast<int>(sizeof kPresets / sizeof kPresets[0]))
        return;
    const Preset& preset = kPresets[mode];
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, preset.bTest);
    (void)pDevice->SetRenderState(D3DRS_ZWRITEENABLE, preset.bWrite);
    (void)pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    (void)pDevice->SetRenderState(D3DRS_ZBIAS, 0);
    (void)pDevice->SetRenderState(D3DRS_COLORWRITEENABLE, preset.dwColour);
}

// ---- Screen-space drawing

void DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    const ScreenVertex line[2] = {
        Screen(x0, y0, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
        Screen(x1, y1, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
    };
    (void)pDevice->SetTexture(0, nullptr);
    DrawScreenVertices(pDevice, D3DPT_LINELIST, 1, line);
}

void DrawCross2D(float x, float y, uint32_t colour)
{
    DrawLine2D(x - 2.0f, y, x + 2.0f, y, colour);
    DrawLine2D(x, y - 2.0f, x, y + 2.0f, colour);
}

void DrawCross3D(const Vec3* point, uint32_t colour)
{
    Vec3 projected = *point;
    (void)TransformPointProjected(&projected, &g_ViewProjMatrix);
    // Halved as integers, so the centre is a whole pixel: a width of 801 gives 400. The depth is
    // not looked at, unlike in ProjectToScreen.
    const auto halfWidth = static_cast<float>(CDXBase::m_BackBufferDesc.Width / 2);
    const auto halfHeight = static_cast<float>(CDXBase::m_BackBufferDesc.Height / 2);
    DrawCross2D(BackBufferWidth() * projected.x * 0.5f + halfWidth, halfHeight - BackBufferHeight() * projected.y * 0.5f,
                colour);
}

void FillRect2D(const Rect2D* rect, uint32_t colour)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    const auto left = static_cast<float>(rect->left);
    const auto top = static_cast<float>(rect->top);
    const auto right = static_cast<float>(rect->right);
    const auto bottom = static_cast<float>(rect->bottom);
    // Culling stays as it is, so the corners run counterclockwise on the screen. Swapping just
    // left and right, or just top and bottom, reverses them and clockwise culling then drops the
    // rectangle.
    const ScreenVertex fan[4] = {
        Screen(left, bottom, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
        Screen(right, bottom, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
        Screen(right, top, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
        Screen(left, top, 0.0f, colour, kOpaqueBlack, 0.0f, 0.0f),
    };
    (void)pDevice->SetTexture(0, nullptr);
    DrawScreenVertices(pDevice, D3DPT_TRIANGLEFAN, 2, fan);
}

void DrawThickLine2D(float x0, float y0, float x1, float y1, uint32_t colour)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    float nx = 0.0f;
    float ny = 0.0f;
    Direction({x0, y0, 0}, {x1, y1, 0}, &nx, &ny);
    // The direction turned by +90 degrees, half the line width long.
    const float half = g_fLineWidth * 0.5f;
    // A line running right has direction (1, 0), so at width 2.2 the offset is (0, 1.1) and the
    // strip reaches 1.1 pixels to either side. Coinciding ends give a zero offset and a strip
    // without area.
    const float offsetX = -ny * half;
    const float offsetY = nx * half;
    const ScreenVertex strip[4] = {
        Screen(x0 + offsetX, y0 + offsetY, 0.0f, colour, kOpaqueBlack, 0.5f, 0.0f),
        Screen(x0 - offsetX, y0 - offsetY, 0.0f, colour, kOpaqueBlack, 0.5f, 1.0f),
        Screen(x1 + offsetX, y1 + offsetY, 0.0f, colour, kOpaqueBlack, 0.5f, 0.0f),
        Screen(x1 - offsetX, y1 - offsetY, 0.0f, colour, kOpaqueBlack, 0.5f, 1.0f),
    };
    DrawLineStrip(pDevice, 2, strip);
}

void DrawTextureRotatedSnapped(const Texture* texture, float x, float y, float radius, float angle)
{
    // Both 9.7 and 10.3 become 9.5. Direct3D 8 has its pixel centres at whole coordinates, so the
    // sprite's centre falls on a corner between pixels.
    DrawTextureRotated(texture, std::floor(x + 0.5f) - 0.5f, std::floor(y + 0.5f) - 0.5f, radius, angle);
}

void DrawProjectedSprite(const Texture* texture, const Vec3* point, float size, uint32_t colour, uint32_t specular)
{
    static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    DrawProjectedSquare(texture, point, size, kU, kV, colour, specular, false);
}

void DrawProjectedSpriteClamped(const Texture* texture, const Vec3* point, float size, float angle, uint32_t colour,
                                uint32_t specular)
{
    float u[4];
    float v[4];
    for (int k = 0; k < 4; ++k) {
        // The texture coordinates turn while the square on the screen stays upright. At pi/4 they
        // meet the texture's corners exactly; at angle 0 the first u is 0.7071 + 0.5 = 1.207, and
        // clamping keeps the image from repeating out there.
        const float cornerAngle = static_cast<float>(k) * kHalfPi + angle;
        u[k] = std::cos(cornerAngle) * kSqrtHalf + 0.5f;
        v[k] = std::sin(cornerAngle) * kSqrtHalf + 0.5f;
    }
    DrawProjectedSquare(texture, point, size, u, v, colour, specular, true);
}

// ---- 3D lines and polylines

void Primitives_SetKeyQuery(PrimitivesKeyQuery pfnIsKeyDown)
{
    g_pfnIsKeyDown = pfnIsKeyDown;
}

void DrawLine3D(const Vec3* p0, const Vec3* p1, uint32_t colour0, uint32_t colour1)
{
    // The value 1 is a marker, so it cannot be used as an actual second colour.
    if (colour1 == 1)
        colour1 = colour0;
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    if (g_pfnIsKeyDown && g_pfnIsKeyDown(kThickLineKey)) {
        Vec3 from = *p0;
        Vec3 to = *p1;
        // g_ViewProjMatrix holds no world transform, so the current matrix is applied by hand
        // first; the thin line below leaves that step to the device.
        TransformPoint(&from, &g_CurrentMatrix);
        TransformPoint(&to, &g_CurrentMatrix);
        ProjectToScreen(&from, &from);
        ProjectToScreen(&to, &to);
        DrawThickLine2D(from.x, from.y, to.x, to.y, colour0);
        return;
    }
    const TableVertex line[2] = {
        Table(p0->x, p0->y, p0->z, colour0, 0.0f, 0.0f),
        Table(p1->x, p1->y, p1->z, colour1, 0.0f, 0.0f),
    };
    SetWorldToCurrent(pDevice);
    (void)pDevice->SetTexture(0, nullptr);
    (void)pDevice->SetVertexShader(kTableVertexFvf);
    (void)pDevice->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(TableVertex));
}

void BeginPolyline()
{
    g_nPolylinePoints = 0;
}

void AddPolylinePoint(float x, float y, float z, uint32_t colour)
{
    if (g_nPolylinePoints >= kMaxPolylinePoints)
        return;
    // Transformed at once, so each point may be added under a different current matrix.
    Vec3 point{x, y, z};
    TransformPoint(&point, &g_CurrentMatrix);
    ProjectToScreen(&point, &point);
    g_PolylinePoints[g_nPolylinePoints++] = {point.x, point.y, colour};
}

int GetPolylinePointCount()
{
    return g_nPolylinePoints;
}

int BuildPolylineStrip(const PolylinePoint* points, int count, int bClosed, ScreenVertex* out)
{
    if (count < 2)
        return 0;
    if (count > kMaxPolylinePoints)
        count = kMaxPolylinePoints;
    const bool closed = bClosed != 0;
    // A closed line repeats its first point at the end.
    const int n = count + (closed ? 1 : 0);
    // Index count, reached only by a closed line, wraps to the first point.
    const auto at = [&](int i) -> const PolylinePoint& { return points[i < count ? i : 0]; };
    const float half = g_fLineWidth * 0.5f;
    int emitted = 0;
    // Each point gives two vertices on opposite sides, with v 0 and 1 across the width and u fixed
    // at 0.5, so the texture shades the line's cross-section and does not stretch along it.
    const auto emit = [&](const PolylinePoint& p, float mx, float my) {
        out[emitted] = Screen(p.x + mx, p.y + my, 0.0f, p.colour, kOpaqueBlack, 0.5f, 0.0f);
        out[emitted + 1] = Screen(p.x - mx, p.y - my, 0.0f, p.colour, kOpaqueBlack, 0.5f, 1.0f);
        emitted += 2;
    };
    float inX = 0.0f;
    float inY = 0.0f;
    // The first joint needs an incoming direction: a closed line takes it from the last point, an
    // open one uses its own first segment, which makes the start square.
    if (closed)
        Direction(at(count - 1), at(0), &inX, &inY);
    else
        Direction(at(0), at(1), &inX, &inY);
    // One pass per segment. Three open points make 2 passes and 6 vertices, the last pass emitting
    // two pairs; closed, they make 3 passes and, with the closing pair, 8 vertices.
    for (int i = 0; i + 1 < n; ++i) {
        float outX = 0.0f;
        float outY = 0.0f;
        Direction(at(i), at(i + 1), &outX, &outY);
        // The averaged direction turned by +90 degrees, half the width long: the
        // joint is not lengthened, so a sharp corner narrows.
        float mx = -(inY + outY);
        // For a right angle, in (1, 0) and out (0, 1) give (-1, 1), scaled to (-0.78, 0.78) at
        // half width 1.1. Measured across either segment the line is then about 1.56 pixels wide
        // at the corner instead of 2.2.
        float my = inX + outX;
        const float length = std::sqrt(mx * mx + my * my);
        // The sum is zero when the line turns straight back or both directions are zero; the
        // offset then stays zero and the pair collapses to a point instead of dividing by zero.
        if (length > 0.0f) {
            mx *= half / length;
            my *= half / length;
        }
        emit(at(i), mx, my);
        // The end of an open line has no joint of its own and takes the offset of the point before
        // it.
        if (!closed && i + 2 == n)
            emit(at(i + 1), mx, my);
        inX = outX;
        inY = outY;
    }
    if (closed) {
        // Copying the first pair makes the seam meet exactly and brings back the first point's
        // colour.
        out[emitted] = out[0];
        out[emitted + 1] = out[1];
        emitted += 2;
    }
    return emitted;
}

void DrawPolyline(int bClosed)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    ScreenVertex strip[kMaxPolylineVertices];
    // The points are kept after drawing, so the same polyline can be drawn again until
    // BeginPolyline empties it.
    const int vertices = BuildPolylineStrip(g_PolylinePoints, g_nPolylinePoints, bClosed, strip);
    if (vertices < 4)
        return;
    // A strip makes one triangle for each vertex after the first two, so two open points, 4
    // vertices, give 2 triangles.
    DrawLineStrip(pDevice, static_cast<uint32_t>(vertices - 2), strip);
}
