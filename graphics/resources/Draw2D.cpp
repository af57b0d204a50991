// The shared screen-vertex buffer, the four screen primitives and the viewports.
#include "graphics/resources/Draw2D.h"

#include "graphics/DXBase.h"
#include "graphics/resources/Texture.h"

#include <cmath>
#include <cstring>

CD3DVertexBuffer* g_vb2D = nullptr;
uint32_t g_DrawColor = 0xFFFFFFFF;
uint32_t g_DrawSpecularColor = 0xFF000000;
int32_t g_nViewportX = 0;
int32_t g_nViewportY = 0;
int32_t g_nViewportWidth = 0;
int32_t g_nViewportHeight = 0;

namespace {

constexpr uint32_t kDefaultDrawColor = 0xFFFFFFFF;
constexpr uint32_t kDefaultSpecularColor = 0xFF000000;
constexpr uint32_t kBufferBytes = kScreenVertexBufferCount * sizeof(ScreenVertex);
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.57079633f;
constexpr float kFirstCornerAngle = 3.926991f;  // 5 pi / 4: the lower-left corner of an upright square

// The four corners in strip order: lower-left, lower-right, upper-left, upper-right.
using Quad = ScreenVertex[4];

ScreenVertex Corner(float x, float y, uint32_t diffuse, uint32_t specular, float u, float v)
{
    return {x, y, 0.0f, 1.0f, diffuse, specular, u, v};
}

// Half a texel of a device texture side, so that pixel centres sample texel
// centres; none for a texture without size.
float HalfTexel(uint32_t size)
{
    return size ? 0.5f / static_cast<float>(size) : 0.0f;
}

// Writes the quad into the shared buffer and draws it as a strip of two
// triangles with the depth test off. Without a buffer, or when it does not
// lock, nothing is drawn.
void DrawQuad(const Quad& quad, CD3DTexture* pTexture)
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice || !g_vb2D)
        return;
    uint8_t* pData = nullptr;
    if (FAILED(g_vb2D->Lock(0, 0, &pData, 0)) || !pData)
        return;
    std::memcpy(pData, quad, sizeof(Quad));
    (void)g_vb2D->Unlock();  // an unlock of a locked buffer does not fail
    // The state calls below only fail on invalid arguments, which these are not.
    (void)pDevice->SetTexture(0, pTexture);
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    (void)pDevice->SetStreamSource(0, g_vb2D, sizeof(ScreenVertex));
    (void)pDevice->SetVertexShader(kScreenVertexFvf);
    (void)pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);  // a failed draw leaves the picture as it was
    (void)pDevice->SetTexture(0, nullptr);
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 1);
}

// The picture of the texture over (x0, y0) to (x1, y1), sampled at texel centres.
void DrawTextureRect(const TextureSource& texture, float x0, float y0, float x1, float y1)
{
    const float u0 = HalfTexel(texture.nWidth);
    const float v0 = HalfTexel(texture.nHeight);
    const float u1 = 1.0f + u0;
    const float v1 = 1.0f + v0;
    const Quad quad = {
        Corner(x0, y1, g_DrawColor, g_DrawSpecularColor, u0, v1),
        Corner(x1, y1, g_DrawColor, g_DrawSpecularColor, u1, v1),
        Corner(x0, y0, g_DrawColor, g_DrawSpecularColor, u0, v0),
        Corner(x1, y0, g_DrawColor, g_DrawSpecularColor, u1, v0),
    };
    DrawQuad(quad, texture.pD3DTexture);
}

}  // namespace

HRESULT Restore2D()
{
    Invalidate2D();
    if (!g_pd3dDevice)
        return E_FAIL;
    CD3DVertexBuffer* pBuffer = nullptr;
    if (FAILED(g_pd3dDevice->CreateVertexBuffer(kBufferBytes, 0, kScreenVertexFvf, D3DPOOL_DEFAULT, &pBuffer)) ||
        !pBuffer)
        return E_FAIL;
    // A buffer that does not lock is given back at once: a default-pool object
    // left behind would block the next reset.
    uint8_t* pData = nullptr;
    if (FAILED(pBuffer->Lock(0, 0, &pData, 0))) {
        pBuffer->Release();
        return E_FAIL;
    }
    (void)pBuffer->Unlock();  // an unlock of a locked buffer does not fail
    if (!pData) {
        pBuffer->Release();
        return E_FAIL;
    }
    g_vb2D = pBuffer;
    g_DrawColor = kDefaultDrawColor;
    g_DrawSpecularColor = kDefaultSpecularColor;
    return S_OK;
}

