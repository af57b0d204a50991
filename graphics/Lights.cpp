// The light table, the scene light and material, and the fog states.
#include "graphics/Lights.h"

#include "graphics/DXBase.h"

namespace {

// Keeps the light and fog settings in globals and copies them to the Direct3D device. The light
// colour setters change only the table; ApplyLights sends entry 0 with the shared direction as the
// one enabled light, so a new colour has no effect on the device until it runs. The fog setters
// store their value first and pass it on at once if table fog is available. ApplyFog loads the fog
// states but leaves fog off, so EnableFog has to come after it.
constexpr D3DCOLORVALUE kWhite = {1.0f, 1.0f, 1.0f, 0.0f};
constexpr SceneLight kStartLight = {kWhite, kWhite, kWhite};

// The colour of the caller's a, r, g, b order in the table's r, g, b, a order.
D3DCOLORVALUE FromArgb(const float* color)
{
    // For example, {0.5, 1, 0, 0} comes out as r 1, g 0, b 0, a 0.5.
    return {color[1], color[2], color[3], color[0]};
}

SceneLight* LightAt(int index)
{
    // An index outside the table gives null, which makes the colour setters ignore the call.
    return index >= 0 && index < kLightCount ? &g_Lights[index] : nullptr;
}

// Device state setters whose result does not matter: a refused state keeps the
// old one, and the scene draws on.
void SetState(D3DRENDERSTATETYPE state, uint32_t value)
{
    (void)g_pd3dDevice->SetRenderState(state, value);
}

}  // namespace

SceneLight g_Lights[kLightCount] = {kStartLight, kStartLight, kStartLight, kStartLight, kStartLight,
                                    kStartLight, kStartLight, kStartLight, kStartLight, kStartLight};
Vec3 g_vLightDir = {0.0f, 0.0f, 0.0f};

uint32_t g_FogColor = 0xFF7F8C93;
float g_fFogStart = 100.0f;
float g_fFogEnd = 1200.0f;
float g_fFogDensity = 0.5f;

void SetLightAmbient(int index, const float* color)
{
    if (SceneLight* pLight = LightAt(index))
        pLight->Ambient = FromArgb(color);
}

void SetLightDiffuse(int index, const float* color)
{
    if (SceneLight* pLight = LightAt(index))
        pLight->Diffuse = FromArgb(color);
}

void SetLightSpecular(int index, const float* color)
{
    if (SceneLight* pLight = LightAt(index))
        pLight->Specular = FromArgb(color);
}

void ApplyLights()
{
    if (!g_pd3dDevice)
        return;
    const SceneLight& source = g_Lights[0];
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {source.Diffuse.r, source.Diffuse.g, source.Diffuse.b, 0.0f};
    light.Specular = {source.Specular.r, source.Specular.g, source.Specular.b, 0.0f};
    light.Ambient = {source.Ambient.r, source.Ambient.g, source.Ambient.b, 0.0f};
    light.Direction = {g_vLightDir.x, g_vLightDir.y, g_vLightDir.z};
    light.Range = 5000.0f;
    light.Attenuation0 = 1.0f;
    (void)g_pd3dDevice->SetLight(0, &light);  // a refused light leaves the old one
    (void)g_pd3dDevice->LightEnable(0, 1);
    // Lights add up, so one left enabled at another index would brighten the scene.
    for (uint32_t index = 1; index < kD3DMaxLights; ++index)
        (void)g_pd3dDevice->LightEnable(index, 0);

    D3DMATERIAL8 material = {};
    material.Diffuse = kWhite;
    material.Ambient = kWhite;
    (void)g_pd3dDevice->SetMaterial(&material);
}

void SetDefaultLights()
{
    SceneLight& light = g_Lights[0];
    light.Ambient.r = light.Ambient.g = light.Ambient.b = 1.0f;
    light.Diffuse.r = light.Diffuse.g = light.Diffuse.b = 1.0f;
    light.Specular.r = 0.0f;
    light.Specular.g = 1.0f;
    light.Specular.b = 0.0f;
    // Normalizing turns each 1 into about 0.577; it must precede ApplyLights, which copies the
    // direction.
    Vec3Set(&g_vLightDir, 1.0f, 1.0f, 1.0f);
    Vec3Normalize(&g_vLightDir);
    ApplyLights();
}

void ResetLights()
{
    for (SceneLight& light : g_Lights)
        light = kStartLight;
}

bool HasTableFog()
{
    return g_pd3dDevice && (CDXBase::m_d3dCaps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
}

void ApplyFog()
{
    if (!HasTableFog())
        return;
    SetState(D3DRS_FOGENABLE, 0);
    SetState(D3DRS_FOGCOLOR, g_FogColor);
    // In linear mode fog grows evenly from start to end: with 100 and 1200, a distance of 650 is
    // half fogged. Density plays no part in this mode.
    SetState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states take 32-bit integers, so a float travels as its bit pattern: 100.0f goes as
    // 0x42C80000, not as 100.
    SetState(D3DRS_FOGSTART, D3DFloatBits(g_fFogStart));
    SetState(D3DRS_FOGEND, D3DFloatBits(g_fFogEnd));
    SetState(D3DRS_FOGDENSITY, D3DFloatBits(g_fFogDensity));
}

void SetFogColor(uint32_t color)
{
    g_FogColor = color;
    if (HasTableFog())
        SetState(D3DRS_FOGCOLOR, color);
}

void SetFogRange(float start, float end)
{
    g_fFogStart = start;
    g_fFogEnd = end;
    if (!HasTableFog())
        return;
    SetState(D3DRS_FOGSTART, D3DFloatBits(start));
    SetState(D3DRS_FOGEND, D3DFloatBits(end));
}

void EnableFog()
{
    if (HasTableFog())
        SetState(D3DRS_FOGENABLE, 1);
}

// Resets only the light table; the device keeps its current light until ApplyLights is called.
void ResetRenderDefaults()
{
    ApplyFog();
    ResetLights();
}
