// The device core on the recording backend: loss and reset, the default-pool
// rule, reference counts, state blocks, copies, locks, draws' validation, the
// call log and injected failures, and the adapter checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"

namespace
{
// Each test gets a fresh Direct3D object and an 800 by 600 device on the recording backend, makes
// calls on them, and checks the returned codes, the states read back, the pixels or the text of
// the call log. The backend, its configuration, its injected failures and its log are global, so
// SetUp puts them in a known state before the objects exist, and TearDown undoes what a test could
// leave behind. Releasing the device and then the Direct3D object must bring both counts to zero,
// which makes each test a leak check as well. A test therefore has to release everything it
// creates or fetches.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    // The order matters: the backend and its configuration are chosen before Direct3DCreate8, so
    // the objects are built from them. The log is cleared last, so a search in a test cannot hit
    // the calls made here.
    void SetUp() override
    {
        D3D_SetBackend(ED3DBackend::Recording);
        D3DRec_SetConfig(D3DRec_DefaultConfig());
        D3DRec_ClearFailures();
        m_pD3D = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
        D3DPRESENT_PARAMETERS params = Params();
        ASSERT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, &m_Window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                       &m_pDevice),
                  D3D_OK);
        D3DRec_ClearLog();
    }

    // Living resources raise the device's count, so a reference forgotten by a test shows up here
    // as a nonzero result. The null checks cover a SetUp that stopped at a failed assertion.
    // Failures still queued are dropped so that they cannot hit the next test.
    void TearDown() override
    {
        if (m_pDevice)
        {
            EXPECT_EQ(m_pDevice->Release(), 0u);
        }
        if (m_pD3D)
        {
            EXPECT_EQ(m_pD3D->Release(), 0u);
        }
        D3DRec_ClearFailures();
        D3D_SetBackend(ED3DBackend::Gl);
    }

    // The default size is what tests rely on when they expect 800 and 600 in the log, the viewport
    // or the back buffer.
    D3DPRESENT_PARAMETERS Params(uint32_t nWidth = 800, uint32_t nHeight = 600)
    {
        return D3DWindow_TestParams(nWidth, nHeight);
    }

    // Builds an object's name as the log writes it, so that "Release(#n) = 0" can be searched for.
    // Take it while the object is alive, since the id is looked up through the pointer.
    static std::string Id(CD3DUnknown* pObject) { return "#" + std::to_string(D3DRec_GetObjectId(pObject)); }

    WindowHandle m_Window; // the recording backend needs no real window
    CD3D* m_pD3D = nullptr;
    CD3DDevice* m_pDevice = nullptr;
};

