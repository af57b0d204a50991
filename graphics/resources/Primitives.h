// Small drawing helpers shared by the world drawing, the editor and the playing
// screen: arc segment counts, polar helpers and angle conversions, texture
// coordinates on the table, squares lying on the table, the depth presets,
// projection of world points to screen pixels, sprites at the screen position
// of a world point, 2D lines, crosses and rectangles, 3D lines and thick
// screen-space polylines. They draw on the framework's device (nothing without
// one) with vertices passed directly, or the shared table-quad buffer, and take
// their transforms from the matrix stack.
// Thread: main.
#pragma once

#include "graphics/resources/Draw2D.h"
#include "foundation/Matrix.h"
#include "foundation/Vector.h"

#include <cstdint>

class Texture;
class VertexBuffer;

// Table vertex: format 0x1C6 (position, one blend weight, two colours, uv), 32 bytes.
struct TableVertex {
    float x, y, z;
    float weight;  // always 0
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(TableVertex) == 32, "table vertices are 32 bytes");
constexpr uint32_t kTableVertexFvf = 0x1C6;

// Mesh vertex: position, normal, uv (format 0x112), 32 bytes.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "mesh vertices are 32 bytes");

// Mesh quality: larger is coarser (2.0 at start; the mesh build sets it from the detail option).
extern float g_fMeshQuality;
// Height offset the mesh drawing adds; SetDepthMode sets it back to 0.
extern float g_fZOffset;
// Width in pixels of the thick lines and polylines (2.2).
extern float g_fLineWidth;
// The line texture ("Tmap/line.tga"), set by the world's resources; null draws the lines untextured.
extern Texture* g_pTexLine;
// The shared buffer of 4 table vertices, made by the loading screen; DrawTableQuad needs it.
extern VertexBuffer* g_vbTableQuad;
// Points in one polyline (four prepared vertices each in a 2000-vertex array).
constexpr int kMaxPolylinePoints = 500;

// ---- Geometry helpers

// Segments for an arc of that radius and angle (radians) at g_fMeshQuality:
// trunc(radius / ((radius x 0.08 + 0.04) x quality) x angle + 1), from 1 to
// kMaxPolylinePoints; a non-finite count gives 1.
int GetArcSegments(float radius, float angle);
// centre + (r cos a, r sin a, 0); returns out.
Vec3* PolarPoint(Vec3* out, const Vec3* centre, float radius, float angle);
// out[0] = |b - a| (all three axes), out[1] = atan2(b.y - a.y, b.x - a.x).
void PointToPolar(float out[2], const Vec3* a, const Vec3* b);
// atan2(b.y - a.y, b.x - a.x).
float AngleBetween(const Vec3* a, const Vec3* b);
float DegToRad(float degrees);
float RadToDeg(float radians);
// (floor(x + 0.5), floor(y + 0.5), z); out may be v.
Vec3* Vec3RoundXY(Vec3* out, const Vec3* v);
// Fills a mesh vertex in the order given; returns out.
MeshVertex* MakeVertex(MeshVertex* out, float x, float y, float z, float nx, float ny, float nz, float u, float v);
// u = 0.5 + 0.1 x, v = 0.5 - 0.1 y: the table's -5..5 onto the texture's 0..1.
void SetTableTexCoords(MeshVertex* vertex);
// The same with a 0.03 margin on every side, shifted with the height.
void SetTableTexCoordsInset(MeshVertex* vertex);
// The screen pixel (x, y) and depth z of a world point through g_ViewProjMatrix
// and the back-buffer size; (0, 0, 0) for a point on or beyond the far plane.
Vec3* ProjectToScreen(Vec3* out, const Vec3* point);

// ---- Table drawing (world transform: the current matrix)

// A square of half-size h centred at (cx, cy) at height z + zoff, texture on
// stage 0 (null for none), in the diffuse colour, culling off for the draw.
void DrawTableQuad(float cx, float cy, float z, float h, const Texture* texture, uint32_t colour, float zoff);
// The same kind of square turned by angle, size x 1.4285715 from centre to
// corner, lighting and culling off for the draw.
void DrawTableSprite(float cx, float cy, float z, float size, const Texture* texture, float angle, uint32_t colour,
                     float zoff);

// ---- Depth presets: 0 test and write, 1 test only, 2 neither, 3 neither and no
// colour, 4 test and write without colour; other modes only reset g_fZOffset and
// the colour writes.
void SetDepthMode(int mode);

// ---- Screen-space drawing (screen vertices, opaque black specular, no texture unless stated)

void DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour);
// A plus of arms 2 pixels long.
void DrawCross2D(float x, float y, uint32_t colour);
// A cross at the screen position of a world point.
void DrawCross3D(const Vec3* point, uint32_t colour);
// Rectangle in whole pixels.
struct Rect2D {
    int32_t left, top, right, bottom;
};
void FillRect2D(const Rect2D* rect, uint32_t colour);
// A g_fLineWidth-wide strip with the line texture, depth writes and culling
// off for the draw (then culling clockwise, as the framework keeps it).
void DrawThickLine2D(float x0, float y0, float x1, float y1, uint32_t colour);
// DrawTextureRotated at the pixel-snapped position.
void DrawTextureRotatedSnapped(const Texture* texture, float x, float y, float radius, float angle);
// A square sprite of the given world size at the screen position of a world
// point, facing the viewer; nothing for a null texture or a point on or beyond
// the far plane.
void DrawProjectedSprite(const Texture* texture, const Vec3* point, float size, uint32_t colour, uint32_t specular);
// The same with the texture turned by angle inside the square and clamped.
void DrawProjectedSpriteClamped(const Texture* texture, const Vec3* point, float size, float angle, uint32_t colour,
                                uint32_t specular);

// ---- 3D lines and polylines

// The DIK scan code that switches 3D lines to thick screen-space lines (the A key).
constexpr int kThickLineKey = 30;
// Tells whether a key (DIK scan code) is held; the application installs the
// input manager's. Null (the default) means no key is held.
using PrimitivesKeyQuery = int (*)(int scanCode);
void Primitives_SetKeyQuery(PrimitivesKeyQuery pfnIsKeyDown);

// colour1 equal to 1 means colour0. A line of two table vertices through the
// current matrix; while the A key is held a thick screen line in colour0.
void DrawLine3D(const Vec3* p0, const Vec3* p1, uint32_t colour0, uint32_t colour1);

// Empties the polyline.
void BeginPolyline();
// Appends the screen position of (x, y, z) through the current matrix. Points
// beyond kMaxPolylinePoints are dropped.
void AddPolylinePoint(float x, float y, float z, uint32_t colour);
// Points in the polyline now.
int GetPolylinePointCount();
// The polyline as one thick strip with the line texture, depth writes and
// culling off for the draw; closed joins the last point to the first. Fewer
// than two points draw nothing.
void DrawPolyline(int bClosed);

// A polyline point in screen pixels with its colour.
struct PolylinePoint {
    float x, y;
    uint32_t colour;
};
// Vertices of the longest polyline strip: a closed line of kMaxPolylinePoints.
constexpr int kMaxPolylineVertices = 2 * (kMaxPolylinePoints + 1);
// The strip DrawPolyline draws for count points (at most kMaxPolylinePoints are
// used): 2 (count + 1) vertices for a closed line, 2 count for an open one, into
// out, which holds kMaxPolylineVertices. Returns the vertex count, 0 under two
// points. Coinciding points give a zero direction instead of non-finite ones.
int BuildPolylineStrip(const PolylinePoint* points, int count, int bClosed, ScreenVertex* out);