void Invalidate2D()
{
    D3D_SafeRelease(g_vb2D);
}

void SetDrawColor(uint32_t diffuse, uint32_t specular)
{
    g_DrawColor = diffuse;
    g_DrawSpecularColor = specular;
}

ScreenVertex* MakeScreenVertex(ScreenVertex* out, const Vec3* position, float rhw, uint32_t diffuse,
                               uint32_t specular, float u, float v)
{
    *out = {position->x, position->y, position->z, rhw, diffuse, specular, u, v};
    return out;
}

void DrawTexture(const TextureSource& texture, float x, float y)
{
    DrawTextureRect(texture, x, y, x + static_cast<float>(texture.nSourceWidth),
                    y + static_cast<float>(texture.nSourceHeight));
}

void DrawTextureStretched(const TextureSource& texture, float x, float y, float width, float height)
{
    DrawTextureRect(texture, x, y, x + width, y + height);
}

void DrawTextureRotated(const TextureSource& texture, float cx, float cy, float radius, float angle)
{
    // The corner at angle a lies at (cx + cos a r, cy - sin a r): screen y grows
    // downwards, so a growing angle turns counter-clockwise on the screen.
    const auto at = [&](float cornerAngle, float u, float v) {
        return Corner(cx + std::cos(cornerAngle) * radius, cy - std::sin(cornerAngle) * radius, g_DrawColor,
                      g_DrawSpecularColor, u, v);
    };
    const float first = angle + kFirstCornerAngle;
    const Quad quad = {
        at(first, 0.0f, 1.0f),
        at(first - 3.0f * kHalfPi, 1.0f, 1.0f),
        at(first - kHalfPi, 0.0f, 0.0f),
        at(first - kPi, 1.0f, 0.0f),
    };
    DrawQuad(quad, texture.pD3DTexture);
}

TextureSource TextureSourceOf(const Texture& texture)
{
    return {texture.m_pD3DTexture, texture.m_nSourceWidth, texture.m_nSourceHeight, texture.m_nWidth,
            texture.m_nHeight};
}

void DrawTexture(const Texture* texture, float x, float y)
{
    if (texture)
        DrawTexture(TextureSourceOf(*texture), x, y);
}

void DrawTextureStretched(const Texture* texture, float x, float y, float width, float height)
{
    if (texture)
        DrawTextureStretched(TextureSourceOf(*texture), x, y, width, height);
}

void DrawTextureRotated(const Texture* texture, float cx, float cy, float radius, float angle)
{
    if (texture)
        DrawTextureRotated(TextureSourceOf(*texture), cx, cy, radius, angle);
}

void DrawFilledRect(float x, float y, float width, float height, uint32_t color)
{
    const Quad quad = {
        Corner(x, y + height, color, kDefaultSpecularColor, 0.0f, 0.0f),
        Corner(x + width, y + height, color, kDefaultSpecularColor, 0.0f, 0.0f),
        Corner(x, y, color, kDefaultSpecularColor, 0.0f, 0.0f),
        Corner(x + width, y, color, kDefaultSpecularColor, 0.0f, 0.0f),
    };
    DrawQuad(quad, nullptr);
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    g_nViewportX = x;
    g_nViewportY = y;
    g_nViewportWidth = width;
    g_nViewportHeight = height;
    if (!g_pd3dDevice)
        return;
    // Negative values become huge unsigned ones, which the device refuses.
    const D3DVIEWPORT8 viewport{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height), 0.0f, 1.0f};
    (void)g_pd3dDevice->SetViewport(&viewport);  // a refused viewport keeps the old one
}

void SetViewportLayout(int layout)
{
    const auto width = static_cast<int32_t>(CDXBase::m_BackBufferDesc.Width);
    const auto height = static_cast<int32_t>(CDXBase::m_BackBufferDesc.Height);
    const int32_t halfWidth = width / 2;
    const int32_t halfHeight = height / 2;
    switch (layout) {
    case 0: SetViewport(0, 0, width, height); break;
    case 1: SetViewport(0, 0, halfWidth, height); break;
    case 2: SetViewport(halfWidth, 0, halfWidth, height); break;
    case 3: SetViewport(0, 0, width, halfHeight); break;
    case 4: SetViewport(0, halfHeight, width, halfHeight); break;
    case 5: SetViewport(0, 0, halfWidth, halfHeight); break;
    case 6: SetViewport(halfWidth, 0, halfWidth, halfHeight); break;
    case 7: SetViewport(0, halfHeight, halfWidth, halfHeight); break;
    case 8: SetViewport(halfWidth, halfHeight, halfWidth, halfHeight); break;
    default: break;
    }
}
