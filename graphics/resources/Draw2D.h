// Screen-space drawing in pixel coordinates (pictures, rectangles) for the
// menus, the HUD, the loading screen and the fades, and the viewport helpers.
// The primitives share one small vertex buffer that lives from Restore2D to
// Invalidate2D and may only be used in between, inside a scene. Blend and
// texture-stage states are the caller's.
// Thread: main.
#pragma once

#include "foundation/Vector.h"
#include "platform/d3d8/D3D.h"

#include <cstdint>

class Texture;

// Pre-transformed screen vertex: format 0x1C4, 32 bytes.
struct ScreenVertex {
    float x, y, z;    // pixels, z 0
    float rhw;        // 1.0
    uint32_t diffuse;   // ARGB
    uint32_t specular;  // ARGB
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 32, "screen vertices are 32 bytes");

constexpr uint32_t kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr uint32_t kScreenVertexBufferCount = 40;

// What the textured primitives need of a texture: the device texture, the size
// of the picture it holds and the size of the device texture (which may be
// larger, or smaller when the texture was fitted to the device).
struct TextureSource {
    CD3DTexture* pD3DTexture;
    uint32_t nSourceWidth;
    uint32_t nSourceHeight;
    uint32_t nWidth;
    uint32_t nHeight;
};

// The shared buffer of 40 screen vertices (default pool), null outside a restore.
extern CD3DVertexBuffer* g_vb2D;
// Colours of the textured primitives' vertices (0xFFFFFFFF and 0xFF000000 after each restore).
extern uint32_t g_DrawColor;
extern uint32_t g_DrawSpecularColor;
// The viewport last set (pixels). The fonts place text relative to its origin.
extern int32_t g_nViewportX;
extern int32_t g_nViewportY;
extern int32_t g_nViewportWidth;
extern int32_t g_nViewportHeight;

// Creates the shared buffer and checks that it locks; E_FAIL when it cannot be
// created or locked (the restore pass then fails). Resets the two colours.
[[nodiscard]] HRESULT Restore2D();
// Releases the shared buffer.
void Invalidate2D();

void SetDrawColor(uint32_t diffuse, uint32_t specular);
ScreenVertex* MakeScreenVertex(ScreenVertex* out, const Vec3* position, float rhw, uint32_t diffuse,
                               uint32_t specular, float u, float v);

// The picture at its own size with its top-left corner at (x, y), sampled at
// texel centres. A texture without a device texture draws the plain colour.
void DrawTexture(const TextureSource& texture, float x, float y);
// The picture over (x, y) to (x + width, y + height).
void DrawTextureStretched(const TextureSource& texture, float x, float y, float width, float height);
// The whole texture on a square centred on (cx, cy) whose corners lie radius
// pixels from the centre, turned counter-clockwise on the screen by angle (radians).
void DrawTextureRotated(const TextureSource& texture, float cx, float cy, float radius, float angle);
// The same for a texture of the cache, at its picture and device sizes. A null
// texture (a picture that did not load) draws nothing.
void DrawTexture(const Texture* texture, float x, float y);
void DrawTextureStretched(const Texture* texture, float x, float y, float width, float height);
void DrawTextureRotated(const Texture* texture, float cx, float cy, float radius, float angle);
// What the primitives take of a texture.
TextureSource TextureSourceOf(const Texture& texture);

// An untextured rectangle in an ARGB colour.
void DrawFilledRect(float x, float y, float width, float height, uint32_t color);

// Stores the viewport and sets it on the device with depth range 0 to 1.
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// A viewport over a fixed part of the back buffer: 0 whole, 1 left half, 2 right
// half, 3 top half, 4 bottom half, 5 to 8 the top-left, top-right, bottom-left,
// bottom-right quarters. Other values change nothing.
void SetViewportLayout(int layout);
