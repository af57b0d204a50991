// The icon build.
#include "tools/icongen/IconBuild.h"

#include "app/IconGenerator.h"
#include "app/StateMachine.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "graphics/DXBase.h"
#include "graphics/MatrixStack.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DWindowSetup.h"
#include "scene/Mesh.h"
#include "scene/WorldDraw.h"
#include "scene/WorldResources.h"
#include "world/Level.h"

#include <turbojpeg.h>

#include <cstring>

namespace {

constexpr int kMatrixDepth = 64;

// Holds what CreateDevice opens besides the device itself, which lives in the global g_pd3dDevice.
// ReleaseDevice leaves both members null.
struct DeviceSetup {
    HWND hWnd = nullptr;
    CD3D* pD3D = nullptr;
};

// Opens the window, then the Direct3D object, then the device, and last fills the globals that
// describe the screen. A failure undoes the steps already taken and sets *pError, so the caller
// needs no ReleaseDevice after false.
bool CreateDevice(DeviceSetup* pSetup, std::string* pError)
{
    pSetup->hWnd = D3DWindow_CreateTestWindow(kIconScreenWidth, kIconScreenHeight);
    if (!pSetup->hWnd) {
        *pError = "no offscreen window could be opened (is SDL_VIDEODRIVER=offscreen available?)";
        return false;
    }
    D3D_SetBackend(ED3DBackend::Gl);
    pSetup->pD3D = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(kIconScreenWidth, kIconScreenHeight);
    params.hDeviceWindow = pSetup->hWnd;
    // A null pD3D ends the test before the call through it, so both failures share one way out.
    if (!pSetup->pD3D || pSetup->pD3D->CreateDevice(0, D3DDEVTYPE_HAL, pSetup->hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                    &params, &g_pd3dDevice) != D3D_OK) {
        *pError = "no OpenGL context could be made on the offscreen window; the level icons are drawn "
                  "with OpenGL 2.1 (on Debian: apt-get install libgl1-mesa-dri)";
        D3D_SafeRelease(pSetup->pD3D);
        D3DWindow_DestroyTestWindow(pSetup->hWnd);
        pSetup->hWnd = nullptr;
        return false;
    }
    // These values are asked of the new device, so they can only be filled in once it exists;
    // ReleaseDevice clears them again.
    g_dwAvailableTextureMem = g_pd3dDevice->GetAvailableTextureMem();
    EnumTextureFormats();
    g_dwScreenWidth = kIconScreenWidth;
    g_dwScreenHeight = kIconScreenHeight;
    CDXBase::m_BackBufferDesc.Width = kIconScreenWidth;
    CDXBase::m_BackBufferDesc.Height = kIconScreenHeight;
    CDXBase::m_BackBufferDesc.Format = params.BackBufferFormat;
    g_BackBufferFormat = params.BackBufferFormat;
    return true;
}

void ReleaseDevice(DeviceSetup* pSetup)
{
    // A Direct3D device holds references to what is bound to it, so texture, vertex stream and
    // indices are unbound before its own reference is dropped.
    if (g_pd3dDevice) {
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetIndices(nullptr, 0);
        (void)g_pd3dDevice->Release();
        g_pd3dDevice = nullptr;
    }
    D3D_SafeRelease(pSetup->pD3D);
    if (pSetup->hWnd)
        D3DWindow_DestroyTestWindow(pSetup->hWnd);
    pSetup->hWnd = nullptr;
    ClearSupportedTextureFormats();
    g_dwAvailableTextureMem = 0;
}

}  // namespace