// Walks the device through its states: working, lost, regained but not reset, and working again.
// Only a Reset made after the device is regained leads back to D3D_OK.
TEST_F(RecordingDeviceTest, InjectedLossGoesLostThenNotResetThenBackAfterReset)
{
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
    D3D_LoseDevice(m_pDevice);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS params = Params();
    EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_DEVICELOST) << "a lost device cannot be reset yet";
    // Drawing while lost succeeds and does nothing.
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);

    D3D_RegainDevice(m_pDevice);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present reports the same code before and after the device is regained. TestCooperativeLevel
    // is the call that tells the two states apart, so a frame loop has to poll it to know when
    // Reset can work.
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_pDevice->Reset(&params), D3D_OK);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_pDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Puts one blocker at a time in the way of Reset and releases it before trying the next, so each
// refusal has a single cause.
TEST_F(RecordingDeviceTest, ResetIsRefusedWhileADefaultPoolObjectOrTheBackBufferLives)
{
    CD3DVertexBuffer* pDefault = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(1280, 0, 0x1C4, D3DPOOL_DEFAULT, &pDefault), D3D_OK);
    CD3DVertexBuffer* pManaged = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(1280, D3DUSAGE_WRITEONLY, 0x1C4, D3DPOOL_MANAGED, &pManaged), D3D_OK);
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    CD3DSurface* pImage = nullptr;
    ASSERT_EQ(m_pDevice->CreateImageSurface(32, 32, D3DFMT_X8R8G8B8, &pImage), D3D_OK);
    // Four objects exist, but only the vertex buffer made with D3DPOOL_DEFAULT counts. The managed
    // buffer and texture and the image surface do not stand in the way of a reset.
    EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice), 1u);

    D3DPRESENT_PARAMETERS params = Params(1024, 768);
    EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL);
    // With this buffer gone, the render target created next is the only thing that can cause the
    // second refusal.
    pDefault->Release();
    CD3DSurface* pRenderTarget = nullptr;
    ASSERT_EQ(m_pDevice->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &pRenderTarget),
              D3D_OK);
    EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL) << "render targets are default-pool";
    pRenderTarget->Release();

    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    EXPECT_EQ(m_pDevice->Reset(&params), D3DERR_INVALIDCALL) << "the back buffer is still held";
    pBackBuffer->Release();

    EXPECT_EQ(D3DRec_GetDefaultPoolCount(m_pDevice), 0u);
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    D3DSURFACE_DESC desc;
    // The back buffer has to be fetched again after a reset. The new size, 1024 by 768, shows that
    // the parameters of the successful call took effect.
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    pBackBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 768u);
    pBackBuffer->Release();
    // Managed and system-memory objects survive the reset.
    uint8_t* pData = nullptr;
    EXPECT_EQ(pManaged->Lock(0, 0, &pData, 0), D3D_OK);
    pManaged->Unlock();
    EXPECT_EQ(pTexture->GetLevelCount(), 1u);
    pManaged->Release();
    pTexture->Release();
    pImage->Release();
}

// The framework's order around a reset: invalidate (release default-pool objects
// and the held back buffer), reset, restore (take the back buffer, recreate).
TEST_F(RecordingDeviceTest, InvalidateResetRestoreOrderIsRecorded)
{
    CD3DVertexBuffer* pQuad = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(1280, 0, 0x1C4, D3DPOOL_DEFAULT, &pQuad), D3D_OK);
    CD3DSurface* pHeldBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pHeldBackBuffer), D3D_OK);
    // Both names are needed after the objects are released, so they are built now.
    const std::string strQuad = Id(pQuad);
    const std::string strBackBuffer = Id(pHeldBackBuffer);
    // Drops the creation calls above, so that the log starts with the loss and holds just the
    // sequence under test.
    D3DRec_ClearLog();

    D3D_LoseDevice(m_pDevice);
    D3D_RegainDevice(m_pDevice);
    ASSERT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    pQuad->Release();
    pHeldBackBuffer->Release();
    D3DPRESENT_PARAMETERS params = Params();
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pHeldBackBuffer), D3D_OK);
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(1280, 0, 0x1C4, D3DPOOL_DEFAULT, &pQuad), D3D_OK);

    // FindInLog gives the position of an entry, so comparing two positions compares the order in
    // which the calls were made.
    const int nTest = D3DRec_FindInLog("TestCooperativeLevel()");
    const int nReleaseQuad = D3DRec_FindInLog(("Release(" + strQuad + ") = 0").c_str());
    const int nReleaseBackBuffer = D3DRec_FindInLog(("Release(" + strBackBuffer + ") = 0").c_str());
    const int nReset = D3DRec_FindInLog("Reset(800, 600, 22, 1)");
    // Searching from the reset's position finds the calls that restore the objects, not an earlier
    // use of the same call.
    const int nGetBackBuffer = D3DRec_FindInLog("GetBackBuffer(0)", nReset);
    const int nCreate = D3DRec_FindInLog("CreateVertexBuffer(1280, 0x0, 0x1c4, 0)", nReset);
    // A position of zero or more means the entry was found. The chain of comparisons below builds
    // on it: the quad's release must lie beyond this position, the reset beyond that, and the two
    // restoring calls beyond the reset.
    EXPECT_GE(nTest, 0);
    EXPECT_LT(nTest, nReleaseQuad);
    EXPECT_LT(nReleaseQuad, nReset);
    EXPECT_LT(nReleaseBackBuffer, nReset);
    EXPECT_LT(nReset, nGetBackBuffer);
    EXPECT_LT(nReset, nCreate);
    pHeldBackBuffer->Release();
    pQuad->Release();
}

