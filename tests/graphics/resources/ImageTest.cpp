// Image surfaces on the recording device: the kind of surface each image gets
// and the fallbacks, screen-sized images across mode changes, loading and
// resampling pictures, locking and reading back, keeping a grab in the Bitmap,
// copying to the back buffer, damaged pictures and deferred creation.
#include "graphics/resources/Image.h"

#include <cstring>
#include <thread>

#include "DeviceFixture.h"
#include "PictureFiles.h"
#include "foundation/Memory.h"
#include "graphics/Bitmap.h"
#include "graphics/resources/Texture.h"

namespace {

// The tests count on the fixture's 800 by 600 back buffer with 32-bit pixels. The scratch folder
// member makes relative picture names resolve to files written by the running test.
class Images : public RecordingDeviceFixture {
protected:
    // The back buffer's pixel at (x, y) as a 32-bit word.
    static uint32_t BackBufferPixel(uint32_t x, uint32_t y)
    {
        CD3DSurface* pBackBuffer = nullptr;
        // EXPECT is used since ASSERT cannot appear in a function that returns a value.
        EXPECT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(pBackBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t pixel = 0;
        // Rows are Pitch bytes apart, which may be more than width times 4. Pixel (2, 1) is at
        // Pitch + 8. The factor 4 ties this helper to 32-bit back buffers.
        std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        (void)pBackBuffer->UnlockRect();
        // Gives back the reference from GetBackBuffer, which would otherwise block a later reset.
        pBackBuffer->Release();
        return pixel;
    }
    // Opens and closes its own scene, so it must be called outside one.
    static void ClearBackBuffer(uint32_t dwColor)
    {
        ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
        ASSERT_EQ(g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, dwColor, 1.0f, 0), D3D_OK);
        ASSERT_EQ(g_pd3dDevice->EndScene(), D3D_OK);
    }
    // Every pixel of the image, read through Lock and GetPixel.
    static std::vector<uint32_t> ReadImage(Image& image)
    {
        std::vector<uint32_t> pixels;
        EXPECT_EQ(image.Lock(), S_OK);
        // Row by row from the top, so pixel (x, y) lands at index y * m_nWidth + x, which the
        // tests use to pick out corners.
        for (uint32_t y = 0; y < image.m_nHeight; ++y)
            for (uint32_t x = 0; x < image.m_nWidth; ++x)
                pixels.push_back(image.GetPixel(x, y));
        image.Unlock();
        return pixels;
    }

