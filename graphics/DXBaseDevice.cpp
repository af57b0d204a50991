// The device half of the framework: creation, the restore and invalidate passes,
// the default states, reset, and the switches between window and full screen.
#include "graphics/DXBase.h"

#include "foundation/Log.h"
#include "graphics/Cursor.h"
#include "graphics/Enumeration.h"

#include <cstdio>
#include <cstring>

namespace {

// Gives the stencil bits of a depth format for g_dwStencilBits, which the screen line of the log
// shows. Depth-only formats such as D3DFMT_D24X8, and D3DFMT_UNKNOWN, fall to the default and
// count as 0.
uint32_t StencilBitsOf(D3DFORMAT depthFormat)
{
    switch (depthFormat) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
    }
}

// The mode-dependent present parameters: size and format from the client area and
// the desktop in a window, from the current mode in full screen.
void FillPresentParameters()
{
    // The references follow the current indices in the adapter table, so a caller that changes the
    // adapter, device or mode must do so before this call. Fields not written here, such as
    // SwapEffect, keep what Initialize3DEnvironment put in.
    const DXAdapterInfo& adapter = CurrentAdapter();
    const DXDeviceInfo& device = CurrentDevice();
    const DXModeInfo& mode = CurrentMode();
    g_d3dpp.Windowed = CDXBase::m_bWindowed ? 1 : 0;
    g_d3dpp.MultiSampleType = device.MultiSampleType;
    g_d3dpp.AutoDepthStencilFormat = mode.DepthStencilFormat;
    g_d3dpp.hDeviceWindow = g_hWnd;
    // In a window the back buffer takes the desktop's format, so the mode's own format counts in
    // full screen alone. The size comes from m_rcClientRect as last read: left 0, right 1024, top
    // 0 and bottom 768 give 1024 x 768. Code that switches to a window must therefore refresh that
    // rectangle first.
    if (CDXBase::m_bWindowed) {
        g_d3dpp.BackBufferWidth = static_cast<uint32_t>(CDXBase::m_rcClientRect.right - CDXBase::m_rcClientRect.left);
        g_d3dpp.BackBufferHeight = static_cast<uint32_t>(CDXBase::m_rcClientRect.bottom - CDXBase::m_rcClientRect.top);
        g_d3dpp.BackBufferFormat = adapter.d3ddmDesktop.Format;
    } else {
        g_d3dpp.BackBufferWidth = mode.Width;
        g_d3dpp.BackBufferHeight = mode.Height;
        g_d3dpp.BackBufferFormat = mode.Format;
    }
}

// Moves the window to its stored rectangle once the device work is done, then reads the client
// area again because the move can change it. In full screen or without a window it does nothing,
// so callers need no check of their own.
void PutWindowBack()
{
    if (!CDXBase::m_bWindowed || !g_hWnd)
        return;
    Window_SetWindowRect(g_hWnd, CDXBase::m_rcWindowRect);
    Window_Show(g_hWnd);
    Window_GetClientRect(g_hWnd, &CDXBase::m_rcClientRect);
}

