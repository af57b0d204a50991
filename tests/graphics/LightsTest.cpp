// The light table and what reaches the device of it, the fog states on devices
// with and without table fog, and a lit and fogged quad drawn through the
// camera on the gl backend.
#include "graphics/Lights.h"

#include "graphics/MatrixStack.h"
#include "tests/graphics/DrawingDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares the four channels one by one, tolerating only a few units of float rounding; szWhat is
// printed on failure to tell the many calls apart. Arguments go r, g, b, a, unlike the a, r, g, b
// arrays that the light setters take.
void ExpectColor(const D3DCOLORVALUE& c, float r, float g, float b, float a, const char* szWhat)
{
    EXPECT_FLOAT_EQ(c.r, r) << szWhat;
    EXPECT_FLOAT_EQ(c.g, g) << szWhat;
    EXPECT_FLOAT_EQ(c.b, b) << szWhat;
    EXPECT_FLOAT_EQ(c.a, a) << szWhat;
}

// The lights, their direction and the fog values are globals shared by every test in the process,
// so the fixture puts them into a known state around each test.
class LightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ResetLights leaves the direction alone, as DefaultAndResetLights checks, so it has to be
        // set separately here.
        ResetLights();
        Vec3Set(&g_vLightDir, 0.0f, 0.0f, 1.0f);
        g_FogColor = 0xFF7F8C93;
        g_fFogStart = 100.0f;
        g_fFogEnd = 1200.0f;
        g_fFogDensity = 0.5f;
    }
    // Restoring the same values afterwards keeps one test's colours and fog from leaking into
    // whatever runs next.
    void TearDown() override { SetUp(); }
};