bool IconBuild_Run(int maxFrames, IconRunResult* pResult, std::string* pError)
{
    *pResult = IconRunResult{};
    DeviceSetup setup;
    if (!CreateDevice(&setup, pError))
        return false;
    // The device must exist by now, since the resources loaded below restore their device objects
    // on it.
    InitMatrixStack(kMatrixDepth);
    WorldMeshes_Install();
    WorldResources_Install();
    World_InstallDrawHooks();
    LoadGameResources();
    (void)AllResourcesRestoreDeviceObjects();  // a resource that fails is drawn without

    StateMachine_ResetForTests();
    g_pCurState = &g_Icons;
    (void)g_Icons.Init();
    for (int frame = 0; frame < maxFrames; ++frame) {
        TimerUpdate();
        (void)g_pd3dDevice->BeginScene();
        // The index is taken before Render, in case drawing moves it on, so the picture recorded
        // belongs to the level this frame began with. An index outside the list, such as 3 with
        // three levels, gives no path and no picture.
        const int32_t before = g_nIconLevel;
        const char* szLevel = (before >= 0 && static_cast<uint32_t>(before) < g_Levels.GetCount())
                                  ? g_Levels[static_cast<uint32_t>(before)]->GetFilePath()
                                  : nullptr;
        std::string picture;
        if (szLevel && !IconPathForLevel(szLevel, &picture))
            picture.clear();
        (void)g_pCurState->Render();
        (void)g_pd3dDevice->EndScene();
        (void)g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
        ++pResult->nFrames;
        if (!picture.empty())
            pResult->pictures.push_back(picture);
        // A pending switch without a next state is the request to end. If maxFrames runs out
        // first, bEnded stays false and the function still returns true, so the caller has to
        // check it.
        if (g_nStateSwitch != 0 && g_pNextState == nullptr) {
            pResult->bEnded = true;
            break;
        }
    }
    (void)g_Icons.Close();
    g_pCurState = nullptr;
    StateMachine_ResetForTests();
    // Levels, meshes, resources and fonts are given back while the device still exists;
    // ReleaseDevice comes last.
    ClearLevels();
    ClearLevel();
    ReleaseLevelMeshes();
    ReleaseWorldResources();
    // The shared fonts stay with a program to its end; the run gives them
    // back itself, before the texture cache they point into is gone.
    g_FontSmall.Release();
    g_FontTip.Release();
    g_FontTipSnap.Release();
    FreeMatrixStack();
    ReleaseDevice(&setup);
    return true;
}

// Checks the header, copies the pixel rows into top-first order and compresses them. *pJpeg is
// replaced only on success.
bool IconBuild_EncodeJpeg(const std::vector<uint8_t>& tga, int quality, std::vector<uint8_t>* pJpeg,
                          std::string* pError)
{
    // The size test comes first, so the 18 header bytes can be read. Type 2 is uncompressed true
    // colour, and byte 16 holds the bits per pixel.
    if (tga.size() < 18 || tga[2] != 2 || tga[16] != 24) {
        *pError = "not an uncompressed 24-bit TGA";
        return false;
    }
    // Sizes are stored low byte first: 0x20 0x03 is 32 + 3 * 256 = 800.
    const int width = tga[12] | (tga[13] << 8);
    const int height = tga[14] | (tga[15] << 8);
    // Byte 0 is the length of an optional identification field between header and pixels.
    const size_t offset = 18 + tga[0];
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // An 800 x 425 picture without that field needs 18 + 2400 * 425 = 1020018 bytes; extra bytes
    // after the pixels are accepted and ignored.
    if (width <= 0 || height <= 0 || tga.size() < offset + rowBytes * static_cast<size_t>(height)) {
        *pError = "the TGA is cut short";
        return false;
    }
    // Rows top first, as the encoder takes them; the file's origin bit says
    // whether its rows already are.
    const bool bTopFirst = (tga[17] & 0x20) != 0;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // With 425 rows stored bottom first, output row 0 comes from file row 424 and row 424 from
        // file row 0.
        const int source = bTopFirst ? y : height - 1 - y;
        std::memcpy(&rows[rowBytes * static_cast<size_t>(y)], &tga[offset + rowBytes * static_cast<size_t>(source)],
                    rowBytes);
    }
    tjhandle handle = tjInitCompress();
    if (!handle) {
        *pError = "the JPEG encoder could not start";
        return false;
    }
    // Starting from null lets the encoder allocate the output, which must go back through tjFree.
    unsigned char* pOut = nullptr;
    unsigned long size = 0;
    // Baseline (no progressive flag), 4:2:0, Huffman tables of the standard.
    const int result = tjCompress2(handle, rows.data(), width, static_cast<int>(rowBytes), height, TJPF_BGR, &pOut,
                                   &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    // The error text is copied before the handle it is asked from is destroyed.
    if (result != 0) {
        *pError = tjGetErrorStr2(handle);
        tjDestroy(handle);
        return false;
    }
    pJpeg->assign(pOut, pOut + size);
    tjFree(pOut);
    tjDestroy(handle);
    return true;
}