// Builds the one-line device summary in m_szDevStats and copies it to the system report. A HAL
// device with hardware vertex processing reads "HAL (hw vp): " followed by the adapter
// description; other device types leave the description out.
void BuildDevStats(const DXDeviceInfo& device, const DXModeInfo& mode, const DXAdapterInfo& adapter)
{
    char* szStats = CDXBase::m_szDevStats;
    const size_t capacity = sizeof(CDXBase::m_szDevStats);
    const bool bHal = device.DeviceType == D3DDEVTYPE_HAL;
    std::snprintf(szStats, capacity, "%s", bHal ? "HAL" : (device.DeviceType == D3DDEVTYPE_REF ? "REF" : "SW"));
    // The pure device flag comes together with the hardware flag, so that pair is tested first;
    // the plain hardware test would otherwise match it too.
    const char* szProcessing = "";
    if ((mode.dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (mode.dwBehavior & D3DCREATE_PUREDEVICE))
        szProcessing = bHal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (mode.dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        szProcessing = bHal ? " (hw vp)" : " (simulated hw vp)";
    else if (mode.dwBehavior & D3DCREATE_MIXED_VERTEXPROCESSING)
        szProcessing = bHal ? " (mixed vp)" : " (simulated mixed vp)";
    else if (mode.dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        szProcessing = " (sw vp)";
    // The count given to strncat excludes the terminating zero, hence the extra 1. After "HAL (hw
    // vp)", 11 characters, 256 - 11 - 1 = 244 more may follow, and a longer adapter description is
    // cut there.
    std::strncat(szStats, szProcessing, capacity - std::strlen(szStats) - 1);
    if (bHal) {
        std::strncat(szStats, ": ", capacity - std::strlen(szStats) - 1);
        std::strncat(szStats, adapter.d3dAdapterIdentifier.Description, capacity - std::strlen(szStats) - 1);
    }
    (void)TextPrintf(g_SysReport, "devStats=%s\n", szStats);
}

void ReleaseBackBuffer()
{
    LogPrintf("m_d3dBackBuffer->Release()\n");
    D3D_SafeRelease(CDXBase::m_d3dBackBuffer);
}

}  // namespace

void LogDeviceStats(const char* szLabel)
{
    if (szLabel)
        LogPrintf("%s\n", szLabel);
    // Without a device just the label is logged. This happens at the start of
    // Initialize3DEnvironment, which logs before it has created one.
    if (!g_pd3dDevice)
        return;
    LogPrintf("GetAvailableTextureMem() = %ik\n", static_cast<int>(g_pd3dDevice->GetAvailableTextureMem() / 1024));
    LogPrintf("Screen = %ix%i (%ibpp)[st=%ibpp] fullscreen=%i\n", static_cast<int>(g_dwScreenWidth),
              static_cast<int>(g_dwScreenHeight), static_cast<int>(g_dwScreenBpp), static_cast<int>(g_dwStencilBits),
              CDXBase::m_bWindowed ? 0 : 1);
}

// Carries m_bWindowed over to the real window. Callers run it before FillPresentParameters, since
// leaving full screen can change the client area that sizes the back buffer.
void CDXBase::ApplyWindowStyle()
{
    if (m_bWindowed) {
        LogPrintf("-------------------- Windowed: --------------------\n");
        Window_SetFullscreen(g_hWnd, false);
    } else {
        LogPrintf("-------------------- Fullscreen: --------------------\n");
        Window_SetFullscreen(g_hWnd, true);
    }
}

// Creates the device from nothing and brings the resources up on it. The adapter table must be
// built, m_bWindowed must hold the wanted mode, and g_pd3dDevice must no longer own a device,
// because CreateDevice overwrites the pointer. Setting g_bReady is left to the caller.
HRESULT CDXBase::Initialize3DEnvironment()
{
    LogDeviceStats("Init3dEnv");
    const DXAdapterInfo& adapter = CurrentAdapter();
    const DXDeviceInfo& device = CurrentDevice();
    const DXModeInfo& mode = CurrentMode();
    m_pCurrentMode = &CurrentMode();
    ApplyWindowStyle();
    if (m_bWindowed)
        Window_GetClientRect(g_hWnd, &m_rcClientRect);

    // Clearing the structure resets fields that nothing below sets, such as Flags and the refresh
    // rate, so no value carries over from an earlier device.
    g_d3dpp = D3DPRESENT_PARAMETERS{};
    g_d3dpp.BackBufferCount = 1;
    g_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    g_d3dpp.EnableAutoDepthStencil = m_bUseDepthBuffer ? 1 : 0;
    FillPresentParameters();
    g_dwScreenWidth = g_d3dpp.BackBufferWidth;
    g_dwScreenHeight = g_d3dpp.BackBufferHeight;
    g_dwScreenBpp = DXFormatBits(g_d3dpp.BackBufferFormat);
    g_dwStencilBits = StencilBitsOf(mode.DepthStencilFormat);

    const HRESULT hr =
        g_pD3D->CreateDevice(m_dwCurrentAdapter, device.DeviceType, g_hWnd, mode.dwBehavior, &g_d3dpp, &g_pd3dDevice);
    // The caller gets a plain E_FAIL; the real code survives in the system report, next to the
    // present parameters that were refused. The pointer is nulled so that later null checks hold.
    if (FAILED(hr)) {
        g_pd3dDevice = nullptr;
        g_bCreateDeviceFailed = true;
        LogPrintf("ERROR: CreateDevice Failed. \n");
        (void)TextPrintf(g_SysReport, "ERROR: CreateDevice Failed.(hr=0x%08x dwa=%i dt=%i f=0x%08x)\n",
                         static_cast<unsigned>(hr), static_cast<int>(m_dwCurrentAdapter),
                         static_cast<int>(device.DeviceType), static_cast<unsigned>(mode.dwBehavior));
        (void)TextPrintf(g_SysReport, "d3dpp %ix%i %s %i | %i %i %i %i %s 0x%08x %i %i\n",
                         static_cast<int>(g_d3dpp.BackBufferWidth), static_cast<int>(g_d3dpp.BackBufferHeight),
                         DXFormatName(g_d3dpp.BackBufferFormat), static_cast<int>(g_d3dpp.BackBufferCount),
                         static_cast<int>(g_d3dpp.MultiSampleType), static_cast<int>(g_d3dpp.SwapEffect),
                         g_d3dpp.Windowed, g_d3dpp.EnableAutoDepthStencil,
                         DXFormatName(g_d3dpp.AutoDepthStencilFormat), static_cast<unsigned>(g_d3dpp.Flags),
                         static_cast<int>(g_d3dpp.FullScreen_RefreshRateInHz),
                         static_cast<int>(g_d3dpp.FullScreen_PresentationInterval));
        return E_FAIL;
    }
    // CreateDevice takes the parameters by pointer and may write the actual back buffer size into
    // them, so the screen size is read a second time.
    g_dwScreenWidth = g_d3dpp.BackBufferWidth;
    g_dwScreenHeight = g_d3dpp.BackBufferHeight;
    PutWindowBack();
    (void)g_pd3dDevice->GetDeviceCaps(&m_d3dCaps);
    BuildDevStats(device, mode, adapter);

    // This reference is temporary: it makes the back buffer's format known before the texture
    // format hook runs. RestoreAllDeviceObjects takes the lasting reference later.
    CD3DSurface* pBackBuffer = nullptr;
    if (SUCCEEDED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer))) {
        (void)pBackBuffer->GetDesc(&m_BackBufferDesc);
        g_BackBufferFormat = m_BackBufferDesc.Format;
        pBackBuffer->Release();
    }
    if (g_DXHooks.pfnEnumTextureFormats)
        g_DXHooks.pfnEnumTextureFormats();
    LogDeviceStats("TextureFormats");
    UpdateCursor();

    if (g_DXHooks.pfnInitAllResources)
        g_DXHooks.pfnInitAllResources();
    // Undoes the setup in the order of a normal teardown: device-bound resources, back buffer,
    // application objects, the resources themselves, and the device last, because whatever still
    // holds a reference would keep it alive.
    if (FAILED(RestoreAllDeviceObjects())) {
        LogPrintf("CDXBase::InvalidateAllDeviceObjects()\n");
        if (g_DXHooks.pfnInvalidateAllResources)
            g_DXHooks.pfnInvalidateAllResources();
        ReleaseBackBuffer();
        if (g_DXHooks.pfnAppInvalidateDeviceObjects)
            (void)g_DXHooks.pfnAppInvalidateDeviceObjects();
        if (g_DXHooks.pfnDeleteAllResources)
            g_DXHooks.pfnDeleteAllResources();
        D3D_SafeRelease(g_pd3dDevice);
        return E_FAIL;
    }
    (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | m_dwBackgroundColor, 1.0f,
                              0);
    // Measured after the resources are loaded, so the figure is what they left over rather than
    // the card's total.
    g_dwAvailableTextureMem = g_pd3dDevice->GetAvailableTextureMem();
    LogDeviceStats(nullptr);
    g_bActive = true;
    return S_OK;
}

