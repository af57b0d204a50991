// Textures and the texture cache on the recording device: sharing by bare file
// name with reference counts, the file search and its name rules, size and
// format fitting, the one-level device texture and its accounting, device loss
// and restore through the registry, deferred creation from a loader thread,
// damaged pictures, and the private icon textures.
#include "graphics/resources/Texture.h"

#include <array>
#include <cstring>
#include <thread>

#include "DeviceFixture.h"
#include "PictureFiles.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "graphics/Bitmap.h"

namespace {

// A colour as the device texture stores it: packed, cut to the format's width.
uint32_t Stored(uint32_t dwColor, uint32_t dwFormat)
{
    // A format below 32 bits keeps only its low bits; for 16 bits the mask is 0xFFFF. The 32 bit
    // case is split off because shifting a 32 bit value by 32 is undefined.
    const FormatInfo* pInfo = GetFormatInfo(dwFormat);
    const uint32_t packed = PackColor(dwColor, pInfo);
    return pInfo->dwBpp >= 32 ? packed : packed & ((1u << pInfo->dwBpp) - 1);
}

// The texture cache is global and would survive from test to test, so it is reset on both sides.
// The reset comes before the device is made and again before it is released, while cached textures
// can still give back their device copies.
class Textures : public RecordingDeviceFixture {
protected:
    void SetUp() override
    {
        TextureCache_ResetForTests();
        RecordingDeviceFixture::SetUp();
    }
    void TearDown() override
    {
        TextureCache_ResetForTests();
        RecordingDeviceFixture::TearDown();
    }

    // A new device from this configuration in place of the fixture's.
    void RecreateDevice(const D3DRecordingConfig& config)
    {
        // The device is released before its Direct3D object, and the configuration is set before
        // CreateDevice so that the new device is built from it.
        D3D_SafeRelease(g_pd3dDevice);
        D3D_SafeRelease(m_pD3D);
        D3DRec_SetConfig(config);
        CreateDevice();
    }

    // The top level of the device texture as pixel words of its format.
    static std::vector<uint32_t> DevicePixels(Texture* pTexture)
    {
        // A texture without a device copy gives an empty vector, so a comparison with expected
        // pixels fails without a null access.
        std::vector<uint32_t> pixels;
        if (!pTexture || !pTexture->m_pD3DTexture)
            return pixels;
        D3DSURFACE_DESC desc = {};
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pTexture->m_pD3DTexture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(pTexture->m_pD3DTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Whole bytes per pixel: 2 for the 16 bit formats and 4 for the 32 bit ones.
        const uint32_t bytes = GetFormatInfo(desc.Format)->dwBpp / 8;
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x) {
                uint32_t pixel = 0;
                // Rows are stepped by the pitch, which may be larger than width x bytes. Copying
                // into a zeroed word leaves the upper half of a 16 bit pixel at zero, the form in
                // which Stored gives its values.
                std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes, bytes);
                pixels.push_back(pixel);
            }
        (void)pTexture->m_pD3DTexture->UnlockRect(0);
        return pixels;
    }

    static std::string LogText()
    {
        // The buffer is cut to the length that was copied, so a search does not run into the zero
        // bytes behind the text.
        std::string text(8192, '\0');
        text.resize(Log_CopyForReport(text.data(), text.size()));
        return text;
    }

    // Constructed with the fixture object, so the folder exists before SetUp and lasts until after
    // TearDown.
    ScratchFolder m_Folder;
};

