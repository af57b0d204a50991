// The playfield's static meshes: CMesh (vertices, 16-bit indices in primitive
// groups, a material and a texture, drawn through managed device buffers),
// CWallMesh (a wall's or a spring's vertical band, its top cap and its shadow
// band on the table), the table's meshes and the level build over every object.
// The world reaches these through its mesh hook (WorldMeshes_Install); the
// physics never touches them. Thread: main.
#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "graphics/resources/Primitives.h"
#include "foundation/Vector.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/VertexBuffer.h"
#include "platform/d3d8/D3DTypes.h"

class Texture;
class CWall;
class CHole;
class CMushroom;

constexpr uint32_t kMeshFvf = 0x112;
// Indices are 16 bits: a mesh never holds more vertices than they can name.
constexpr uint32_t kMeshMaxVertices = 65536;
// All groups of one mesh together (a full-detail level needs a few thousand).
constexpr uint32_t kMeshMaxIndices = 1u << 20;
// Segments of any arc or circle a mesh is built from.
constexpr int kMeshMaxSegments = 500;
// Outline points of one wall mesh (three vertex rows each stay far below kMeshMaxVertices).
constexpr uint32_t kWallMeshMaxPoints = 8192;

struct MeshGroup {
    uint32_t nType;        // D3DPRIMITIVETYPE
    uint32_t nFirstIndex;
    uint32_t nPrimitives;
};

class CMesh {
public:
    CMesh();
    ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    // An unlit-looking material: the colour as ambient, no diffuse but its alpha.
    void SetMaterial(uint32_t dwColor, Texture* pTex, float alpha);
    // A lit material: the colour as diffuse, 0.7 of it as ambient, a grey specular
    // and a power of shininess x 198 + 2.
    void SetMaterialLit(uint32_t dwColor, float specular, float shininess, Texture* pTex, float alpha);

    // Appends a vertex (refused past kMeshMaxVertices: the mesh then stays
    // undrawn); with bUpload the vertex buffer is made again from all of them.
    void AddVertex(const MeshVertex* pVertex, int bUpload);
    // Makes the vertex buffer for all vertices and copies them in; 0 on success.
    int UploadVertices();
    // Writes the vertex list into the existing buffer (the per-frame shadows).
    void RewriteVertices();

    // Starts a group of that primitive type; its indices follow with AddIndex.
    void BeginGroup(uint32_t nType);
    void AddIndex(uint32_t nIndex);
    // Puts the group's indices into the index buffer (made by the first group,
    // grown by later ones) and sets bBuilt. A group naming a vertex that does not
    // exist, or one that cannot be stored, leaves the mesh failed (never drawn).
    void EndGroup();

    // When built: texture, world transform from the matrix stack, lighting on,
    // the material, the buffers, one indexed draw per group, lighting off.
    void Draw();

    // The shadow disc: g_nCircleSegments vertices drawn as one fan, placed anew
    // by DrawShadowDisc every frame.
    void AddDisc(Texture* pTex);
    void DrawShadowDisc(float x, float y, float z, float r);

    // Buffers released, lists emptied, not built (the material stays).
    void Release();

    // Whether Draw would draw anything.
    bool IsDrawable() const;

    int bBuilt = 0;
    D3DMATERIAL8 material{};
    Texture* pTexture = nullptr;
    VertexBuffer vb;
    IndexBuffer ib;
    TArray<MeshGroup> groups{16};
    TArray<MeshVertex> vertices{16};
    TArray<uint16_t> openIndices{16};
    // Every index of the finished groups, so the buffer can be written whole.
    TArray<uint16_t> allIndices{16};
    int bFailed = 0;        // a limit was passed or a buffer could not be made
    int bDiscReady = 0;     // the shadow disc's fields
    Texture* pDiscTexture = nullptr;

private:
    void SetDiscMaterial();
    uint32_t m_nGroupType = 0;
    uint32_t m_nGroupFirst = 0;
};

struct WallMeshPoint {
    Vec3 pos;
    Vec3 normal;
};

class CWallMesh {
public:
    CWallMesh() = default;
    CWallMesh(const CWallMesh&) = delete;
    CWallMesh& operator=(const CWallMesh&) = delete;

    // Mode 0 collects the point; 1 (an open outline) or 2 (a closed one) adds
    // it as the last point and builds the meshes.
    void AddPoint(const Vec3* pPos, const Vec3* pNormal, int nMode);
    // The shadow band: two vertices per point, a closed triangle list; then UpdateShadow.
    void BuildShadowBand();
    // Each pair's second vertex moves to the first one's place plus the wall top's
    // shadow offset (held on the table on the plain path).
    void UpdateShadow();

    TArray<WallMeshPoint> points{16};
    int bBuilt = 0;
    CMesh side;
    CMesh shadow;
    int nSideCount = 0;   // points on each long side of a thick wall, else 0
    int nCapCount = 0;    // points on each rounded end of a thick wall, else 0
    int bOverflow = 0;    // more points than kWallMeshMaxPoints: never built

private:
    void Build(int nMode);
};

extern TArray<CWallMesh*> g_WallMeshes;

// A coordinate kept on the table (-5..5): the shadow bands of walls and the
// shadow disc never reach past the table's edge.
float ClampTable(float value);

// Destroys every wall mesh of the list, last first, and empties it.
void DeleteWallMeshes(TArray<CWallMesh*>* pList);

// Geometry settings (BuildLevelGeometry sets them from the detail option).
extern float g_fMeshQuality;   // 2.0 before the first build (defined with the drawing primitives)
extern int g_nGridCells;       // 8
extern int g_nCircleSegments;  // 12
extern float g_fMeshParam;     // 0.4
// Set by the world drawing each frame: 1 the stencil path, 0 the plain path.
extern int g_bWorldMeshStyle;
// Height offset of the table-level meshes (the depth presets set it to 0;
// defined with the drawing primitives).
extern float g_fZOffset;
// The level's ground texture and the frame texture (set by the level assets and
// the world resources; none until then).
extern Texture* pGround;
extern Texture* g_pTexHelper;

extern CMesh g_GroundMesh;
extern CMesh g_ShadowMesh;
extern CMesh g_TableRimMesh;
extern CMesh g_TableRimCapMesh;
extern CMesh g_TableQuadMesh;

// Arc segment counts (GetArcSegments, 1 to kMeshMaxSegments) and the table's
// texture coordinates (SetTableTexCoords, SetTableTexCoordsInset) come from the
// drawing primitives.
static_assert(kMeshMaxSegments == kMaxPolylinePoints, "meshes and outlines bound arcs alike");

// The meshes of one object (what the world's mesh hook does).
void Mesh_BuildWall(CWall* pWall);
void Mesh_BuildHole(CHole* pHole);
void Mesh_BuildMushroom(CMushroom* pSpring);

// Sets the geometry settings from the detail option (clamped to 0..1).
void Mesh_ApplyDetail(float detail);
// Every level mesh from the objects and g_Options.fDetail; meshes of an earlier
// build are released first.
void BuildLevelGeometry();
// The table meshes' buffers and every wall mesh go; holes and springs keep theirs.
void ReleaseLevelMeshes();

// Plugs these meshes into the world's mesh hook (at start-up).
void WorldMeshes_Install();