// Brings back what a new or reset device lacks: the back buffer reference, the viewport, the
// render states and the contents of the resources. Both Initialize3DEnvironment and
// Resize3DEnvironment end with it. The application's hook runs last, so it finds the states set
// and the resources restored, and its result decides the outcome.
HRESULT CDXBase::RestoreAllDeviceObjects()
{
    // GetBackBuffer adds a reference that is kept in m_d3dBackBuffer until ReleaseBackBuffer. The
    // old one must be gone by now, since the pointer is overwritten.
    if (FAILED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_d3dBackBuffer)))
        m_d3dBackBuffer = nullptr;
    if (m_d3dBackBuffer) {
        (void)m_d3dBackBuffer->GetDesc(&m_BackBufferDesc);
        g_BackBufferFormat = m_BackBufferDesc.Format;
    }
    if (g_DXHooks.pfnSetViewportLayout) {
        g_DXHooks.pfnSetViewportLayout(0);
    } else {
        const D3DVIEWPORT8 viewport{0, 0, m_BackBufferDesc.Width, m_BackBufferDesc.Height, 0.0f, 1.0f};
        (void)g_pd3dDevice->SetViewport(&viewport);
    }
    // Base states for blended, unlit drawing. Colour is texture times diffuse, while alpha comes
    // from the texture alone, unlike SetDefaultRenderStates, which multiplies both. The mip bias
    // is a float passed through an integer parameter, so its bits are handed over unchanged; a
    // negative bias favours the larger, sharper mip levels.
    CD3DDevice* pDevice = g_pd3dDevice;
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    (void)pDevice->SetRenderState(D3DRS_DITHERENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_LIGHTING, 0);
    (void)pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    (void)pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    (void)pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, D3DFloatBits(-2.0f));
    if (g_DXHooks.pfnRestoreAllResources)
        g_DXHooks.pfnRestoreAllResources();
    return g_DXHooks.pfnAppRestoreDeviceObjects ? g_DXHooks.pfnAppRestoreDeviceObjects() : S_OK;
}

