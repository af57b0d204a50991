// The GUI on the gl backend with the built game pack: a headless device with
// the framework's states and the 2D buffer, the shared screen-quad buffers,
// the two skin sheets, the skin (and with it the window manager) and the
// fonts the widgets draw with, over a background of a known colour.
#pragma once

#include "tests/gui/GuiImages.h"
#include "tests/support/GlTestDevice.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/IndexBuffer.h"
#include "graphics/resources/Texture.h"
#include "graphics/resources/VertexBuffer.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// SetUpGui builds the state in dependency order and leaves a scene open over a cleared target, so
// a test can paint straight away and then look at the result through ReadBack, ReadImage or Rgb.
// GoogleTest calls neither SetUpGui nor TearDownGui by itself: a derived fixture has to call both.
// The window manager and the drawing code reach the buffers, sheets and fonts through globals,
// some of which point at members here, so TearDownGui must run before the fixture is destroyed.
class GuiGlFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kBackground = 0xFF305070;

    void SetUpGui(uint32_t width, uint32_t height)
    {
        m_nWidth = width;
        m_nHeight = height;
        // Mounted before anything is loaded by name: the sheets and fonts below come from the
        // pack.
        m_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
        ASSERT_NE(m_pPack, nullptr) << "the built Zenthar.dat does not mount";
        // A fatal failure inside Create only leaves Create, and this wrapper makes it end the
        // setup too. Callers of SetUpGui need the same wrapper.
        ASSERT_NO_FATAL_FAILURE(m_Device.Create(width, height, true));
        g_dwScreenWidth = width;
        g_dwScreenHeight = height;
        ASSERT_EQ(CDXBase::RestoreAllDeviceObjects(), S_OK);  // the framework's states
        ASSERT_EQ(Restore2D(), S_OK);
        ASSERT_EQ(m_Vertices.Create(kSkinVertexCount, kScreenVertexFvf, sizeof(ScreenVertex), 0, 1), S_OK);
        ASSERT_EQ(m_Indices.Create(256, D3DFMT_INDEX16, 0, 1), S_OK);
        g_vbScreenQuad = &m_Vertices;
        g_ibScreenQuad = &m_Indices;
        g_texGuiSkin = GetTexture("tmap/GUIbk.tga");
        g_texGuiSkin2 = GetTexture("tmap/GUIbk2.tga");
        ASSERT_NE(g_texGuiSkin, nullptr);
        ASSERT_NE(g_texGuiSkin2, nullptr);
        // Needs both sheets in their globals first.
        LoadGuiSkin();
        ASSERT_NE(g_texWinEdge, nullptr);
        for (CFont* font : Fonts()) {
            static const char* const kFiles[] = {"Tmap/_fontBig.fnt", "Tmap/_fontSmall.fnt", "Tmap/_fonttip.fnt",
                                                 "Tmap/_font.fnt"};
            // The file is picked by the font's address, not its position, so the order in Fonts()
            // is free; g_FontGui takes the last name.
            font->Load(kFiles[font == &g_FontBig ? 0 : font == &g_FontSmall ? 1 : font == &g_FontTip ? 2 : 3]);
            ASSERT_TRUE(font->IsLoaded());
        }
        g_GameTime = 0.0f;
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        ClearBackground();
    }
    void TearDownGui()
    {
        // Whatever was made on the device goes first, and the device itself near the end.
        for (CFont* font : Fonts())
            font->Release();
        ReleaseGuiSkin();
        GuiShutdown();
        g_pfnGuiDrawPanel = nullptr;
        // Walks the addresses of the globals so that each is cleared as well as released; a sheet
        // that never loaded is skipped.
        for (Texture** sheet : {&g_texGuiSkin, &g_texGuiSkin2}) {
            if (*sheet)
                ReleaseTexture(*sheet);
            *sheet = nullptr;
        }
        g_vbScreenQuad = nullptr;
        g_ibScreenQuad = nullptr;
        m_Vertices.Release();
        m_Indices.Release();
        Invalidate2D();
        // The device is null when setup stopped before creating it.
        if (g_pd3dDevice)
            CDXBase::InvalidateAllDeviceObjects();
        m_Device.Destroy();
        g_dwScreenWidth = g_dwScreenHeight = 0;
        g_FileSystem.CloseAll();
        m_pPack = nullptr;
    }
    void ClearBackground() { (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0); }
    std::vector<uint32_t> ReadBack() const { return m_Device.ReadBack(); }
    // The back buffer as a picture for the reference comparisons.
    GuiImage ReadImage() const
    {
        GuiImage image{m_nWidth, m_nHeight, ReadBack()};
        // Drops alpha to give the 0x00RRGGBB form of GuiImage: the background reads as 0x305070.
        for (uint32_t& p : image.aPixels)
            p &= 0xFFFFFF;
        return image;
    }
    uint32_t Rgb(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const
    {
        return m_Device.Rgb(pixels, x, y);
    }
    static std::vector<CFont*> Fonts() { return {&g_FontBig, &g_FontSmall, &g_FontTip, &g_FontGui}; }

    GlTestDevice m_Device;
    VertexBuffer m_Vertices;
    IndexBuffer m_Indices;
    void* m_pPack = nullptr;
    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
};
