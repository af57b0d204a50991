// The light and fog settings of the 3D scene: a table of light colours, of which
// light 0 is the one directional light the device gets, with the material that
// goes with it, and the fog render states, which are set only on devices with
// table fog. The values persist for the whole run; the device states are set
// again by the next ApplyLights or ApplyFog.
// Thread: main.
#pragma once

#include "foundation/Vector.h"
#include "platform/d3d8/D3DTypes.h"

#include <cstdint>

constexpr int kLightCount = 10;

// The colours of one light, each stored r, g, b, a.
struct SceneLight {
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
};

extern SceneLight g_Lights[kLightCount];
// The direction the scene's light travels; set by the world code before ApplyLights.
extern Vec3 g_vLightDir;

extern uint32_t g_FogColor;  // ARGB
extern float g_fFogStart;
extern float g_fFogEnd;
extern float g_fFogDensity;

// color holds four floats in the order a, r, g, b; index 0 to 9 (others are ignored).
void SetLightAmbient(int index, const float* color);
void SetLightDiffuse(int index, const float* color);
void SetLightSpecular(int index, const float* color);
// Sends light 0 as the device's directional light 0 (lights 1 to 7 off) and the
// white material that goes with it. Whether lighting is on is the drawing code's.
void ApplyLights();
// Light 0 white with a green specular colour, from direction (1, 1, 1); applied.
void SetDefaultLights();
// Every light's three colours back to (1, 1, 1, 0); the direction stays.
void ResetLights();

// Whether the device fogs per pixel from depth (its raster caps have table fog).
bool HasTableFog();
// With table fog: fog off, and the stored colour, linear mode, range and density.
void ApplyFog();
// Stores the colour; with table fog also sets it on the device.
void SetFogColor(uint32_t color);
// Stores start and end; with table fog also sets them on the device.
void SetFogRange(float start, float end);
// With table fog, fog on; otherwise nothing.
void EnableFog();
// ApplyFog, then ResetLights.
void ResetRenderDefaults();