// Drops what ties the resources to the device, ahead of releasing it. The application's result is
// ignored here; Resize3DEnvironment spells out the same steps because it has to stop when that
// hook fails.
void CDXBase::InvalidateAllDeviceObjects()
{
    LogPrintf("CDXBase::InvalidateAllDeviceObjects()\n");
    if (g_DXHooks.pfnInvalidateAllResources)
        g_DXHooks.pfnInvalidateAllResources();
    ReleaseBackBuffer();
    if (g_DXHooks.pfnAppInvalidateDeviceObjects)
        (void)g_DXHooks.pfnAppInvalidateDeviceObjects();
}

// Puts texture stages 0 and 1 and the common render states back to a known start, and does nothing
// without a device. The alpha test passes values greater than 0, so fully transparent pixels write
// neither colour nor depth.
void SetDefaultRenderStates()
{
    CD3DDevice* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    (void)pDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    (void)pDevice->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    (void)pDevice->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    (void)pDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    (void)pDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    (void)pDevice->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    (void)pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    (void)pDevice->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    (void)pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ALPHAREF, 0);
    (void)pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    (void)pDevice->SetRenderState(D3DRS_TEXTUREFACTOR, 0x7FFFFFFF);
    (void)pDevice->SetRenderState(D3DRS_DITHERENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_SPECULARENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ZENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    (void)pDevice->SetRenderState(D3DRS_ZBIAS, 0);
    // The material takes effect once lighting is turned on; lighting is switched off below.
    D3DMATERIAL8 material{};
    material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    material.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    material.Power = 0.0f;
    (void)pDevice->SetMaterial(&material);
    (void)pDevice->SetRenderState(D3DRS_LIGHTING, 0);
}