TEST_F(Textures, TheCacheSharesByBareFileNameAndCountsReferences)
{
    ScratchFolder::Write("map1.tga", MakeSolidTga(4, 4, 0xFF336699));
    ScratchFolder::Write("ball.tga", MakeSolidTga(2, 2, 0xFFFFFFFF));
    Texture* pMap = GetTexture("map1.tga");
    ASSERT_NE(pMap, nullptr);
    // Cached textures are elements of a fixed array, so a shared texture can be recognised by its
    // address.
    EXPECT_EQ(pMap, &g_TextureCache[0]);
    EXPECT_STREQ(pMap->m_szFileName, "map1.tga");
    EXPECT_STREQ(pMap->GetName(), "Texture(map1.tga)");
    EXPECT_EQ(pMap->m_nRefCount, 1u);
    // Folders and letter case do not matter; neither file needs to exist there.
    EXPECT_EQ(GetTexture("Levels\\Pack\\map1.tga"), pMap);
    EXPECT_EQ(GetTexture("textures/MAP1.TGA"), pMap);
    EXPECT_EQ(pMap->m_nRefCount, 3u);
    Texture* pBall = GetTexture("ball.tga");
    ASSERT_EQ(pBall, &g_TextureCache[1]);
    EXPECT_EQ(g_nTextureCacheUsed, 2u);

    // Three references are held. Two releases only count down; the third one unloads the texture
    // and clears the slot's name.
    ReleaseTexture(pMap);
    ReleaseTexture(pMap);
    EXPECT_EQ(pMap->m_nRefCount, 1u);
    EXPECT_NE(pMap->m_pD3DTexture, nullptr);
    ReleaseTexture(pMap);
    EXPECT_EQ(pMap->m_nRefCount, 0u);
    EXPECT_EQ(pMap->m_nState, kResourceEmpty);
    EXPECT_EQ(pMap->m_pD3DTexture, nullptr);
    EXPECT_EQ(pMap->m_pBitmap, nullptr);
    EXPECT_STREQ(pMap->m_szFileName, "");
    // The used number is the end of a range and not a count of textures: slot 0 is free, but slot
    // 1 still holds the ball, so it stays 2.
    EXPECT_EQ(g_nTextureCacheUsed, 2u) << "a free slot below the last used one stays in the range";
    ReleaseTexture(pMap); // an extra release of a free slot changes nothing
    EXPECT_EQ(pMap->m_nRefCount, 0u);

    // A free slot inside the range is reused first.
    ScratchFolder::Write("other.tga", MakeSolidTga(2, 2, 0xFF000000));
    EXPECT_EQ(GetTexture("other.tga"), &g_TextureCache[0]);
    // Slot 0 is free again while the ball keeps the range at 2. That prepares the next step, where
    // one release has to take it from 2 to 0.
    ReleaseTexture(&g_TextureCache[0]);

    // Releasing the highest used slot shrinks the range past every free slot below it.
    ReleaseTexture(pBall);
    EXPECT_EQ(g_nTextureCacheUsed, 0u);

    // A name found under another one shares the texture loaded under that one.
    Texture* pFound = GetTexture("ball");
    // The slot is named after the file that was found, "ball.tga", and not after the request. A
    // second request for "ball" therefore has to arrive at the same file before it can match.
    ASSERT_NE(pFound, nullptr);
    EXPECT_STREQ(pFound->m_szFileName, "ball.tga");
    EXPECT_EQ(GetTexture("ball"), pFound);
    EXPECT_EQ(GetTexture("tmap\\ball.tga"), pFound);
    EXPECT_EQ(pFound->m_nRefCount, 3u);
    EXPECT_EQ(g_nTextureCacheUsed, 1u);
    for (int i = 0; i < 3; ++i)
        ReleaseTexture(pFound);
    EXPECT_EQ(g_nTextureCacheUsed, 0u);

    // Mixed separators: the later one ends the folder part.
    EXPECT_STREQ(TextureFileName("Levels\\Pack/map1.tga"), "map1.tga");
    EXPECT_STREQ(TextureFileName("textures/sub\\map1.tga"), "map1.tga");
    EXPECT_STREQ(TextureFileName("map1.tga"), "map1.tga");

    // Pointers that are not slots of the cache are ignored: a texture outside it, null, and an
    // address with no texture behind it. The last one has to be turned away by its address, before
    // anything is read through it.
    Texture outside;
    ReleaseTexture(&outside);
    ReleaseTexture(nullptr);
    ReleaseTexture(reinterpret_cast<Texture*>(uintptr_t(0xCDCDCDCDu)));
}

TEST_F(Textures, MissingFilesAndAFullCache)
{
    // The cache is empty here, so the request would take a slot beyond the used range. After the
    // failure the range is still 0.
    EXPECT_EQ(GetTexture("nothing.tga"), nullptr) << "a fresh slot for a missing file gives null";
    EXPECT_EQ(g_nTextureCacheUsed, 0u);
    EXPECT_EQ(GetTexture(nullptr), nullptr);
    EXPECT_EQ(GetTexture(""), nullptr);

    // A reused slot gives the empty slot, which holds its reference.
    ScratchFolder::Write("a.tga", MakeSolidTga(2, 2, 0xFF00FF00));
    ScratchFolder::Write("b.tga", MakeSolidTga(2, 2, 0xFF00FF00));
    Texture* pA = GetTexture("a.tga");
    Texture* pB = GetTexture("b.tga");
    // This frees slot 0 while slot 1 keeps the range at 2, so the next request reuses slot 0. That
    // is the case in which a failed load still gives a slot.
    ReleaseTexture(pA);
    Texture* pMissing = GetTexture("nothing.tga");
    ASSERT_EQ(pMissing, pA);
    EXPECT_EQ(pMissing->m_nState, kResourceEmpty);
    // The caller must release this slot like a loaded one, although it has no picture. The two
    // requests for the name take two releases.
    EXPECT_EQ(pMissing->m_nRefCount, 1u);
    EXPECT_EQ(pMissing->m_nWidth, 0u);
    EXPECT_EQ(GetTexture("nothing.tga"), pMissing) << "the empty slot is shared like any other";
    EXPECT_NE(LogText().find("Texture::Load: nothing.tga not found"), std::string::npos);
    ReleaseTexture(pMissing);
    ReleaseTexture(pMissing);
    ReleaseTexture(pB);

    // The slots themselves are free at this point and the file exists, so null comes from the
    // range alone. The number was set by hand and has to be put back by hand.
    g_nTextureCacheUsed = kTextureCacheSize;
    EXPECT_EQ(GetTexture("a.tga"), nullptr) << "a full used range gives null";
    g_nTextureCacheUsed = 0;
}

