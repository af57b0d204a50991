// The level objects' view of the editor while it draws: snapping and picking
// from the core, and the handle icons and labels on the device.
// Thread: main.
#pragma once

#include "editor/EditorSnap.h"

class Texture;

class CEditorDrawHooks : public CEditorWorldHooks {
public:
    void DrawMoveIcon(float x, float y, float z, uint32_t colour) override;
    void DrawScaleIcon(float x, float y, float z, float angle, uint32_t colour) override;
    void DrawHandleLabel(const char* szText, const Vec3* point, uint32_t colour) override;
};

extern CEditorDrawHooks g_EditorDrawHooks;

// The four handle icons, obtained when the editor starts and given back at its end.
extern Texture* g_texIconMove;
extern Texture* g_texIconMoveSh;
extern Texture* g_texIconScalar;
extern Texture* g_texIconScalarSh;
void EditorDraw_LoadIcons();
void EditorDraw_ReleaseIcons();