// Resets the existing device to g_d3dpp, which the caller must have filled. After a failure the
// resources are left invalidated, so drawing must not resume; ToggleFullscreen and SetFullScreen
// keep g_bReady false for this.
HRESULT CDXBase::Resize3DEnvironment()
{
    LogPrintf("Resize3DEnvironment()\n");
    LogPrintf("CDXBase::InvalidateAllDeviceObjects()\n");
    if (g_DXHooks.pfnInvalidateAllResources)
        g_DXHooks.pfnInvalidateAllResources();
    // Direct3D 8 refuses a Reset while a back buffer reference or a default-pool resource is still
    // held, so these releases have to come before it.
    ReleaseBackBuffer();
    HRESULT hr = g_DXHooks.pfnAppInvalidateDeviceObjects ? g_DXHooks.pfnAppInvalidateDeviceObjects() : S_OK;
    if (FAILED(hr)) {
        LogPrintf("hr1 0x%08x\n", static_cast<unsigned>(hr));
        return hr;
    }
    hr = g_pd3dDevice->Reset(&g_d3dpp);
    if (FAILED(hr)) {
        LogPrintf("hr2 0x%08x\n", static_cast<unsigned>(hr));
        return hr;
    }
    // The screen size is taken from the back buffer that Reset really made, not from the size
    // asked for.
    CD3DSurface* pBackBuffer = nullptr;
    if (SUCCEEDED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer))) {
        (void)pBackBuffer->GetDesc(&m_BackBufferDesc);
        pBackBuffer->Release();
        g_dwScreenWidth = m_BackBufferDesc.Width;
        g_dwScreenHeight = m_BackBufferDesc.Height;
    }
    UpdateCursor();
    if (FAILED(RestoreAllDeviceObjects())) {
        LogPrintf("hr3 0x%08x\n", static_cast<unsigned>(E_FAIL));
        return E_FAIL;
    }
    g_dwAvailableTextureMem = g_pd3dDevice->GetAvailableTextureMem();
    LogDeviceStats(nullptr);
    return S_OK;
}

// Switches between window and full screen by resetting the device, and builds a new one through
// FallBackToWindowed when a reset cannot lead to a window. Where windowed display is impossible it
// returns S_OK and changes nothing.
HRESULT CDXBase::ToggleFullscreen()
{
    if (!g_bWindowedPossible)
        return S_OK;
    // The lock stays empty when there is no mutex. Otherwise it is held until the function
    // returns, fallback included, so a thread that takes the same mutex cannot use the device
    // halfway through the switch.
    std::unique_lock<std::mutex> lock;
    if (g_hDeviceMutex)
        lock = std::unique_lock<std::mutex>(*g_hDeviceMutex);
    if (!m_bWindowed && !CurrentDevice().bCanRenderWindowed)
        return FallBackToWindowed();
    // Set back to true after a complete switch; on the plain failure path it stays false.
    g_bReady = false;
    m_bWindowed = !m_bWindowed;
    CurrentDevice().bWindowed = m_bWindowed;
    ApplyWindowStyle();
    if (m_bWindowed)
        Window_GetClientRect(g_hWnd, &m_rcClientRect);
    FillPresentParameters();
    // A failed change to a window gets a second chance with a new device. A failed change to full
    // screen returns E_FAIL, with m_bWindowed already false.
    if (FAILED(Resize3DEnvironment())) {
        if (m_bWindowed)
            return FallBackToWindowed();
        return E_FAIL;
    }
    PutWindowBack();
    g_bReady = true;
    return S_OK;
}