TEST_F(Textures, FindTextureFileSearchesFoldersAndExtensionsInOrder)
{
    // The folders form the outer loop and the extensions the inner one. A jpg in the request's own
    // folder wins over a dds without a folder, and a bmp without a folder wins over a dds in
    // textures/. Within one folder a dds comes before a tga.
    const struct {
        const char* szWhat;
        std::vector<std::string> files;
        const char* szRequest;
        const char* szFound; // null: not found, name unchanged
    } cases[] = {
        {"as named", {"pics/ball.png", "ball.tga"}, "pics/ball.png", "pics/ball.png"},
        {"no extension, no dds", {"ball.tga"}, "ball", "ball.tga"},
        {"dds first", {"ball.tga", "ball.dds"}, "ball", "ball.dds"},
        {"only in textures/", {"textures/ball.jpg"}, "ball", "textures/ball.jpg"},
        {"only in tmap/", {"tmap/ball.bmp"}, "ball.tga", "tmap/ball.bmp"},
        {"own folder before no folder", {"Levels/Pack/map.jpg", "map.dds"}, "Levels\\Pack\\map.tga",
         "Levels\\Pack\\map.jpg"},
        {"no folder before textures/", {"textures/map.dds", "map.bmp"}, "Levels\\Pack\\map.tga", "map.bmp"},
        {"a dot in a folder is no extension", {"tmap/x.tga"}, "my.pics/x", "tmap/x.tga"},
        {"other extensions are not searched", {"ball.png"}, "ball", nullptr},
        {"nothing", {}, "Textures\\Materials\\x.jpg", nullptr},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that files of an earlier case cannot be found by a
        // later one.
        ScratchFolder folder;
        // One byte is enough content, because the search only needs the file to exist.
        for (const std::string& file : c.files)
            ScratchFolder::Write(file, {1});
        // The name buffer is both input and output: a hit overwrites it with the path found, and a
        // miss leaves the request as it was.
        char szName[64];
        std::snprintf(szName, sizeof(szName), "%s", c.szRequest);
        EXPECT_EQ(FindTextureFile(szName, sizeof(szName)), c.szFound ? 1 : 0) << c.szWhat;
        EXPECT_STREQ(szName, c.szFound ? c.szFound : c.szRequest) << c.szWhat;
    }

    // A candidate longer than a texture name can hold is not tried.
    ScratchFolder folder;
    // The request has 50 + 1 + 10 = 61 characters and fits into 64 bytes. With ".tga" it needs 65
    // and a terminator. The file does exist, so the 0 comes from the length check.
    const std::string longFolder(50, 'f');
    ScratchFolder::Write(longFolder + "/abcdefghij.tga", {1});
    char szName[64];
    std::snprintf(szName, sizeof(szName), "%s/abcdefghij", longFolder.c_str());
    EXPECT_EQ(FindTextureFile(szName, sizeof(szName)), 0);
}

