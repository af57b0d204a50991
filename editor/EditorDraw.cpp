// The handle icons and labels.
#include "editor/EditorDraw.h"

#include "graphics/resources/Font.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Texture.h"

// Draws move and scale handles as icons with a drop shadow, and handle labels as text. World
// points are projected to the screen first, so offsets and icon sizes are in pixels and do not
// change with the camera distance. The icon textures are shared globals, loaded and released
// together; a null one is skipped when drawing.
CEditorDrawHooks g_EditorDrawHooks;

Texture* g_texIconMove = nullptr;
Texture* g_texIconMoveSh = nullptr;
Texture* g_texIconScalar = nullptr;
Texture* g_texIconScalarSh = nullptr;

namespace {

// Half the diagonal of the square: 16 x 16 + 16 x 16 = 512.
constexpr float kIconRadius = 22.627417f;  // sqrt(512): a 32-pixel square
constexpr float kShadowOffset = 3.0f;      // px right and down
constexpr float kLabelDrop = 6.0f;         // px below the point

void DrawIcon(Texture* pIcon, Texture* pShadow, float x, float y, float z, float angle)
{
    const Vec3 point{x, y, z};
    Vec3 screen{};
    ProjectToScreen(&screen, &point);
    // The shadow goes first so that the icon covers it. It turns with the icon, but its offset
    // stays right and down.
    if (pShadow)
        DrawTextureRotatedSnapped(pShadow, screen.x + kShadowOffset, screen.y + kShadowOffset, kIconRadius, angle);
    if (pIcon)
        DrawTextureRotatedSnapped(pIcon, screen.x, screen.y, kIconRadius, angle);
}

// Takes the pointer by reference to null it, so a repeated release does nothing.
void Give(Texture*& pTexture)
{
    if (pTexture)
        ReleaseTexture(pTexture);
    pTexture = nullptr;
}

}  // namespace

void CEditorDrawHooks::DrawMoveIcon(float x, float y, float z, uint32_t /*colour*/)
{
    DrawIcon(g_texIconMove, g_texIconMoveSh, x, y, z, 0.0f);
}

void CEditorDrawHooks::DrawScaleIcon(float x, float y, float z, float angle, uint32_t /*colour*/)
{
    DrawIcon(g_texIconScalar, g_texIconScalarSh, x, y, z, angle);
}

void CEditorDrawHooks::DrawHandleLabel(const char* szText, const Vec3* point, uint32_t colour)
{
    if (!szText || !point || !g_FontDebug.IsLoaded())
        return;
    Vec3 screen{};
    ProjectToScreen(&screen, point);
    g_FontDebug.SetAlign(1);
    g_FontDebug.SetColor(colour);
    g_FontDebug.DrawText(szText, screen.x, screen.y + kLabelDrop, 0);
    // The font object is shared, so the alignment is put back to 0; the colour stays as set.
    g_FontDebug.SetAlign(0);
}

void EditorDraw_LoadIcons()
{
    // Gives back icons from an earlier load, whose pointers would otherwise be overwritten and
    // lost.
    EditorDraw_ReleaseIcons();
    g_texIconMove = GetTexture("tmap/iconMove.tga");
    g_texIconMoveSh = GetTexture("tmap/iconMoveSh.tga");
    g_texIconScalar = GetTexture("tmap/iconScalar.tga");
    g_texIconScalarSh = GetTexture("tmap/iconScalarSh.tga");
}

void EditorDraw_ReleaseIcons()
{
    Give(g_texIconMove);
    Give(g_texIconMoveSh);
    Give(g_texIconScalar);
    Give(g_texIconScalarSh);
}