TEST_F(RecordingDeviceTest, ResetRestoresDefaultStatesAndDropsBindings)
{
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    m_pDevice->SetTexture(0, pTexture);
    // Both states are set to something other than their defaults, which are D3DCULL_CCW and 1 as
    // checked below. Otherwise a Reset that left them alone would pass too.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    // A size other than the 800 by 600 of SetUp, so that the viewport check can tell a refreshed
    // viewport from an old one.
    D3DPRESENT_PARAMETERS params = Params(640, 480);
    ASSERT_EQ(m_pDevice->Reset(&params), D3D_OK);
    uint32_t dwValue = 0;
    m_pDevice->GetRenderState(D3DRS_CULLMODE, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DCULL_CCW));
    m_pDevice->GetRenderState(D3DRS_LIGHTING, &dwValue);
    EXPECT_EQ(dwValue, 1u);
    // Starts as a dummy non-null pointer, so the null found below must have been written by
    // GetTexture. It is never dereferenced.
    CD3DTexture* pBound = reinterpret_cast<CD3DTexture*>(1);
    m_pDevice->GetTexture(0, &pBound);
    EXPECT_EQ(pBound, nullptr);
    D3DVIEWPORT8 viewport;
    m_pDevice->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 480u);
    EXPECT_EQ(pTexture->Release(), 0u);
}