// Writes distinct values into the table, applies them once, then checks three views of the result:
// the table itself, the light and material read back from the device, and the exact list of
// recorded calls.
TEST_F(LightsTest, OnlyLightZeroReachesTheDeviceAsADirectionalLight)
{
    DrawingDevice device(ED3DBackend::Recording, 320, 240);
    ASSERT_TRUE(device.Ok());
    // Every channel differs, so a swapped order would show: alpha comes first here, and {0.5, 1,
    // 0.25, 0} must land in the table as r 1, g 0.25, b 0, a 0.5.
    const float diffuse[4] = {0.5f, 1.0f, 0.25f, 0.0f};   // a, r, g, b
    const float ambient[4] = {0.7f, 0.1f, 0.2f, 0.3f};
    const float specular[4] = {0.9f, 0.0f, 0.0f, 1.0f};
    SetLightDiffuse(0, diffuse);
    SetLightAmbient(0, ambient);
    SetLightSpecular(0, specular);
    SetLightDiffuse(1, ambient);  // stored, never sent
    ExpectColor(g_Lights[0].Diffuse, 1.0f, 0.25f, 0.0f, 0.5f, "table diffuse");
    ExpectColor(g_Lights[0].Ambient, 0.1f, 0.2f, 0.3f, 0.7f, "table ambient");
    ExpectColor(g_Lights[1].Diffuse, 0.1f, 0.2f, 0.3f, 0.7f, "table light 1");
    // Indices outside the table are ignored.
    SetLightDiffuse(-1, specular);
    // kLightCount is the first index past the end, so this and -1 probe both edges of the range
    // check.
    SetLightDiffuse(kLightCount, specular);
    // A unit vector (0.36 + 0.64 = 1) that differs from the fixture's, so the direction read back
    // must have come from this assignment.
    Vec3Set(&g_vLightDir, 0.0f, 0.6f, -0.8f);
    ApplyLights();

    D3DLIGHT8 light;
    ASSERT_EQ(device.Device()->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    // The table keeps alpha 0.5, but the device light gets 0; the same holds for ambient and
    // specular below.
    ExpectColor(light.Diffuse, 1.0f, 0.25f, 0.0f, 0.0f, "device diffuse");
    ExpectColor(light.Ambient, 0.1f, 0.2f, 0.3f, 0.0f, "device ambient");
    ExpectColor(light.Specular, 0.0f, 0.0f, 1.0f, 0.0f, "device specular");
    EXPECT_EQ(light.Direction.x, 0.0f);
    EXPECT_EQ(light.Direction.y, 0.6f);
    EXPECT_EQ(light.Direction.z, -0.8f);
    EXPECT_EQ(light.Position.x, 0.0f);
    EXPECT_EQ(light.Range, 5000.0f);
    EXPECT_EQ(light.Attenuation0, 1.0f);
    EXPECT_EQ(light.Attenuation1, 0.0f);
    EXPECT_EQ(light.Attenuation2, 0.0f);
    EXPECT_EQ(light.Falloff, 0.0f);
    EXPECT_EQ(light.Theta, 0.0f);
    EXPECT_EQ(light.Phi, 0.0f);

    D3DMATERIAL8 material;
    ASSERT_EQ(device.Device()->GetMaterial(&material), D3D_OK);
    // With white diffuse and ambient, the material passes the light's colours through unchanged.
    ExpectColor(material.Diffuse, 1, 1, 1, 0, "material diffuse");
    ExpectColor(material.Ambient, 1, 1, 1, 0, "material ambient");
    ExpectColor(material.Specular, 0, 0, 0, 0, "material specular");
    ExpectColor(material.Emissive, 0, 0, 0, 0, "material emissive");
    EXPECT_EQ(material.Power, 0.0f);

    // The comparison is exact, so the order counts and the setter calls above must leave no
    // entries of their own.
    const std::vector<std::string> expected = {
        "SetLight(0)",        "LightEnable(0, 1)", "LightEnable(1, 0)", "LightEnable(2, 0)",
        "LightEnable(3, 0)",  "LightEnable(4, 0)", "LightEnable(5, 0)", "LightEnable(6, 0)",
        "LightEnable(7, 0)",  "SetMaterial()",
    };
    EXPECT_EQ(LogFrom(), expected);
    for (uint32_t index = 0; index < kD3DMaxLights; ++index) {
        // Starts as neither 0 nor 1; if the call left it unwritten, it would read as enabled and
        // fail for every index but 0.
        int32_t bEnabled = -1;
        ASSERT_EQ(device.Device()->GetLightEnable(index, &bEnabled), D3D_OK);
        EXPECT_EQ(bEnabled != 0, index == 0) << index;
    }
}

TEST_F(LightsTest, DefaultAndResetLights)
{
    DrawingDevice device(ED3DBackend::Recording, 320, 240);
    ASSERT_TRUE(device.Ok());
    // Alpha 0.25 differs from the 0.5 of the colour channels, so a kept alpha can be told from an
    // overwritten one.
    const float colored[4] = {0.25f, 0.5f, 0.5f, 0.5f};
    SetLightAmbient(0, colored);
    SetLightDiffuse(0, colored);
    SetLightSpecular(0, colored);
    SetDefaultLights();
    ExpectColor(g_Lights[0].Ambient, 1, 1, 1, 0.25f, "the alphas keep their values");
    ExpectColor(g_Lights[0].Diffuse, 1, 1, 1, 0.25f, "default diffuse");
    ExpectColor(g_Lights[0].Specular, 0, 1, 0, 0.25f, "default specular");
    // The default direction is (1, 1, 1) normalised, about 0.577 per axis.
    const float third = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(g_vLightDir.x, third, 1e-6f);
    EXPECT_NEAR(g_vLightDir.y, third, 1e-6f);
    EXPECT_NEAR(g_vLightDir.z, third, 1e-6f);
    D3DLIGHT8 light;
    ASSERT_EQ(device.Device()->GetLight(0, &light), D3D_OK) << "SetDefaultLights applies";
    ExpectColor(light.Specular, 0, 1, 0, 0, "applied specular");

    // Dirties the diffuse of every entry first, so the loop after the reset proves that each light
    // is rewritten.
    for (int index = 0; index < kLightCount; ++index)
        SetLightDiffuse(index, colored);
    const Vec3 direction = g_vLightDir;
    ResetLights();
    for (const SceneLight& each : g_Lights) {
        ExpectColor(each.Ambient, 1, 1, 1, 0, "reset ambient");
        ExpectColor(each.Diffuse, 1, 1, 1, 0, "reset diffuse");
        ExpectColor(each.Specular, 1, 1, 1, 0, "reset specular");
    }
    EXPECT_EQ(std::memcmp(&g_vLightDir, &direction, sizeof direction), 0) << "the direction stays";
    ApplyLights();
    ASSERT_EQ(device.Device()->GetLight(0, &light), D3D_OK);
    ExpectColor(light.Ambient, 1, 1, 1, 0, "white ambient");
    ExpectColor(light.Diffuse, 1, 1, 1, 0, "white diffuse");
    ExpectColor(light.Specular, 1, 1, 1, 0, "white specular");
}

// Runs the same call sequence against three capability sets and compares the recorded render
// states, then checks that the globals changed in each case.
TEST_F(LightsTest, FogStatesAreSetOnlyWithTableFog)
{
    struct Case {
        const char* szWhat;
        uint32_t rasterCaps;
        std::vector<std::string> expected;
    };
    // Render states take 32-bit integers, so floats travel as their bit patterns: 100.0f is logged
    // as 1120403456.
    const std::string start = "SetRenderState(36, " + std::to_string(D3DFloatBits(100.0f)) + ")";
    const std::string end = "SetRenderState(37, " + std::to_string(D3DFloatBits(1200.0f)) + ")";
    const std::string density = "SetRenderState(38, " + std::to_string(D3DFloatBits(0.5f)) + ")";
    const std::string newStart = "SetRenderState(36, " + std::to_string(D3DFloatBits(50.0f)) + ")";
    const std::string newEnd = "SetRenderState(37, " + std::to_string(D3DFloatBits(350.0f)) + ")";
    // With table fog, the fixture's values go out first with fog off (state 28), then the new
    // colour and range as they are set, and fog is switched on last. Without that capability,
    // nothing at all may be sent.
    const Case cases[] = {
        {"table fog", D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGVERTEX,
         {"SetRenderState(28, 0)", "SetRenderState(34, " + std::to_string(0xFF7F8C93u) + ")",
          "SetRenderState(35, 3)", start, end, density,
          "SetRenderState(34, " + std::to_string(0xFF6F6F7Fu) + ")", newStart, newEnd, "SetRenderState(28, 1)"}},
        {"vertex fog only", D3DPRASTERCAPS_FOGVERTEX, {}},
        {"no fog", 0, {}},
    };
    for (const Case& c : cases) {
        // The previous case left its own colour and range in the globals, while the first states
        // expected are the fixture's.
        SetUp();
        DrawingDevice device(ED3DBackend::Recording, 320, 240, c.rasterCaps);
        ASSERT_TRUE(device.Ok());
        // The world drawing's sequence at a level start.
        ResetRenderDefaults();
        SetFogColor(0xFF6F6F7F);
        SetFogRange(50.0f, 350.0f);
        EnableFog();
        EXPECT_EQ(LogFrom(), c.expected) << c.szWhat;
        // The values are kept either way: the test state clears with the fog colour.
        EXPECT_EQ(g_FogColor, 0xFF6F6F7Fu) << c.szWhat;
        EXPECT_EQ(g_fFogStart, 50.0f) << c.szWhat;
        EXPECT_EQ(g_fFogEnd, 350.0f) << c.szWhat;
        // 7 is neither expected result, so a read that writes nothing fails in every case.
        uint32_t fogOn = 7;
        ASSERT_EQ(device.Device()->GetRenderState(D3DRS_FOGENABLE, &fogOn), D3D_OK);
        EXPECT_EQ(fogOn, c.rasterCaps & D3DPRASTERCAPS_FOGTABLE ? 1u : 0u) << c.szWhat;
    }
    // Without a device only the values change.
    SetFogColor(0xFF010203);
    // Each device above was destroyed at the end of its loop pass, so these calls run with none.
    EnableFog();
    ApplyFog();
    EXPECT_EQ(g_FogColor, 0xFF010203u);
}

// A quad facing the camera 10 units away, lit by light 0 and fogged, on llvmpipe.
class LitSceneTest : public LightsTest {
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    // The field order and the 24-byte size must match the vertex format and stride given to the
    // draw call.
    struct MeshVertex {  // XYZ | NORMAL
        float x, y, z;
        float nx, ny, nz;
    };

    // The colour at the centre of the quad.
    static uint32_t DrawQuad(DrawingDevice& device)
    {
        // EXPECT is used throughout because ASSERT returns without a value and cannot compile in a
        // function that returns a colour.
        CD3DDevice* pDevice = device.Device();
        EXPECT_EQ(pDevice->BeginScene(), D3D_OK);
        EXPECT_EQ(pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        InitMatrixStack(64);
        MatrixMode(kMatrixModeProjection);
        ResetMatrixStack();
        // The aspect is passed as height over width, 48 / 64 = 0.75.
        SetPerspective(0.9f, static_cast<float>(kHeight) / kWidth, 1.0f, 100.0f);
        MatrixMode(kMatrixModeView);
        ResetMatrixStack();
        const Vec3 eye{0.0f, 0.0f, -10.0f};
        const Vec3 target{0.0f, 0.0f, 0.0f};
        const Vec3 up{0.0f, 1.0f, 0.0f};
        SetLookAt(&eye, &target, &up);
        MatrixMode(kMatrixModeModel);
        ResetMatrixStack();
        TranslateMatrix(0.0f, 0.0f, 0.0f);
        D3DMATRIX world;
        // The model matrix is copied out before the stack is freed, then sent as the world
        // transform.
        std::memcpy(&world, &g_CurrentMatrix, sizeof world);
        EXPECT_EQ(pDevice->SetTransform(D3DTS_WORLD, &world), D3D_OK);
        FreeMatrixStack();

        (void)pDevice->SetRenderState(D3DRS_LIGHTING, 1);
        (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Four corners in strip order give two triangles in the plane z = 0. The normals point to
        // the eye at z = -10, against the light's direction, so diffuse light arrives at full
        // strength.
        const MeshVertex quad[4] = {
            {-2, -2, 0, 0, 0, -1},
            {2, -2, 0, 0, 0, -1},
            {-2, 2, 0, 0, 0, -1},
            {2, 2, 0, 0, 0, -1},
        };
        EXPECT_EQ(pDevice->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
        EXPECT_EQ(pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(MeshVertex)), D3D_OK);
        EXPECT_EQ(pDevice->EndScene(), D3D_OK);
        uint32_t width = 0;
        const std::vector<uint32_t> pixels = device.ReadBack(&width);
        // Row 24, column 32 is index 1568 when the width is 64. An empty read-back yields 0, which
        // matches none of the expected colours and so fails the test.
        return pixels.empty() ? 0 : pixels[(kHeight / 2) * width + kWidth / 2];
    }
};

// Compares red, green and blue only, each within 2 steps, so rounding in the rasteriser passes:
// 0x7F is accepted for 0x80. Alpha is ignored.
void ExpectRgbNear(uint32_t actual, uint32_t expected, const char* szWhat)
{
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        EXPECT_LE(std::abs(a - e), 2) << szWhat << ": 0x" << std::hex << actual << " instead of 0x" << expected;
    }
}

TEST_F(LitSceneTest, LightZeroShadesAndTableFogMixesByEyeDepth)
{
    struct Case {
        const char* szWhat;
        bool bFog;
        float start;
        float end;
        uint32_t expected;
    };
    // Diffuse (1, 0.25, 0) gives FF4000 unfogged. The quad lies at eye depth 10: past an end of 8
    // it is pure fog blue, and between 5 and 15 the factor is (15 - 10) / (15 - 5) = 0.5, which
    // mixes FF4000 and 0000FF into 802080.
    const Case cases[] = {
        {"lit, fog off", false, 5.0f, 8.0f, 0xFFFF4000},
        {"beyond the fog end", true, 5.0f, 8.0f, 0xFF0000FF},
        {"half way", true, 5.0f, 15.0f, 0xFF802080},
    };
    for (const Case& c : cases) {
        SetUp();
        DrawingDevice device(ED3DBackend::Gl, kWidth, kHeight);
        ASSERT_TRUE(device.Ok());
        // Black ambient leaves diffuse as the light's only contribution; the fixture's white would
        // saturate the quad.
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float diffuse[4] = {0.0f, 1.0f, 0.25f, 0.0f};
        SetLightAmbient(0, none);
        SetLightDiffuse(0, diffuse);
        Vec3Set(&g_vLightDir, 0.0f, 0.0f, 1.0f);  // towards the quad's face
        ApplyLights();
        SetFogColor(0xFF0000FF);
        SetFogRange(c.start, c.end);
        ApplyFog();
        // The first case sets the same colour and range but never enables fog, so its result shows
        // that those values alone do not tint the quad.
        if (c.bFog)
            EnableFog();
        const uint32_t expected = c.expected;
        ExpectRgbNear(DrawQuad(device), expected, c.szWhat);
    }
}

}  // namespace