    ScratchFolder m_Folder;
};

TEST_F(Images, SurfaceKindsFollowTheFlagsWithTheirFallbacks)
{
    // The order of attempts is a render target that cannot be locked, a lockable one, then an
    // image surface. With two render target failures both of the first attempts are used up and
    // CreateImageSurface supplies the surface, which can be locked directly. Asking for lockable
    // or plain starts further down that order.
    const struct {
        const char* szWhat;
        uint32_t bLockable, bPlain;
        uint32_t nFailRenderTargets, nFailImageSurfaces;
        const char* szSurfaceCall; // the call whose result became the surface
        uint32_t bDirectLock;
        size_t nReports;
    } cases[] = {
        {"render target that cannot be locked", 0, 0, 0, 0, "CreateRenderTarget(8, 4, 22, 0) = #", 0, 0},
        {"lockable render target", 1, 0, 0, 0, "CreateRenderTarget(8, 4, 22, 1) = #", 1, 0},
        {"plain image surface", 0, 1, 0, 0, "CreateImageSurface(8, 4, 22) = #", 1, 0},
        {"plain wins over lockable", 1, 1, 0, 0, "CreateImageSurface(8, 4, 22) = #", 1, 0},
        {"first render target fails", 0, 0, 1, 0, "CreateRenderTarget(8, 4, 22, 1) = #", 1, 0},
        {"both render targets fail", 0, 0, 2, 0, "CreateImageSurface(8, 4, 22) = #", 1, 0},
        {"everything fails", 0, 0, 2, 1, nullptr, 0, 1},
    };
    for (const auto& c : cases) {
        // Reports, the error reporter's state and the call log are shared by the rounds, so they
        // are cleared to let the counts below speak for one case.
        Reports().clear();
        ErrorReport_ResetForTests();
        CDXBase::ResetForTests();
        D3DRec_ClearLog();
        if (c.nFailRenderTargets)
            D3DRec_FailNext("CreateRenderTarget", D3DERR_OUTOFVIDEOMEMORY, c.nFailRenderTargets);
        if (c.nFailImageSurfaces)
            D3DRec_FailNext("CreateImageSurface", E_OUTOFMEMORY, c.nFailImageSurfaces);
        Image image;
        EXPECT_STREQ(image.GetName(), "Image");
        const HRESULT hr = image.Create(8, 4, c.bLockable, c.bPlain, D3DFMT_A8R8G8B8);
        // The name carries the size even when creation failed, as this runs before the failing
        // case leaves the loop.
        EXPECT_STREQ(image.GetName(), "Image(8x4)");
        EXPECT_EQ(Reports().size(), c.nReports) << c.szWhat;
        if (!c.szSurfaceCall) {
            // The result is that of the last attempt, the image surface, not the video memory
            // error of the render targets before it.
            EXPECT_EQ(hr, E_OUTOFMEMORY) << c.szWhat;
            EXPECT_EQ(image.m_nState, kResourceEmpty) << c.szWhat;
            EXPECT_EQ(Reports()[0], "Not enough memory.\r\n\r\nThis application will now exit.");
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.szWhat;
        ASSERT_NE(image.m_pSurface, nullptr);
        // The object's number completes the expected text: a surface numbered 7 gives
        // "CreateRenderTarget(8, 4, 22, 0) = #7". This proves that the image holds the result of
        // that very call, not merely that the call was made.
        EXPECT_GE(D3DRec_FindInLog((c.szSurfaceCall + std::to_string(D3DRec_GetObjectId(image.m_pSurface))).c_str()),
                  0)
            << c.szWhat;
        EXPECT_EQ(image.m_bDirectLock, c.bDirectLock) << c.szWhat;
        EXPECT_EQ(image.m_Format, D3DFMT_X8R8G8B8) << "the back buffer's format, whatever was asked";
        // Every kind locks, directly or through a copy.
        EXPECT_EQ(image.Lock(), S_OK) << c.szWhat;
        // The refused second lock does not nest, so one Unlock is enough before Release.
        EXPECT_EQ(image.Lock(), E_FAIL) << "a second lock without an unlock";
        image.Unlock();
        image.Release();
        EXPECT_EQ(image.m_pSurface, nullptr);
        EXPECT_FALSE(IsResourceListed(&image));
    }
    // Render targets live in the default pool, so a count of zero shows that no round left one
    // behind.
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 0u);

    Image image;
    // A zero width and a height of 20000 are both turned down before the image leaves its empty
    // state.
    EXPECT_EQ(image.Create(0, 4, 1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(image.Create(4, 20000, 1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(image.m_nState, kResourceEmpty);
}

TEST_F(Images, AScreenSizedImageFollowsTheBackBufferAcrossResets)
{
    Image snapshot;
    snapshot.SetScreenSized(1);
    // Plain, so this surface is not in the default pool, and the count of 1 below belongs to the
    // other image alone.
    ASSERT_EQ(snapshot.Create(800, 600, 1, 1, D3DFMT_X8R8G8B8), S_OK);
    Image fixed;
    ASSERT_EQ(fixed.Create(32, 16, 0, 0, D3DFMT_X8R8G8B8), S_OK);
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(g_pd3dDevice), 1u) << "the render target";
    ResetDevice(1024, 768);
    // The sizes are read from the surface itself, which catches an image that updates its members
    // but keeps the old surface.
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(snapshot.m_pSurface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 768u);
    EXPECT_EQ(snapshot.m_nWidth, 1024u);
    // An image that is not screen-sized comes back at its own 32 by 16, whatever the new mode.
    ASSERT_EQ(fixed.m_pSurface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    snapshot.Release();
    fixed.Release();
}

TEST_F(Images, LoadedPicturesAreConvertedAndResampledToTheSurface)
{
    // Top row first: red, green, then blue, white. Four different corners reveal a flipped or
    // mirrored picture.
    const std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ScratchFolder::Write("tmap/logo.tga", MakeTga(2, 2, 24, pixels));
    Image logo;
    // The name has neither folder nor extension, yet it reaches tmap/logo.tga.
    ASSERT_EQ(logo.Load("logo", 0, 0, 0), S_OK) << "found as textures are";
    EXPECT_STREQ(logo.GetName(), "Image(logo)");
    EXPECT_STREQ(logo.m_szFileName, "logo");
    EXPECT_EQ(logo.m_nWidth, 2u);
    EXPECT_EQ(logo.m_bDirectLock, 0u);
    // X8R8G8B8 keeps the picture's alpha byte in its unused bits.
    EXPECT_EQ(ReadImage(logo), pixels);

    Image background;
    background.SetScreenSized(1);
    // The 2 by 2 picture is stretched to the back buffer's size, so a picture pixel covers 400 by
    // 300 screen pixels.
    ASSERT_EQ(background.Load("tmap/logo.tga", 0, 1, 0), S_OK);
    EXPECT_EQ(background.m_nWidth, 800u);
    EXPECT_EQ(background.m_nHeight, 600u);
    const std::vector<uint32_t> all = ReadImage(background);
    // Indices are y * 800 + x, so 599 * 800 starts the last row. The final check, (400, 399), is
    // the first column of the right half and below the middle, so it must already be pure white
    // with no blending.
    EXPECT_EQ(all[0], pixels[0]);
    EXPECT_EQ(all[799], pixels[1]);
    EXPECT_EQ(all[599 * 800], pixels[2]);
    EXPECT_EQ(all[599 * 800 + 799], pixels[3]);
    EXPECT_EQ(all[399 * 800 + 400], pixels[3]);

    // A mode change re-creates it at the new size from the kept picture.
    ScratchFolder::Remove("tmap/logo.tga");
    ResetDevice(640, 480);
    // The file was removed before the reset, so a reload from disk could not produce these pixels.
    const std::vector<uint32_t> after = ReadImage(background);
    ASSERT_EQ(after.size(), 640u * 480);
    EXPECT_EQ(after[639], pixels[1]);
    EXPECT_EQ(ReadImage(logo), pixels);
    logo.Release();
    background.Release();
}

TEST_F(Images, GetPixelGivesTheStoredBytes)
{
    Image image;
    ASSERT_EQ(image.Create(2, 1, 1, 1, 0), S_OK);
    // Reading without a lock gives 0 instead of touching memory.
    EXPECT_EQ(image.GetPixel(0, 0), 0u) << "not locked";
    D3DLOCKED_RECT locked = {};
    // Filled through the surface, not through the image, so the test knows the exact bytes that
    // GetPixel has to return.
    ASSERT_EQ(image.m_pSurface->LockRect(&locked, nullptr, 0), D3D_OK);
    const uint8_t bytes[8] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
    std::memcpy(locked.pBits, bytes, sizeof(bytes));
    ASSERT_EQ(image.m_pSurface->UnlockRect(), D3D_OK);
    ASSERT_EQ(image.Lock(), S_OK);
    // The bytes are read as a little-endian word: 11 22 33 44 becomes 0x44332211.
    EXPECT_EQ(image.GetPixel(0, 0), 0x44332211u);
    EXPECT_EQ(image.GetPixel(1, 0), 0xDDCCBBAAu);
    // The image is 2 by 1, so x = 2 and y = 1 are each the first position outside it.
    EXPECT_EQ(image.GetPixel(2, 0), 0u) << "outside the image";
    EXPECT_EQ(image.GetPixel(0, 1), 0u);
    image.Unlock();
    image.Release();

    // A 16-bit back buffer: a value with its top bit set comes back sign-extended.
    D3D_SafeRelease(g_pd3dDevice);
    D3D_SafeRelease(m_pD3D);
    m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(320, 240);
    params.BackBufferFormat = D3DFMT_R5G6B5;
    // Full screen, because a windowed back buffer in Direct3D 8 has to share the desktop's format,
    // which need not be R5G6B5.
    params.Windowed = 0;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, &m_Window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                   &g_pd3dDevice),
              D3D_OK);
    ASSERT_EQ(image.Create(2, 1, 1, 1, 0), S_OK);
    EXPECT_EQ(image.m_Format, D3DFMT_R5G6B5);
    ASSERT_EQ(image.m_pSurface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Two 16-bit pixels, 0x1234 and 0xF800. The first has its top bit clear and comes back
    // unchanged. The second has it set, so the upper half fills with ones, giving 0xFFFFF800.
    const uint8_t shorts[4] = {0x34, 0x12, 0x00, 0xF8};
    std::memcpy(locked.pBits, shorts, sizeof(shorts));
    ASSERT_EQ(image.m_pSurface->UnlockRect(), D3D_OK);
    ASSERT_EQ(image.Lock(), S_OK);
    EXPECT_EQ(image.GetPixel(0, 0), 0x1234u);
    EXPECT_EQ(image.GetPixel(1, 0), 0xFFFFF800u);
    // Decoding ignores the extended bits: 0xF800 has the five red bits set and nothing else, hence
    // opaque full red.
    EXPECT_EQ(UnpackColor(image.GetPixel(1, 0), GetFormatInfo(D3DFMT_R5G6B5)), 0xFFF80000u)
        << "callers decode it with the format table";
    image.Unlock();
    image.Release();
}

TEST_F(Images, AGrabKeptInTheBitmapOutlivesTheResetAndCopiesToTheBackBuffer)
{
    ClearBackBuffer(0xFF204080);
    Image grab;
    // Not marked screen-sized, but made at the back buffer's size so that CopyRects can copy it
    // whole.
    ASSERT_EQ(grab.Create(800, 600, 0, 0, 0), S_OK);
    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    ASSERT_EQ(g_pd3dDevice->CopyRects(pBackBuffer, nullptr, 0, grab.m_pSurface, nullptr), D3D_OK);
    pBackBuffer->Release();
    // Counted after the surface exists and before the first grab, so the difference is what
    // CopyToBitmap allocates.
    const size_t liveBlocks = Mem_GetLiveCount();
    ASSERT_EQ(grab.CopyToBitmap(), S_OK);
    ASSERT_NE(grab.m_pBitmap, nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks + 1);
    EXPECT_EQ(grab.m_pBitmap->m_nWidth, 800u);
    EXPECT_EQ(grab.m_pBitmap->m_Format, static_cast<uint32_t>(D3DFMT_X8R8G8B8));
    EXPECT_EQ(grab.m_pBitmap->GetPixel(10, 10) & 0xFFFFFF, 0x204080u);
    ASSERT_EQ(grab.CopyToBitmap(), S_OK);
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks + 1) << "a second grab reuses the block";

    ResetDevice();
    // Black replaces the old colour, so finding it again proves that the copy drew it.
    ClearBackBuffer(0xFF000000);
    EXPECT_EQ(grab.CopyToBackBuffer(0, 0), S_OK);
    EXPECT_EQ(BackBufferPixel(0, 0) & 0xFFFFFF, 0x204080u) << "restored from the Bitmap";
    EXPECT_EQ(BackBufferPixel(799, 599) & 0xFFFFFF, 0x204080u);
    grab.Release();
    EXPECT_EQ(grab.m_pBitmap, nullptr);
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks) << "the grab's Bitmap goes with the image";
    // With its surface released, the image has nothing to grab from.
    EXPECT_EQ(grab.CopyToBitmap(), E_FAIL);
}

TEST_F(Images, CopyToBackBufferPlacesTheImageAndLeavesOutWhatFallsOutside)
{
    ScratchFolder::Write("red.tga", MakeSolidTga(4, 4, 0xFFFF0000));
    Image image;
    ASSERT_EQ(image.Load("red.tga", 0, 1, 0), S_OK);
    // The 4 by 4 image at (10, 20) covers x 10 to 13 and y 20 to 23. At (-2, -3) two columns and
    // one row remain, and at (798, 598) a 2 by 2 corner does. At (900, 10) nothing is visible,
    // which still counts as success.
    const struct {
        int32_t x, y;
        std::vector<std::pair<uint32_t, uint32_t>> red, black;
    } cases[] = {
        {10, 20, {{10, 20}, {13, 23}}, {{9, 20}, {14, 23}, {10, 24}}},
        {-2, -3, {{0, 0}, {1, 0}}, {{2, 0}, {0, 1}}},
        {798, 598, {{798, 598}, {799, 599}}, {{797, 598}}},
        {900, 10, {}, {{799, 10}}},
    };
    for (const auto& c : cases) {
        ClearBackBuffer(0xFF000000);
        EXPECT_EQ(image.CopyToBackBuffer(c.x, c.y), S_OK) << c.x << "," << c.y;
        for (const auto& point : c.red)
            EXPECT_EQ(BackBufferPixel(point.first, point.second) & 0xFFFFFF, 0xFF0000u)
                << c.x << "," << c.y << " at " << point.first << "," << point.second;
        for (const auto& point : c.black)
            EXPECT_EQ(BackBufferPixel(point.first, point.second) & 0xFFFFFF, 0u)
                << c.x << "," << c.y << " at " << point.first << "," << point.second;
    }
    image.Release();
    EXPECT_EQ(image.CopyToBackBuffer(0, 0), E_FAIL) << "an empty image draws nothing";
}

TEST_F(Images, MissingAndDamagedPicturesLeaveTheImageEmpty)
{
    // Long enough to hold a TGA header, but its fields are nonsense, so the failure comes from the
    // contents and not from a missing file.
    ScratchFolder::Write("bad.tga", Bytes(40, 0x7F));
    const size_t liveBlocks = Mem_GetLiveCount();
    for (const char* szName : {"absent.tga", "bad.tga"}) {
        Image image;
        EXPECT_EQ(image.Load(szName, 0, 1, 0), E_FAIL) << szName;
        EXPECT_EQ(image.m_nState, kResourceEmpty);
        EXPECT_EQ(image.m_pBitmap, nullptr);
        EXPECT_EQ(image.m_pSurface, nullptr);
        EXPECT_FALSE(IsResourceListed(&image));
    }
    // Neither failure keeps a block from a half-finished load.
    EXPECT_EQ(Mem_GetLiveCount(), liveBlocks);
    // A picture that cannot be loaded is left to the caller, unlike a surface that cannot be
    // created, which raises a report.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Images, DeferredLoadsGetTheirSurfaceOnTheMainThread)
{
    ScratchFolder::Write("tmap/neruxAngle.tga", MakeSolidTga(8, 8, 0xFF00FF00));
    Image logo; // made before the group, as the global objects are: not owned by it
    BeginResourceGroup();
    BeginDeferredCreation();
    // Joined at once, so the load has finished and its writes are visible here before the main
    // thread goes on.
    std::thread loader([&] { EXPECT_EQ(logo.Load("tmap/neruxAngle.tga", 0, 0, 0), S_OK); });
    loader.join();
    // Load reported success with no surface yet. The surface is made in EndDeferredCreation, on
    // the thread that calls it.
    EXPECT_EQ(logo.m_pSurface, nullptr);
    EXPECT_EQ(EndDeferredCreation(), S_OK);
    ASSERT_NE(logo.m_pSurface, nullptr);
    EXPECT_EQ(ReadImage(logo), std::vector<uint32_t>(64, 0xFF00FF00));
    // The group's close releases the image and deletes its picture.
    EXPECT_EQ(logo.m_pBitmap->m_nOwnership, 1u);
    // The image object itself is a local and outlives this call, which empties it.
    ReleaseChildren(1, 1);
    EXPECT_EQ(logo.m_nState, kResourceEmpty);
    EXPECT_EQ(logo.m_pSurface, nullptr);
    EXPECT_EQ(g_ResourceList.nCount, 0u);
}

} // namespace