// Separates two kinds of hold on a resource: references the caller owns, which also keep the
// device counted, and bindings inside the device, which do not.
TEST_F(RecordingDeviceTest, DeviceCountsTheResourcesThatStillLive)
{
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    // A bound texture keeps working after its owner let go, without keeping the device.
    m_pDevice->SetTexture(0, pTexture);
    // The result is 0 although the texture is still bound, so a binding is not part of the count
    // that callers see. The object itself lives on, as the next lines show.
    EXPECT_EQ(pTexture->Release(), 0u);
    CD3DTexture* pBound = nullptr;
    ASSERT_EQ(m_pDevice->GetTexture(0, &pBound), D3D_OK);
    ASSERT_EQ(pBound, pTexture);
    EXPECT_EQ(pBound->GetLevelCount(), 1u);
    // While that reference is held, releasing the device leaves it alive.
    m_pDevice->AddRef();
    // The count before AddRef is 2: one for the fixture's own reference and one for the texture
    // that GetTexture handed out. AddRef makes it 3 and Release brings it back to 2.
    EXPECT_EQ(m_pDevice->Release(), 2u);
    EXPECT_EQ(pBound->Release(), 0u);
    // The stage was the last holder of the texture, so unbinding it lets the texture go before
    // teardown counts references.
    m_pDevice->SetTexture(0, nullptr);

    CD3DSurface* pLevel = nullptr;
    // Zero levels asks for the full mip chain: 16, 8, 4, 2 and 1 make five levels. Level 2 is
    // therefore 16 >> 2 = 4 pixels wide, the width checked below.
    ASSERT_EQ(m_pDevice->CreateTexture(16, 16, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    EXPECT_EQ(pTexture->GetLevelCount(), 5u);
    ASSERT_EQ(pTexture->GetSurfaceLevel(2, &pLevel), D3D_OK);
    EXPECT_EQ(pTexture->Release(), 1u) << "the level surface holds the texture";
    D3DSURFACE_DESC desc;
    ASSERT_EQ(pLevel->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(pLevel->Release(), 0u);
}

TEST_F(RecordingDeviceTest, StateBlocksRecordCaptureAndApply)
{
    // The font's pattern: record one set of states, capture the current values into
    // a second block, apply the first, draw, apply the second.
    uint32_t dwText = 0;
    // From here to EndStateBlock the Set calls are collected in the block and the device keeps its
    // current values.
    ASSERT_EQ(m_pDevice->BeginStateBlock(), D3D_OK);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_pDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(m_pDevice->EndStateBlock(&dwText), D3D_OK);
    uint32_t dwValue = 0;
    m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u) << "recording does not change the device";

    // The second block lists the same three states because a capture refreshes just the states a
    // block already contains. The values recorded here do not matter, as CaptureStateBlock
    // overwrites them.
    uint32_t dwSaved = 0;
    ASSERT_EQ(m_pDevice->BeginStateBlock(), D3D_OK);
    m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_pDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(m_pDevice->EndStateBlock(&dwSaved), D3D_OK);
    EXPECT_NE(dwSaved, dwText);

    // Gives the device a cull mode different from the text block's, so both applying and restoring
    // are visible. D3DRS_ZENABLE is in neither block and must come through untouched.
    m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pDevice->SetRenderState(D3DRS_ZENABLE, 0);
    // The capture has to come before the text block is applied. It stores D3DCULL_CW, blending 0
    // and D3DTADDRESS_WRAP, which are the values expected after the second apply.
    ASSERT_EQ(m_pDevice->CaptureStateBlock(dwSaved), D3D_OK);
    ASSERT_EQ(m_pDevice->ApplyStateBlock(dwText), D3D_OK);
    m_pDevice->GetRenderState(D3DRS_CULLMODE, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DCULL_CCW));
    m_pDevice->GetTextureStageState(0, D3DTSS_ADDRESSU, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    ASSERT_EQ(m_pDevice->ApplyStateBlock(dwSaved), D3D_OK);
    m_pDevice->GetRenderState(D3DRS_CULLMODE, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DCULL_CW));
    m_pDevice->GetRenderState(D3DRS_ALPHABLENDENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u);
    m_pDevice->GetTextureStageState(0, D3DTSS_ADDRESSU, &dwValue);
    EXPECT_EQ(dwValue, static_cast<uint32_t>(D3DTADDRESS_WRAP));
    m_pDevice->GetRenderState(D3DRS_ZENABLE, &dwValue);
    EXPECT_EQ(dwValue, 0u) << "states outside the block stay";

    // A deleted block's handle is dead, so applying it again is refused and is not silently
    // ignored.
    EXPECT_EQ(m_pDevice->DeleteStateBlock(dwText), D3D_OK);
    EXPECT_EQ(m_pDevice->ApplyStateBlock(dwText), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->DeleteStateBlock(dwSaved), D3D_OK);
    // No recording is open at this point, so there is nothing to end.
    EXPECT_EQ(m_pDevice->EndStateBlock(&dwText), D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, StateBlockKeepsItsTextureAlive)
{
    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    m_pDevice->SetTexture(1, pTexture);
    uint32_t dwAll = 0;
    // A D3DSBT_ALL block takes in the current state at creation, including the texture bound to
    // stage 1.
    ASSERT_EQ(m_pDevice->CreateStateBlock(D3DSBT_ALL, &dwAll), D3D_OK);
    // After this call and the Release below, neither a stage nor the caller holds the texture, so
    // the block alone keeps it alive. Applying the block binds it again.
    m_pDevice->SetTexture(1, nullptr);
    pTexture->Release();
    ASSERT_EQ(m_pDevice->ApplyStateBlock(dwAll), D3D_OK);
    CD3DTexture* pBound = nullptr;
    ASSERT_EQ(m_pDevice->GetTexture(1, &pBound), D3D_OK);
    ASSERT_EQ(pBound, pTexture);
    EXPECT_EQ(pBound->GetLevelCount(), 1u);
    pBound->Release();
    // Deleting the block and unbinding frees the texture (the sanitizer run checks it).
    m_pDevice->DeleteStateBlock(dwAll);
    m_pDevice->SetTexture(1, nullptr);
}

// Refused copies come first and must leave the target at zero. One valid copy is then checked
// pixel by pixel, and last a cleared area is read back through the back buffer.
TEST_F(RecordingDeviceTest, CopyRectsChecksFormatsAndBoundsBeforeCopying)
{
    CD3DSurface* pSource = nullptr;
    CD3DSurface* pDest = nullptr;
    CD3DSurface* pOther = nullptr;
    ASSERT_EQ(m_pDevice->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &pSource), D3D_OK);
    ASSERT_EQ(m_pDevice->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &pDest), D3D_OK);
    ASSERT_EQ(m_pDevice->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &pOther), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(pSource->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each source pixel gets its own value from 1 to 16. None is zero, so a copied pixel cannot be
    // mistaken for an untouched one. Pitch is in bytes, so the row offset is added before the cast
    // to 32-bit pixels.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = y * 4 + x + 1;
    pSource->UnlockRect();

    // Right and bottom are exclusive, so this rectangle is 2 wide and 3 high. Placed at (6, 5) it
    // reaches exactly to 8 by 8 and just fits the target.
    const RECT good = {1, 1, 3, 4};
    // The right edge, 5, is past the 4 pixel wide source.
    const RECT outside = {2, 2, 5, 4};
    const POINT at = {6, 5};
    // A width of 2 from x = 7 ends at 9, one pixel outside the 8 wide target.
    const POINT tooFar = {7, 5};
    // Each row breaks one rule. With nRects at 1 the second rectangle and point are just filler.
    // The last row passes a valid rectangle before a bad one, which shows that every rectangle is
    // checked before the first is copied.
    struct
    {
        const char* szWhat;
        CD3DSurface* pTo;
        RECT rects[2];
        POINT points[2];
        uint32_t nRects;
    } const bad[] = {
        {"other format", pOther, {good, good}, {at, at}, 1},
        {"source rectangle outside", pDest, {outside, good}, {at, at}, 1},
        {"destination outside", pDest, {good, good}, {tooFar, at}, 1},
        {"second rectangle bad", pDest, {good, outside}, {at, at}, 2},
    };
    for (const auto& c : bad)
        EXPECT_EQ(m_pDevice->CopyRects(pSource, c.rects, c.nRects, c.pTo, c.points), D3DERR_INVALIDCALL) << c.szWhat;
    ASSERT_EQ(pDest->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x], 0u)
                << "a refused copy wrote nothing";
    pDest->UnlockRect();

    ASSERT_EQ(m_pDevice->CopyRects(pSource, &good, 1, pDest, &at), D3D_OK);
    ASSERT_EQ(pDest->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Captures the lock by reference, so the same helper reads whichever surface was locked last.
    // It may be called only while that lock is held.
    auto pixel = [&locked](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    };
    // Target (6, 5) comes from source (1, 1), which holds 1 * 4 + 1 + 1 = 6. Target (7, 7) comes
    // from source (2, 3), which holds 3 * 4 + 2 + 1 = 15. Target (5, 5) lies just left of the
    // copied area.
    EXPECT_EQ(pixel(6, 5), 6u);
    EXPECT_EQ(pixel(7, 7), 15u);
    EXPECT_EQ(pixel(5, 5), 0u);
    pDest->UnlockRect();

    // Through the back buffer: a clear read back by a copy.
    CD3DSurface* pBackBuffer = nullptr;
    CD3DSurface* pGrab = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    // Size and format match the back buffer, because a whole-surface copy has to fit and CopyRects
    // does not convert formats.
    ASSERT_EQ(m_pDevice->CreateImageSurface(800, 600, D3DFMT_X8R8G8B8, &pGrab), D3D_OK);
    const D3DRECT area = {10, 20, 30, 40};
    ASSERT_EQ(m_pDevice->Clear(1, &area, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    // No rectangles and no points means the whole surface is copied to the same position.
    ASSERT_EQ(m_pDevice->CopyRects(pBackBuffer, nullptr, 0, pGrab, nullptr), D3D_OK);
    ASSERT_EQ(pGrab->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(pixel(10, 20), 0xFF336699u);
    EXPECT_EQ(pixel(29, 39), 0xFF336699u);
    // The cleared area ends before x = 30 and y = 40, so (29, 39) is its last pixel and this one
    // keeps its zero.
    EXPECT_EQ(pixel(30, 39), 0u);
    pGrab->UnlockRect();
    pGrab->Release();
    pBackBuffer->Release();
    pSource->Release();
    pDest->Release();
    pOther->Release();
}

TEST_F(RecordingDeviceTest, LocksCheckTheirRanges)
{
    CD3DVertexBuffer* pBuffer = nullptr;
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(128, 0, 0x1C4, D3DPOOL_MANAGED, &pBuffer), D3D_OK);
    uint8_t* pData = nullptr;
    // 96 + 64 = 160 bytes, past the 128 in the buffer.
    EXPECT_EQ(pBuffer->Lock(96, 64, &pData, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(pBuffer->Lock(96, 0, &pData, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(pBuffer->Lock(0, 0, &pData, 0), D3DERR_INVALIDCALL) << "already locked";
    EXPECT_EQ(pBuffer->Unlock(), D3D_OK);
    EXPECT_EQ(pBuffer->Unlock(), D3DERR_INVALIDCALL);
    pBuffer->Release();

    CD3DIndexBuffer* pIndices = nullptr;
    ASSERT_EQ(m_pDevice->CreateIndexBuffer(512, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &pIndices),
              D3D_OK);
    D3DINDEXBUFFER_DESC indexDesc;
    pIndices->GetDesc(&indexDesc);
    EXPECT_EQ(indexDesc.Size, 512u);
    EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX16);
    pIndices->Release();

    CD3DTexture* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(8, 4, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    D3DLOCKED_RECT locked;
    const RECT inside = {2, 1, 4, 3};
    // The right edge, 9, is beyond the texture's width of 8. The lock of level 1 below fails for
    // another reason: the texture was created with a single level.
    const RECT beyond = {2, 1, 9, 3};
    EXPECT_EQ(pTexture->LockRect(0, &locked, &beyond, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(pTexture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(pTexture->LockRect(0, &locked, &inside, 0), D3D_OK);
    // The pitch is that of the full row, 8 pixels * 3 bytes = 24, even though the locked rectangle
    // is only 2 pixels wide.
    EXPECT_EQ(locked.Pitch, 24);
    pTexture->UnlockRect(0);
    pTexture->Release();

    CD3DSurface* pTarget = nullptr;
    // The zero before the output pointer asks for a target that cannot be locked, which is what
    // the next check depends on.
    ASSERT_EQ(m_pDevice->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &pTarget), D3D_OK);
    EXPECT_EQ(pTarget->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "not lockable";
    pTarget->Release();
    CD3DSurface* pDepth = nullptr;
    ASSERT_EQ(m_pDevice->GetDepthStencilSurface(&pDepth), D3D_OK);
    EXPECT_EQ(pDepth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    pDepth->Release();
}

TEST_F(RecordingDeviceTest, CreationRefusesWhatTheDeviceCannotMake)
{
    CD3DTexture* pTexture = nullptr;
    EXPECT_EQ(m_pDevice->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &pTexture), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pDevice->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
              D3DERR_INVALIDCALL);
    // An 8 by 8 texture has at most four levels, 8, 4, 2 and 1, so five are refused.
    EXPECT_EQ(m_pDevice->CreateTexture(8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3DERR_INVALIDCALL);
    CD3DIndexBuffer* pIndices = nullptr;
    EXPECT_EQ(m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pIndices), D3DERR_INVALIDCALL);
    CD3DVertexBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexBuffer(16, 0, 0x1C4, D3DPOOL_MANAGED, &pBuffer), D3DERR_INVALIDCALL)
        << "shorter than one vertex";
    // The texture formats the device offers, one by one.
    for (uint32_t nFormat = 0; nFormat < 120; ++nFormat)
    {
        const D3DFORMAT format = static_cast<D3DFORMAT>(nFormat);
        // Eight formats are expected: 20 to 26 and 30. Compressed formats have four-character
        // codes far above this loop's range, so D3DFMT_DXT1 is tried separately above.
        const bool bExpected = (nFormat >= 20 && nFormat <= 26) || nFormat == 30;
        const HRESULT hr = m_pDevice->CreateTexture(32, 32, 1, 0, format, D3DPOOL_MANAGED, &pTexture);
        EXPECT_EQ(SUCCEEDED(hr), bExpected) << "format " << nFormat;
        // The adapter's answer must agree with what CreateTexture really does, since callers
        // choose a format by asking first.
        EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, format) == D3D_OK,
                  bExpected)
            << "format " << nFormat;
        if (SUCCEEDED(hr))
            pTexture->Release();
    }
}

TEST_F(RecordingDeviceTest, DrawsAreCheckedAndUserPointerDrawsClearTheStream)
{
    // Four floats, two 32-bit colours and two more floats make 32 bytes, the stride passed to the
    // draws below.
    struct SVertex
    {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float u, v;
    } aVertices[4] = {};
    m_pDevice->SetVertexShader(0x1C4);
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aVertices, 32), D3DERR_INVALIDCALL)
        << "outside a scene";
    ASSERT_EQ(m_pDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->BeginScene(), D3DERR_INVALIDCALL);
    CD3DVertexBuffer* pBuffer = nullptr;
    // Holds exactly four vertices. A strip of two triangles reads four, so a draw from vertex 0
    // fits, while one from vertex 1 would need a fifth.
    ASSERT_EQ(m_pDevice->CreateVertexBuffer(4 * 32, 0, 0x1C4, D3DPOOL_MANAGED, &pBuffer), D3D_OK);
    m_pDevice->SetStreamSource(0, pBuffer, 32);
    EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "past the end";
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL) << "no indices";
    // This draw succeeds but leaves stream 0 unbound. Code that mixes both kinds of draw has to
    // set its stream again, as the failing DrawPrimitive below shows.
    EXPECT_EQ(m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, aVertices, 32), D3D_OK);
    // Starts non-null, so the null seen after GetStreamSource proves that the binding is gone.
    CD3DVertexBuffer* pStream = pBuffer;
    uint32_t dwStride = 1;
    m_pDevice->GetStreamSource(0, &pStream, &dwStride);
    EXPECT_EQ(pStream, nullptr);
    EXPECT_EQ(m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    // Two triangles of three indices each, which refer to vertices 0 to 3 and so stay within the
    // four vertices passed to the draw.
    const uint16_t aIndices[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(m_pDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, aIndices, D3DFMT_INDEX16, aVertices, 32),
              D3D_OK);
    ASSERT_EQ(m_pDevice->EndScene(), D3D_OK);
    EXPECT_EQ(m_pDevice->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_GE(D3DRec_FindInLog("DrawPrimitive(5, 0, 2)"), 0);
    // The log holds the primitive type as a number, then the lowest index, the vertex count, the
    // primitive count and the stride. The data pointers are left out, so the text is the same on
    // each run.
    EXPECT_GE(D3DRec_FindInLog("DrawIndexedPrimitiveUP(4, 0, 4, 2, 32)"), 0);
    pBuffer->Release();
}

TEST_F(RecordingDeviceTest, InjectedFailuresHitTheNamedCallsOnly)
{
    // Queues two failures for this one call. The CreateVertexBuffer in between succeeds and uses
    // none of them up, so the second CreateTexture still fails and the third works.
    D3DRec_FailNext("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 2);
    CD3DTexture* pTexture = nullptr;
    EXPECT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
              D3DERR_OUTOFVIDEOMEMORY);
    CD3DVertexBuffer* pBuffer = nullptr;
    EXPECT_EQ(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &pBuffer), D3D_OK);
    EXPECT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture),
              D3DERR_OUTOFVIDEOMEMORY);
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture), D3D_OK);
    // Failed calls are logged too, with their result in hexadecimal. Here 21 is D3DFMT_A8R8G8B8
    // and 1 is D3DPOOL_MANAGED, as passed above.
    EXPECT_GE(D3DRec_FindInLog("CreateTexture(8, 8, 1, 0x0, 21, 1) = 0x8876017c"), 0);

    // Without a count a single call fails, so the second Reset below goes through.
    D3DRec_FailNext("Reset", E_FAIL);
    D3DPRESENT_PARAMETERS params = Params();
    pBuffer->Release();
    // The device was working before this call. A failed Reset still takes it out of service, and
    // only a later successful one brings it back.
    EXPECT_EQ(m_pDevice->Reset(&params), E_FAIL);
    EXPECT_EQ(m_pDevice->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "a failed reset leaves it not reset";
    EXPECT_EQ(m_pDevice->Reset(&params), D3D_OK);
    pTexture->Release();

    D3DRec_FailNext("CreateDevice", D3DERR_NOTAVAILABLE);
    CD3DDevice* pSecond = nullptr;
    D3DPRESENT_PARAMETERS secondParams = Params();
    EXPECT_EQ(m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, &m_Window, 0x40, &secondParams, &pSecond), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(pSecond, nullptr);
}

TEST_F(RecordingDeviceTest, AdapterChecksFollowTheConfiguration)
{
    EXPECT_EQ(m_pD3D->GetAdapterCount(), 1u);
    // Six modes means that valid indices run from 0 to 5, which is why index 6 is refused below.
    EXPECT_EQ(m_pD3D->GetAdapterModeCount(0), 6u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(m_pD3D->EnumAdapterModes(0, 4, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(m_pD3D->EnumAdapterModes(0, 6, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0), D3D_OK);
    EXPECT_EQ(m_pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 0), D3DERR_NOTAVAILABLE);
    // Both formats are the same here and the pair is still refused, so matching formats alone are
    // not enough.
    EXPECT_EQ(m_pD3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_pD3D->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_pD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
    D3DCAPS8 caps;
    ASSERT_EQ(m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE);
    // With this flag clear, texture sizes need not be powers of two.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
    EXPECT_EQ(caps.MaxActiveLights, 8u);

    // Another configuration: one adapter with 640x480 only, for the framework's tests.
    D3DRecordingConfig config = D3DRec_DefaultConfig();
    config.aAdapters[0].aModes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    config.aAdapters[0].strDescription = "Small card";
    // The configuration is global, so it is set before the new Direct3D object is created. The
    // next test's SetUp puts the default back.
    D3DRec_SetConfig(config);
    CD3D* pSmall = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(pSmall, nullptr);
    EXPECT_EQ(pSmall->GetAdapterModeCount(0), 1u);
    D3DADAPTER_IDENTIFIER8 identifier;
    ASSERT_EQ(pSmall->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "Small card");
    EXPECT_EQ(pSmall->Release(), 0u);
    // An unaccepted SDK version gives a null pointer instead of an object, so there is nothing to
    // release.
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
}

TEST_F(RecordingDeviceTest, ViewportAndClearStayInsideTheBackBuffer)
{
    // 700 + 100 = 800 and 500 + 100 = 600, so the viewport touches the right and bottom edges
    // exactly. One more pixel of width ends at 801 and is refused.
    D3DVIEWPORT8 viewport = {700, 500, 100, 100, 0.0f, 1.0f};
    EXPECT_EQ(m_pDevice->SetViewport(&viewport), D3D_OK);
    viewport.Width = 101;
    EXPECT_EQ(m_pDevice->SetViewport(&viewport), D3DERR_INVALIDCALL);
    // A clear covers only the viewport.
    ASSERT_EQ(m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    CD3DSurface* pBackBuffer = nullptr;
    ASSERT_EQ(m_pDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer), D3D_OK);
    D3DLOCKED_RECT locked;
    // A 2 by 2 window around the viewport's top left corner at (700, 500). Only its lower right
    // pixel is inside, so a clear that is off by one in either direction changes one of the
    // checks.
    const RECT probe = {699, 499, 701, 501};
    ASSERT_EQ(pBackBuffer->LockRect(&locked, &probe, D3DLOCK_READONLY), D3D_OK);
    // The returned pointer is already at the locked rectangle's corner, pixel (699, 499). The next
    // row is one full pitch further on.
    const auto* pRow0 = static_cast<const uint32_t*>(locked.pBits);
    const auto* pRow1 = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + locked.Pitch);
    EXPECT_EQ(pRow0[0], 0u);
    EXPECT_EQ(pRow0[1], 0u);
    EXPECT_EQ(pRow1[0], 0u);
    EXPECT_EQ(pRow1[1], 0xFFFFFFFFu);
    pBackBuffer->UnlockRect();
    pBackBuffer->Release();
}
} // namespace
