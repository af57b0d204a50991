// CMesh: vertex and index lists kept in memory and in managed device buffers,
// drawn as indexed primitive groups; and the shadow disc.
#include "scene/Mesh.h"

#include <cmath>
#include <cstring>

#include "graphics/DXBase.h"
#include "foundation/Matrix.h"
#include "graphics/MatrixStack.h"
#include "foundation/Trig.h"
#include "graphics/resources/Texture.h"
#include "world/Physics.h"
#include "world/WorldHooks.h"

// Collects vertices and indices in memory, copies them into device buffers and draws them group by
// group. Vertices are added and uploaded first, then each group runs through BeginGroup, AddIndex
// and EndGroup, because indices are checked against the vertices present. A failure sets bFailed,
// which blocks further uploads, groups and drawing until Release clears it, so callers may ignore
// single results. The shadow disc keeps its indices and has its vertices moved before each draw.
int g_bWorldMeshStyle = 0;

namespace {

D3DCOLORVALUE ColorValue(float r, float g, float b, float a)
{
    return D3DCOLORVALUE{r, g, b, a};
}

// Strips and fans share two indices between neighbours, so 8 indices make 6 triangles. The guards
// keep the unsigned subtraction from wrapping when there are too few.
uint32_t PrimitiveCount(uint32_t nType, uint32_t n)
{
    switch (nType) {
    case D3DPT_LINELIST:
        return n / 2;
    case D3DPT_LINESTRIP:
        return n > 0 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST:
        return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n > 1 ? n - 2 : 0;
    default:
        return n;
    }
}

}  // namespace

float ClampTable(float value)
{
    if (value > 5.0f)
        return 5.0f;
    if (value < -5.0f)
        return -5.0f;
    return value;
}

CMesh::CMesh()
{
    // A mesh drawn before it is given a material shows as untextured magenta.
    SetMaterialLit(0xFFFF00FF, 0.5f, 0.7f, nullptr, 1.0f);
}

// The buffers release themselves.
CMesh::~CMesh() = default;