// Switches to the listed mode that fits best. An exact match of size and depth wins; failing that,
// the size alone decides, so a request for 1024 x 768 at 32 bits accepts a 16-bit mode if that is
// what the device lists.
HRESULT SetFullScreen(uint32_t width, uint32_t height, uint32_t bpp)
{
    if (m_dwNumAdapters == 0)
        return S_OK;
    DXDeviceInfo& device = CurrentDevice();
    int found = -1;
    for (uint32_t m = 0; m < device.dwNumModes && found < 0; ++m)
        if (device.modes[m].Width == width && device.modes[m].Height == height &&
            DXFormatBits(device.modes[m].Format) == bpp)
            found = static_cast<int>(m);
    for (uint32_t m = 0; m < device.dwNumModes && found < 0; ++m) {
        // The last mode of that size, whatever its depth.
        const uint32_t index = device.dwNumModes - 1 - m;
        if (device.modes[index].Width == width && device.modes[index].Height == height)
            found = static_cast<int>(index);
    }
    LogPrintf("$$ SetFullScreen(%i, %i, %i)\n", static_cast<int>(width), static_cast<int>(height),
              static_cast<int>(bpp));
    // A size that is not listed also returns S_OK and changes nothing, so success does not prove
    // that the mode was switched.
    if (found < 0)
        return S_OK;
    if (!CDXBase::m_bWindowed && device.dwCurrentMode == static_cast<uint32_t>(found))
        return S_OK;
    // The index and m_pCurrentMode must change together, and before FillPresentParameters, which
    // finds the mode through the index.
    device.dwCurrentMode = static_cast<uint32_t>(found);
    m_pCurrentMode = &device.modes[found];
    g_dwScreenWidth = m_pCurrentMode->Width;
    g_dwScreenHeight = m_pCurrentMode->Height;
    g_bReady = false;
    CDXBase::m_bWindowed = false;
    device.bWindowed = false;
    CDXBase::ApplyWindowStyle();
    FillPresentParameters();
    if (FAILED(CDXBase::Resize3DEnvironment()))
        return E_FAIL;
    g_bReady = true;
    g_nBlackFrames = 3;
    return S_OK;
}

// Gets to a window by destroying the device and creating another, since the window may need a
// different adapter or device and a reset cannot change either.
HRESULT CDXBase::FallBackToWindowed()
{
    // Takes the first device in the table that can draw in a window. If there is none it returns
    // before anything is changed or torn down.
    if (!CurrentDevice().bCanRenderWindowed) {
        bool bFound = false;
        for (uint32_t a = 0; a < m_dwNumAdapters && !bFound; ++a) {
            for (uint32_t d = 0; d < m_Adapters[a].dwNumDevices && !bFound; ++d) {
                if (m_Adapters[a].devices[d].bCanRenderWindowed) {
                    m_dwCurrentAdapter = a;
                    m_Adapters[a].dwCurrentDevice = d;
                    bFound = true;
                }
            }
        }
        if (!bFound)
            return E_FAIL;
    }
    CurrentDevice().bWindowed = true;
    m_bWindowed = true;
    g_bReady = false;
    InvalidateAllDeviceObjects();
    if (g_DXHooks.pfnDeleteAllResources)
        g_DXHooks.pfnDeleteAllResources();
    // Release returns the references that remain. Anything above 0 means some object still holds
    // the old device, so no second one is created and the error is reported as fatal.
    if (g_pd3dDevice && g_pd3dDevice->Release() > 0) {
        g_pd3dDevice = nullptr;
        return DisplayErrorMsg(CDXERR_REFCOUNT, 1);
    }
    g_pd3dDevice = nullptr;
    const HRESULT hr = Initialize3DEnvironment();
    if (FAILED(hr))
        return DisplayErrorMsg(hr, 1);
    g_bReady = true;
    return S_OK;
}