TEST_F(Textures, ADdsBesideTheNamedFileWinsAndLoadsAsA8R8G8B8)
{
    // The two files differ in size and colour, blue 4 x 4 against red 8 x 8, so the checks below
    // can tell which one was read.
    ScratchFolder::Write("map1.tga", MakeSolidTga(4, 4, 0xFF0000FF));
    ScratchFolder::Write("map1.dds", MakeDds(8, 8, 0xFFFF0000));
    Texture* pMap = GetTexture("map1.tga");
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(pMap->m_SourceFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(pMap->m_nSourceWidth, 8u);
    EXPECT_EQ(pMap->m_DeviceFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(DevicePixels(pMap), std::vector<uint32_t>(64, 0xFFFF0000));
    ReleaseTexture(pMap);

    // A caller's format wins over both.
    Texture own;
    // The format argument decides the source and the device format even though the dds is again
    // the file beside this name. In the other calls of these tests a 0 leaves the choice to the
    // loader.
    ASSERT_EQ(own.Load("map1.tga", D3DFMT_R5G6B5), S_OK);
    EXPECT_EQ(own.m_SourceFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(own.m_DeviceFormat, D3DFMT_R5G6B5);
    own.Release();
}

TEST_F(Textures, AMissingTexturesPathIsRetriedOnceInTextures)
{
    // The file lies directly in Textures/, without the Materials folder of the request. The retry
    // drops the folders in between and tries the bare name there.
    ScratchFolder::Write("Textures/wood.tga", MakeSolidTga(2, 2, 0xFF808080));
    Texture texture;
    EXPECT_EQ(texture.Load("Textures\\Materials\\wood.tga", 0), S_OK);
    // The display name keeps the path that was opened, while the file name used for sharing is the
    // bare one.
    EXPECT_STREQ(texture.GetName(), "Texture(Textures/wood.tga)");
    EXPECT_STREQ(texture.m_szFileName, "wood.tga");
    texture.Release();

    EXPECT_EQ(texture.Load("Textures\\Materials\\x.jpg", 0), E_FAIL);
    EXPECT_EQ(texture.m_nState, kResourceEmpty);
    const std::string log = LogText();
    EXPECT_NE(log.find("Texture::Load: Textures/x.jpg not found"), std::string::npos);
    // The retried path itself begins with Textures/, so without a stop the retry would start
    // another one for the same path.
    EXPECT_EQ(log.find("Textures/Textures"), std::string::npos) << "a retry does not retry again";
    EXPECT_EQ(texture.Load("textures/missing.tga", 0), E_FAIL) << "any letter case counts";
}

TEST_F(Textures, SizesAreFittedToTheDeviceAndTheGlobalLimit)
{
    // A side that must fit is halved from the maximum until it is no larger than the side asked
    // for. From 2048, 300 becomes 256 and 200 becomes 128. From 1500 the steps are 750 and 375, so
    // 1000 x 700 becomes 750 x 375, which are no powers of two. A square-only device takes the
    // longer side for both.
    const struct {
        const char* szWhat;
        uint32_t dwTextureCaps, nMaxWidth, nMaxHeight, nLimit;
        uint32_t nWidth, nHeight, nFitWidth, nFitHeight;
    } cases[] = {
        {"any size", 0, 4096, 4096, 2048, 300, 200, 300, 200},
        {"powers of two", D3DPTEXTURECAPS_POW2, 2048, 2048, 2048, 300, 200, 256, 128},
        {"powers of two below a 1500 maximum", D3DPTEXTURECAPS_POW2, 1500, 1500, 2048, 1000, 700, 750, 375},
        {"size limit 256", 0, 4096, 4096, 256, 1024, 1024, 256, 256},
        {"square only", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 2048, 2048, 2048, 256, 128, 256, 256},
        {"device maximum", 0, 512, 256, 2048, 1000, 1000, 512, 256},
        {"smaller than 1", D3DPTEXTURECAPS_POW2, 2048, 2048, 2048, 1, 3, 1, 2},
    };
    for (const auto& c : cases) {
        D3DRecordingConfig config = D3DRec_DefaultConfig();
        // The other capabilities keep their defaults, so a result depends on these three and the
        // limit alone.
        config.aAdapters[0].caps.TextureCaps = c.dwTextureCaps;
        config.aAdapters[0].caps.MaxTextureWidth = c.nMaxWidth;
        config.aAdapters[0].caps.MaxTextureHeight = c.nMaxHeight;
        RecreateDevice(config);
        // The limit is global and applies on top of the device maximum: with 256, a 1024 picture
        // is cut down although the device takes 4096.
        SetMaxTextureSize(c.nLimit, c.nLimit);
        Texture texture;
        ASSERT_EQ(texture.Create(c.nWidth, c.nHeight, D3DFMT_A8R8G8B8, 0xFF102030), S_OK) << c.szWhat;
        EXPECT_EQ(texture.m_nWidth, c.nFitWidth) << c.szWhat;
        EXPECT_EQ(texture.m_nHeight, c.nFitHeight) << c.szWhat;
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(texture.m_pD3DTexture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.nFitWidth) << c.szWhat;
        EXPECT_EQ(desc.Height, c.nFitHeight) << c.szWhat;
        // The size asked for stays in the source fields, so both it and the fitted size can be
        // read from the texture.
        EXPECT_EQ(texture.m_nSourceWidth, c.nWidth) << "the asked size is kept";
        // The texture gives its device copy back before the next round replaces the device.
        texture.Release();
        ResetMaxTextureSize();
    }
    EXPECT_EQ(g_nMaxTextureWidth, 2048u);

    // A loaded picture is resampled into the fitted size.
    D3DRecordingConfig config = D3DRec_DefaultConfig();
    config.aAdapters[0].caps.TextureCaps = D3DPTEXTURECAPS_POW2;
    RecreateDevice(config);
    std::vector<uint32_t> pixels(6 * 2);
    // Three red columns followed by three blue ones, the same in both rows. Fitting 6 to 4 columns
    // must leave two of each colour and keep the sharp edge between them.
    for (uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 6) < 3 ? 0xFFFF0000 : 0xFF0000FF;
    ScratchFolder::Write("wide.tga", MakeTga(6, 2, 32, pixels));
    Texture* pWide = GetTexture("wide");
    ASSERT_NE(pWide, nullptr);
    EXPECT_EQ(pWide->m_nWidth, 4u);
    EXPECT_EQ(pWide->m_nHeight, 2u);
    EXPECT_EQ(DevicePixels(pWide),
              std::vector<uint32_t>({0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000,
                                     0xFF0000FF, 0xFF0000FF}));
    ReleaseTexture(pWide);
}

TEST_F(Textures, FormatsAreChosenAmongWhatTheDeviceTakes)
{
    D3DRecordingConfig config = D3DRec_DefaultConfig();
    // The device takes neither a 24 bit format nor X1R5G5B5, so requests for those have to be
    // replaced by another format.
    config.aAdapters[0].aTextureFormats = {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8};
    RecreateDevice(config);
    const uint32_t colour = 0xFFF08040;
    // The same colour without and with alpha. The file without alpha gets R5G6B5 even with plenty
    // of memory; the one with alpha must get a format that stores it.
    ScratchFolder::Write("rgb.tga", MakeSolidTga(2, 2, colour, 24));
    ScratchFolder::Write("argb.tga", MakeSolidTga(2, 2, 0x80F08040, 32));
    const struct {
        const char* szName;
        uint32_t dwAvailableMem;
        D3DFORMAT expected;
    } cases[] = {
        {"rgb.tga", 64u << 20, D3DFMT_R5G6B5},
        {"argb.tga", 64u << 20, D3DFMT_A8R8G8B8},
        {"argb.tga", 2u << 20, D3DFMT_A4R4G4B4}, // little texture memory halves the wanted bits
    };
    for (const auto& c : cases) {
        g_dwAvailableTextureMem = c.dwAvailableMem;
        Texture* pTexture = GetTexture(c.szName);
        ASSERT_NE(pTexture, nullptr);
        EXPECT_EQ(pTexture->m_DeviceFormat, c.expected) << c.szName << " " << c.dwAvailableMem;
        const Bitmap* pBitmap = pTexture->m_pBitmap;
        ASSERT_NE(pBitmap, nullptr);
        // The expected value starts from the pixel the bitmap really holds, so this checks the
        // conversion into the device format and not the reading of the file.
        const uint32_t source = UnpackColor(pBitmap->GetPixel(0, 0), pBitmap->m_pFormatInfo);
        EXPECT_EQ(DevicePixels(pTexture), std::vector<uint32_t>(4, Stored(source, c.expected)))
            << "pixels converted into the device format";
        ReleaseTexture(pTexture);
    }

    // A blank texture takes the nearest supported format, whatever the memory.
    Texture blank;
    // Memory is still set to 2 MB from the last case. The wanted X1R5G5B5 is missing from the
    // device, and R5G6B5 is taken. Full green there is 63 << 5 = 0x07E0.
    ASSERT_EQ(blank.Create(4, 4, D3DFMT_X1R5G5B5, 0xFF00FF00), S_OK);
    EXPECT_EQ(blank.m_DeviceFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(DevicePixels(&blank), std::vector<uint32_t>(16, 0x07E0));
    blank.Release();
}

TEST_F(Textures, DeviceTexturesHaveOneLevelAndAreAccounted)
{
    Texture a, b;
    ASSERT_EQ(a.Create(64, 32, D3DFMT_A8R8G8B8, 0x80402010), S_OK);
    ASSERT_EQ(b.Create(16, 16, D3DFMT_R5G6B5, 0xFFFFFFFF), S_OK);
    EXPECT_STREQ(a.GetName(), "Texture(64x32)");
    EXPECT_EQ(a.m_pD3DTexture->GetLevelCount(), 1u);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(a.m_pD3DTexture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Usage, 0u);
    EXPECT_EQ(DevicePixels(&a), std::vector<uint32_t>(64 * 32, 0x80402010));
    EXPECT_EQ(g_nLiveTextures, 2u);
    // The live list is in order of creation, and removing an entry closes the gap.
    EXPECT_EQ(g_LiveTextures[0], &a);
    EXPECT_EQ(g_LiveTextures[1], &b);
    // 64 x 32 x 4 = 8192 bytes and 16 x 16 x 2 = 512 make 8704. Releasing the first texture leaves
    // 512.
    EXPECT_EQ(g_dwTextureBytes, 64u * 32 * 4 + 16 * 16 * 2);
    a.Release();
    EXPECT_EQ(g_nLiveTextures, 1u);
    EXPECT_EQ(g_LiveTextures[0], &b) << "removal keeps the order";
    EXPECT_EQ(g_dwTextureBytes, 16u * 16 * 2);
    b.Release();
    EXPECT_EQ(g_dwTextureBytes, 0u);

    // A side of 0 and a side of 20000 are refused as arguments instead of being fitted, and the
    // texture stays empty.
    EXPECT_EQ(a.Create(0, 4, D3DFMT_A8R8G8B8, 0), E_INVALIDARG);
    EXPECT_EQ(a.Create(4, 20000, D3DFMT_A8R8G8B8, 0), E_INVALIDARG);
    EXPECT_EQ(a.m_nState, kResourceEmpty);
}

TEST_F(Textures, ResetsRebuildFromTheBitmapWithoutTheFile)
{
    // Four different colours, so a swapped row or column would show after a rebuild.
    std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ScratchFolder::Write("quad.tga", MakeTga(2, 2, 32, pixels));
    Texture* pQuad = GetTexture("quad.tga");
    ASSERT_NE(pQuad, nullptr);
    Texture blank;
    ASSERT_EQ(blank.Create(4, 4, D3DFMT_A8R8G8B8, 0xFF123456), S_OK);
    EXPECT_EQ(DevicePixels(pQuad), pixels);
    // From here on the pixels can only come from the bitmap kept in memory.
    ScratchFolder::Remove("quad.tga");

    // The order matters: device objects are dropped while the device is lost, Reset follows once
    // it is back, and the restore pass comes last because it creates textures on the working
    // device.
    D3D_LoseDevice(g_pd3dDevice);
    EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
    EXPECT_EQ(pQuad->m_pD3DTexture, nullptr);
    EXPECT_EQ(g_nLiveTextures, 0u);
    EXPECT_NE(pQuad->m_pBitmap, nullptr) << "the picture is kept for the restore";
    D3D_RegainDevice(g_pd3dDevice);
    D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(640, 480);
    ASSERT_EQ(g_pd3dDevice->Reset(&params), D3D_OK);
    EXPECT_EQ(AllResourcesRestoreDeviceObjects(), S_OK);
    EXPECT_EQ(DevicePixels(pQuad), pixels);
    EXPECT_EQ(DevicePixels(&blank), std::vector<uint32_t>(16, 0xFF123456));
    // Two again and not four: the invalidate pass had taken the old device copies off the live
    // list.
    EXPECT_EQ(g_nLiveTextures, 2u);

    // The device going away and coming back: delete pass, then init and restore.
    EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
    // After this pass the textures have been through invalidate and delete, yet they still hold
    // their bitmaps. That is why init and restore can bring the same pixels back.
    EXPECT_EQ(AllResourcesDeleteDeviceObjects(), S_OK);
    EXPECT_EQ(AllResourcesInitDeviceObjects(), S_OK);
    EXPECT_EQ(AllResourcesRestoreDeviceObjects(), S_OK);
    EXPECT_EQ(DevicePixels(pQuad), pixels);
    ReleaseTexture(pQuad);
    blank.Release();
}

TEST_F(Textures, ADisabledTextureKeepsNoDeviceCopy)
{
    Texture icon;
    ASSERT_EQ(icon.Create(8, 8, D3DFMT_A8R8G8B8, 0xFFABCDEF), S_OK);
    // Disabling drops the device copy but keeps the texture live with its bitmap, so enabling it
    // later needs no file.
    icon.SetEnabled(0);
    EXPECT_EQ(icon.m_pD3DTexture, nullptr);
    EXPECT_EQ(icon.m_nState, kResourceLive);
    ResetDevice();
    EXPECT_EQ(icon.m_pD3DTexture, nullptr) << "the restore pass leaves a disabled texture alone";
    icon.SetEnabled(1);
    EXPECT_EQ(DevicePixels(&icon), std::vector<uint32_t>(64, 0xFFABCDEF));
    icon.SetEnabled(1);
    EXPECT_EQ(g_nLiveTextures, 1u) << "enabling twice makes one device texture";
    // The release also has to work when there is no device copy to give back.
    icon.SetEnabled(0);
    icon.Release();
    EXPECT_EQ(icon.m_nState, kResourceEmpty);
}

TEST_F(Textures, DeferredCreationBuildsTheLoaderThreadsTexturesOnTheMainThread)
{
    // Both files lie in tmap/, so the request for "gone" below goes through the folder search.
    ScratchFolder::Write("tmap/logo.tga", MakeSolidTga(4, 2, 0xFF20A040));
    ScratchFolder::Write("tmap/gone.tga", MakeSolidTga(4, 2, 0xFF20A040));
    BeginResourceGroup();
    Texture* pLogo = nullptr;
    // Deferral is switched on before the thread starts; otherwise its first load could create a
    // device texture on the wrong thread.
    BeginDeferredCreation();
    std::thread loader([&] {
        pLogo = GetTexture("tmap/logo.tga");
        // Loaded and given back while loading: must not reach the main thread's queue walk.
        ReleaseTexture(GetTexture("gone"));
        Texture* pIcon = Texture_LoadPrivate("tmap/gone.tga");
        Texture_DestroyPrivate(pIcon);
    });
    // pLogo is written by the loader through a reference capture. It may be read only after the
    // join, which also ensures that nothing is added while the queue is worked off.
    loader.join();
    ASSERT_NE(pLogo, nullptr);
    EXPECT_EQ(pLogo->m_pD3DTexture, nullptr) << "nothing is made on the loader thread";
    // The logo, its picture and the emptied "gone" slot wait (the slot is skipped);
    // the pictures and the icon that were deleted have left the queue.
    EXPECT_EQ(GetDeferredResourceCount(), 3u);
    EXPECT_NE(pLogo->m_pBitmap, nullptr);
    // Runs on the main thread and creates the device textures still waiting. Only the logo gets
    // one.
    EXPECT_EQ(EndDeferredCreation(), S_OK);
    ASSERT_NE(pLogo->m_pD3DTexture, nullptr);
    EXPECT_EQ(DevicePixels(pLogo), std::vector<uint32_t>(8, Stored(0xFF20A040, pLogo->m_DeviceFormat)));
    EXPECT_EQ(g_nLiveTextures, 1u);
    // Closes the group opened above. This unloads the logo, so no ReleaseTexture follows.
    ReleaseChildren(1, 1);
}

TEST_F(Textures, ClosingTheGroupUnloadsCacheSlotsAndDeletesTheirBitmaps)
{
    // Taken before the texture is loaded, so the comparison at the end shows whether the bitmap
    // and its pixels were freed.
    const size_t liveBlocks = Mem_GetLiveCount();
    ScratchFolder::Write("a.tga", MakeSolidTga(4, 4, 0xFF000000));
    BeginResourceGroup();
    Texture* pA = GetTexture("a.tga");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(GetTexture("a.tga"), pA);
    ASSERT_NE(pA->m_pBitmap, nullptr);
    EXPECT_EQ(pA->m_pBitmap->m_pParent, reinterpret_cast<uintptr_t>(pA)) << "the picture belongs to its texture";
    // The ownership value decides what closing the group does: the bitmap with 1 is deleted, while
    // the icons in the last test, with 0, are emptied and left in place.
    EXPECT_EQ(pA->m_pBitmap->m_nOwnership, 1u);
    ReleaseChildren(1, 1);
    // Two references were still held. A holder must not count on its reference keeping the texture
    // loaded past the end of the group.
    EXPECT_EQ(pA->m_nRefCount, 0u) << "a registry release unloads the slot whatever its count";
    EXPECT_EQ(pA->m_nState, kResourceEmpty);
    EXPECT_EQ(pA->m_pBitmap, nullptr);
    EXPECT_EQ(g_nTextureCacheUsed, 0u);
    EXPECT_EQ(g_ResourceList.nCount, 0u);
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks);
    ReleaseTexture(pA); // a late release of the unloaded slot changes nothing
    EXPECT_EQ(pA->m_nRefCount, 0u);
}

TEST_F(Textures, DamagedPicturesFailCleanlyAndAreLogged)
{
    // The undamaged picture from which the bad ones are cut or patched: 24 bits, so 4 x 4 x 3 = 48
    // bytes of pixels behind the header.
    const Bytes good = MakeSolidTga(4, 4, 0xFF445566, 24);
    const struct {
        const char* szName;
        Bytes bytes;
    } cases[] = {
        {"empty.tga", {}},
        {"truncated.tga", Bytes(good.begin(), good.begin() + 30)},
        {"huge.tga", [&] {
             Bytes b = good;
             // Bytes 12 to 15 of a TGA header are width and height. They now claim 65535 x 65535
             // for 48 bytes of pixels, so the size has to be checked against the data.
             b[12] = b[13] = b[14] = b[15] = 0xFF;
             return b;
         }()},
        {"garbage.jpg", Bytes(100, 0xD8)},
        {"short.dds", [] {
             Bytes b = MakeDds(4, 4, 0);
             // A dds has 128 bytes before its pixels, so 12 of the 64 pixel bytes are left.
             b.resize(140);
             return b;
         }()},
        {"header.bmp", {'B', 'M', 0, 0}},
    };
    for (const auto& c : cases) {
        ScratchFolder::Write(c.szName, c.bytes);
        // Null and not an empty slot, because the cache is empty and the request would take a
        // fresh one.
        EXPECT_EQ(GetTexture(c.szName), nullptr) << c.szName;
        EXPECT_NE(LogText().find(std::string("Texture::Load: ") + c.szName + " is damaged"), std::string::npos)
            << c.szName;
    }
    EXPECT_EQ(g_nTextureCacheUsed, 0u);
    // Neither a texture nor a half-read bitmap may remain registered after a failure.
    EXPECT_EQ(g_ResourceList.nCount, 0u);
    EXPECT_TRUE(Reports().empty()) << "a bad picture is no fatal error";

    // From memory: the pack icons of the update list.
    Texture icon;
    // There is no path here, so the texture gets a fixed display name and an empty file name.
    EXPECT_EQ(icon.CreateFromMemory(good.data(), good.size(), 0), S_OK);
    EXPECT_STREQ(icon.GetName(), "Texture(memory)");
    EXPECT_STREQ(icon.m_szFileName, "");
    EXPECT_EQ(icon.m_SourceFormat, D3DFMT_R8G8B8);
    EXPECT_NE(icon.m_pD3DTexture, nullptr);
    const Bytes rle = [&] {
        Bytes b = good;
        // The type byte now announces run-length packed pixels, while the data behind it stays as
        // it was.
        b[2] = 10;
        return b;
    }();
    // No bytes at all, a picture one byte short, and the run-length one.
    const Bytes badInputs[] = {{}, Bytes(good.begin(), good.end() - 1), rle};
    // The icon still holds the good picture when the first bad input arrives, so a failed load
    // must also clear what was there before.
    for (const Bytes& bytes : badInputs) {
        EXPECT_EQ(icon.CreateFromMemory(bytes.data(), bytes.size(), 0), E_FAIL);
        EXPECT_EQ(icon.m_nState, kResourceEmpty);
        EXPECT_EQ(icon.m_pBitmap, nullptr);
    }
    EXPECT_EQ(icon.CreateFromMemory(nullptr, 0, 0), E_FAIL);
}

TEST_F(Textures, DeviceFailuresAreFatalOnceAndLeaveNoDeviceTexture)
{
    // One creation fails and the next works again. Create still reports success because the bitmap
    // exists, so callers must expect a live texture without a device copy.
    D3DRec_FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    Texture texture;
    EXPECT_EQ(texture.Create(4, 4, D3DFMT_A8R8G8B8, 0), S_OK) << "a texture's restore gives 0";
    EXPECT_EQ(texture.m_pD3DTexture, nullptr);
    EXPECT_EQ(texture.Restore(), S_OK) << "the next restore tries again";
    EXPECT_NE(texture.m_pD3DTexture, nullptr);
    // The failed creation gave one report, and the successful retry added none.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Not enough video memory.\r\n\r\nThis application will now exit.");

    D3DRec_FailNext("LockRect", D3DERR_INVALIDCALL);
    EXPECT_EQ(texture.Restore(), S_OK) << "a level that cannot be locked is skipped";
    texture.Release();
    // An empty texture has no bitmap to build from, which is an error, unlike a failure of the
    // device.
    EXPECT_EQ(texture.Restore(), E_FAIL) << "an empty texture makes nothing";
    // With an empty list there is no format to fall back on. Create again succeeds with the bitmap
    // alone.
    ClearSupportedTextureFormats();
    ASSERT_EQ(texture.Create(4, 4, D3DFMT_A8R8G8B8, 0), S_OK);
    EXPECT_EQ(texture.m_pD3DTexture, nullptr) << "no format at all";
    texture.Release();
}

TEST_F(Textures, IconTexturesAreTheirOwnAndOutliveTheGroup)
{
    // Same bare file name in two folders. The cache would share one texture for both, which is why
    // icons are loaded outside it.
    ScratchFolder::Write("Levels/Easy/lev1Icon.tga", MakeSolidTga(2, 2, 0xFFFF0000));
    ScratchFolder::Write("Levels/Hard/lev1Icon.tga", MakeSolidTga(2, 2, 0xFF0000FF));
    BeginResourceGroup();
    Texture* pEasy = Texture_LoadPrivate("Levels\\Easy\\lev1Icon.tga");
    Texture* pHard = Texture_LoadPrivate("Levels\\Hard\\lev1Icon.tga");
    ASSERT_NE(pEasy, nullptr);
    ASSERT_NE(pHard, nullptr);
    EXPECT_NE(pEasy, pHard) << "icons of the same name in two packs are two textures";
    EXPECT_EQ(DevicePixels(pEasy)[0], Stored(0xFFFF0000, pEasy->m_DeviceFormat));
    EXPECT_EQ(DevicePixels(pHard)[0], Stored(0xFF0000FF, pHard->m_DeviceFormat));
    // Value 0 leaves the object to its holder, so each icon needs its own Texture_DestroyPrivate.
    EXPECT_EQ(pEasy->m_nOwnership, 0u);
    EXPECT_EQ(Texture_LoadPrivate("Levels\\Easy\\missingIcon.jpg"), nullptr);
    const Bytes tga = MakeSolidTga(2, 2, 0xFF00FF00);
    Texture* pPack = Texture_CreatePrivateFromMemory(tga.data(), tga.size());
    ASSERT_NE(pPack, nullptr);
    // Ten bytes do not even hold the TGA header; the failed icon leaves nothing for the caller to
    // destroy.
    EXPECT_EQ(Texture_CreatePrivateFromMemory(tga.data(), 10), nullptr);

    pHard->SetEnabled(0);
    EXPECT_EQ(pHard->m_pD3DTexture, nullptr);
    // Destroyed while disabled and before the group closes, so the close must not find it any
    // more.
    Texture_DestroyPrivate(pHard);
    // The device goes: the group's close empties the icons but leaves them to their holder.
    ReleaseChildren(1, 1);
    EXPECT_EQ(pEasy->m_nState, kResourceEmpty);
    EXPECT_EQ(pEasy->m_pD3DTexture, nullptr);
    // The icon is already empty, but the object still exists and has to be destroyed by its
    // holder.
    Texture_DestroyPrivate(pEasy);
    Texture_DestroyPrivate(pPack);
    Texture_DestroyPrivate(nullptr);
    // The icons have left the registry, including the one that failed to load, so no entry points
    // at freed memory.
    EXPECT_EQ(g_ResourceList.nCount, 0u);
}

} // namespace