void CMesh::SetMaterial(uint32_t dwColor, Texture* pTex, float alpha)
{
    const float r = static_cast<float>((dwColor >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((dwColor >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(dwColor & 0xFF) / 255.0f;
    material.Ambient = ColorValue(r, g, b, 1.0f);
    // Lighting takes the output alpha from the diffuse colour, so alpha goes here although the
    // diffuse light itself is black. The top byte of dwColor is not used.
    material.Diffuse = ColorValue(0.0f, 0.0f, 0.0f, alpha);
    material.Specular = ColorValue(0.0f, 0.0f, 0.0f, 1.0f);
    material.Emissive = ColorValue(0.0f, 0.0f, 0.0f, 1.0f);
    material.Power = 1.0f;
    pTexture = pTex;
}

void CMesh::SetMaterialLit(uint32_t dwColor, float specular, float shininess, Texture* pTex, float alpha)
{
    const float r = static_cast<float>((dwColor >> 16) & 0xFF);
    const float g = static_cast<float>((dwColor >> 8) & 0xFF);
    const float b = static_cast<float>(dwColor & 0xFF);
    material.Diffuse = ColorValue(r / 255.0f, g / 255.0f, b / 255.0f, alpha);
    // The factor is 0.7 / 255, so a channel of 255 becomes 0.7.
    material.Ambient = ColorValue(r * 0.002745098f, g * 0.002745098f, b * 0.002745098f, 1.0f);
    material.Specular = ColorValue(specular, specular, specular, 1.0f);
    material.Emissive = ColorValue(0.0f, 0.0f, 0.0f, 1.0f);
    // A shininess of 0 to 1 maps to a power of 2 to 200; 0.7 gives 140.6.
    material.Power = shininess * 198.0f + 2.0f;
    pTexture = pTex;
}

void CMesh::AddVertex(const MeshVertex* pVertex, int bUpload)
{
    if (vertices.GetCount() >= kMeshMaxVertices) {
        bFailed = 1;
        return;
    }
    vertices.Add(*pVertex);
    if (bUpload)
        (void)UploadVertices();
}

int CMesh::UploadVertices()
{
    // An empty mesh returns -1 without being marked as failed, so it can still be filled and
    // uploaded.
    if (bFailed || vertices.IsEmpty())
        return -1;
    if (FAILED(vb.Create(vertices.GetCount(), kMeshFvf, sizeof(MeshVertex), D3DUSAGE_WRITEONLY, 1))) {
        bFailed = 1;
        return -1;
    }
    RewriteVertices();
    return bFailed ? -1 : 0;
}

void CMesh::RewriteVertices()
{
    // A buffer of another size is left alone, which keeps the copy within its bounds; IsDrawable
    // refuses that mismatch too.
    if (vertices.IsEmpty() || vb.m_nVertexCount != vertices.GetCount())
        return;
    void* pData = vb.Lock();
    if (!pData) {
        bFailed = 1;
        return;
    }
    std::memcpy(pData, vertices.GetData(), size_t(vertices.GetCount()) * sizeof(MeshVertex));
    vb.Unlock();
}

void CMesh::BeginGroup(uint32_t nType)
{
    openIndices.Clear();
    m_nGroupType = nType;
    // The group's place in the final index list. Its indices join that list only in EndGroup, so a
    // second BeginGroup before then simply drops them.
    m_nGroupFirst = allIndices.GetCount();
}

void CMesh::AddIndex(uint32_t nIndex)
{
    // An index past 16 bits, or past the vertices, fails the group at EndGroup.
    if (nIndex >= vertices.GetCount() || nIndex > 0xFFFF) {
        bFailed = 1;
        return;
    }
    // Counts the finished groups together with the open one, as they end up in one buffer.
    if (allIndices.GetCount() + openIndices.GetCount() >= kMeshMaxIndices) {
        bFailed = 1;
        return;
    }
    openIndices.Add(static_cast<uint16_t>(nIndex));
}

void CMesh::EndGroup()
{
    if (bFailed)
        return;
    const uint32_t n = openIndices.GetCount();
    if (n == 0)
        return;
    for (uint16_t index : openIndices)
        allIndices.Add(index);
    const uint32_t total = allIndices.GetCount();
    // The first group creates the buffer; later ones resize it to the new total.
    const HRESULT hr = groups.IsEmpty() || ib.m_nState == kResourceEmpty
                           ? ib.Create(total, D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, 1)
                           : ib.Resize(total);
    void* pData = SUCCEEDED(hr) ? ib.Lock() : nullptr;
    if (!pData) {
        bFailed = 1;
        return;
    }
    // The whole buffer is written: a discarding lock keeps nothing.
    std::memcpy(pData, allIndices.GetData(), size_t(total) * sizeof(uint16_t));
    ib.Unlock();
    groups.Add(MeshGroup{m_nGroupType, m_nGroupFirst, PrimitiveCount(m_nGroupType, n)});
    bBuilt = 1;
}

bool CMesh::IsDrawable() const
{
    // The counts differ when vertices were added after the last upload; indices could then name
    // vertices the buffer lacks.
    return bBuilt && !bFailed && vb.m_pD3DBuffer && ib.m_pD3DBuffer && vb.m_nVertexCount == vertices.GetCount();
}

void CMesh::Draw()
{
    if (!g_pd3dDevice || !IsDrawable())
        return;
    (void)g_pd3dDevice->SetTexture(0, pTexture ? pTexture->m_pD3DTexture : nullptr);
    D3DMATRIX world;
    std::memcpy(world.m, g_CurrentMatrix.m, sizeof(world.m));
    (void)g_pd3dDevice->SetTransform(D3DTS_WORLD, &world);
    (void)g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, 1);
    (void)g_pd3dDevice->SetMaterial(&material);
    vb.SetStream();
    if (SUCCEEDED(ib.SetIndices(0))) {
        for (const MeshGroup& group : groups) {
            // A strip of two indices, for example, is stored with no triangles.
            if (group.nPrimitives == 0)
                continue;
            (void)g_pd3dDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(group.nType), 0,
                                                     vertices.GetCount(), group.nFirstIndex, group.nPrimitives);
        }
    }
    (void)g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, 0);
}

// Clearing bFailed makes a failed mesh usable again, and clearing bDiscReady stops DrawShadowDisc
// until AddDisc is called.
void CMesh::Release()
{
    vb.Release();
    ib.Release();
    groups.Clear();
    vertices.Clear();
    openIndices.Clear();
    allIndices.Clear();
    bBuilt = 0;
    bFailed = 0;
    bDiscReady = 0;
}

// Chosen again for each draw, because g_bWorldMeshStyle may change between frames.
void CMesh::SetDiscMaterial()
{
    if (g_bWorldMeshStyle == 0)
        SetMaterial(0xFFFFFFFF, pDiscTexture, 1.0f);
    else
        SetMaterial(0, nullptr, 0.5f);
}

void CMesh::AddDisc(Texture* pTex)
{
    const int n = g_nCircleSegments < 3 ? 3 : (g_nCircleSegments > kMeshMaxSegments ? kMeshMaxSegments
                                                                                   : g_nCircleSegments);
    const uint32_t first = vertices.GetCount();
    for (int i = 0; i < n; ++i) {
        // Only a placeholder: the fan needs its vertex count and indices now, while DrawShadowDisc
        // sets the real positions.
        const MeshVertex vertex = {0.0f, 0.0f, g_fZOffset, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f};
        AddVertex(&vertex, 0);
    }
    (void)UploadVertices();
    BeginGroup(D3DPT_TRIANGLEFAN);
    for (int i = 0; i < n; ++i)
        AddIndex(first + static_cast<uint32_t>(i));
    EndGroup();
    pDiscTexture = pTex;
    SetDiscMaterial();
    bDiscReady = bFailed ? 0 : 1;
}

void CMesh::DrawShadowDisc(float x, float y, float /*z*/, float r)
{
    if (!bDiscReady || vertices.IsEmpty())
        return;
    SetDiscMaterial();
    const Vec3 light = World_Draw().GetLightDir();
    Vec3 L;
    // Brings the light into the table's own space, where the table is the plane z = 0.
    InverseRotateVector(&g_matTable, &light, &L);
    // A light along the table casts no finite shadow.
    if (!(std::fabs(L.z) > 1e-6f))
        return;
    const float h = std::sqrt(L.x * L.x + L.y * L.y);
    // Follows the light from a ball centre at height r down to the table. With L = (0.6, 0, -0.8)
    // and r = 0.2 the shadow's centre moves by 0.15 in x.
    const float cx = x - L.x * (r / L.z);
    const float cy = y - L.y * (r / L.z);
    Vec3 dir = {0.0f, 1.0f, 0.0f};
    // Light straight down gives a round shadow, so the default direction serves and the division
    // by zero is avoided.
    if (h != 0.0f)
        Vec3Set(&dir, L.x / h, L.y / h, 0.0f);
    Vec3 across;
    Vec3TurnedMinus90(&across, &dir);
    Vec3ScaleBy(&across, r);
    Vec3 along = dir;
    // The shadow is an ellipse: r across the light and r divided by the cosine of its slant along
    // it. In the example above, 0.2 / 0.8 = 0.25.
    Vec3ScaleBy(&along, r / Trig_Cos(Trig_Atan2(h, -L.z)));
    const uint32_t n = vertices.GetCount();
    // Moves every vertex of the mesh, so the mesh must hold nothing but the disc.
    for (uint32_t i = 0; i < n; ++i) {
        const float a = kTrigTwoPi * static_cast<float>(i) / static_cast<float>(n);
        const float c = Trig_Cos(a);
        const float s = Trig_Sin(a);
        MeshVertex& vertex = vertices[i];
        vertex.x = cx + across.x * c + along.x * s;
        vertex.y = cy + across.y * c + along.y * s;
        vertex.z = 0.0f;
        if (g_bWorldMeshStyle == 0) {
            vertex.x = ClampTable(vertex.x);
            vertex.y = ClampTable(vertex.y);
        }
        // Comes after the clamping, so the texture coordinates belong to the final position.
        SetTableTexCoords(&vertex);
    }
    RewriteVertices();
    if (!g_pd3dDevice)
        return;
    (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // Depth testing is off here because the disc lies in the table's plane and would compete with
    // the ground.
    Draw();
    (void)g_pd3dDevice->SetRenderState(D3DRS_ZENABLE, 1);
}
