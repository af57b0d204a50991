// The Direct3D object: the adapter table (from SDL for the gl backend, from the
// test configuration for the recording one), the format checks and CreateDevice.
#include "platform/d3d8/D3DLocal.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d8/D3DWindowSetup.h"

// Answers what a Direct3D 8 program asks before it has a device, mostly from an adapter table
// filled when the object is created, and then creates the device. Direct3DCreate8 reads g_Backend,
// takes the table from SDL or from the recording configuration, and hands it to a CD3DObject. The
// query methods look the adapter up by index and turn down an index outside the table.
// D3D_SetBackend has to run before Direct3DCreate8, because the object keeps its own copy of the
// choice. On the recording backend, several methods first ask whether a test wants them to fail.
D3DRecordingConfig Rec_CopyConfig();

namespace
{
std::atomic<ED3DBackend> g_Backend{ED3DBackend::Gl};

// Sizes offered besides what SDL lists: full screen is a scaled desktop window, so
// every size up to the desktop's works.
constexpr uint32_t kStandardSizes[][2] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},
    {1280, 960},  {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},  {1600, 900},
    {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600},
};

// Cuts text that is too long at nSize - 1 characters and still ends it with a zero, so it fits the
// fixed arrays of the identifier. A null source gives an empty string.
void CopyText(char* szDest, size_t nSize, const char* szSource)
{
    std::snprintf(szDest, nSize, "%s", szSource ? szSource : "");
}
} // namespace

// The recording backend's default configuration takes its caps from here too, so a change shows up
// in both backends. The values are constants and nothing is asked of the GL driver, which means
// this can run before a window or context exists.
D3DCAPS8 GlBackendCaps(uint32_t nAdapter)
{
    // Zeroes the whole structure first, so a capability that is not set below is reported as
    // absent or 0.
    D3DCAPS8 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = nAdapter;
    caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.CursorCaps = D3DCURSORCAPS_COLOR;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                   D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_HWRASTERIZATION |
                   D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS |
                      D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_WFOG;
    caps.ZCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x1FFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.ShadeCaps = 0x00024208; // Gouraud colour, specular, alpha and fog
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps =
        D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    caps.LineCaps = 0x1F;
    // The recording backend's MaxTextureSize returns the same 4096; keep the two equal when
    // changing this.
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1e10f;
    caps.GuardBandLeft = -8192.0f;
    caps.GuardBandTop = -8192.0f;
    caps.GuardBandRight = 8192.0f;
    caps.GuardBandBottom = 8192.0f;
    caps.StencilCaps = 0xFF;
    caps.FVFCaps = 8; // texture coordinate sets
    // The mask takes two bits out of the full set: 0x03FFFFFF becomes 0x039FFFFF.
    caps.TextureOpCaps = 0x03FFFFFF & ~0x00600000u; // every operation but bump mapping
    caps.MaxTextureBlendStages = 2;
    caps.MaxSimultaneousTextures = 2;
    caps.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = kD3DMaxLights;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 256;
    return caps;
}

// Describes SDL display 0 as the one and only adapter. SDL's video subsystem must be running by
// now, which is why Direct3DCreate8 calls D3DWindow_InitVideo first.
std::vector<D3DRecordingAdapter> BuildGlAdapters()
{
    D3DRecordingAdapter adapter;
    char szDescription[256];
    const char* szDisplay = SDL_GetDisplayName(0);
    std::snprintf(szDescription, sizeof szDescription, "OpenGL on %s (%s)", szDisplay ? szDisplay : "display 0",
                  SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "unknown");
    adapter.strDescription = szDescription;
    SDL_DisplayMode desktop = {};
    // SDL returns 0 on success. If it fails or gives an empty size, 1024x768 at 60 Hz stands in,
    // so the mode list below is never empty.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
    {
        desktop.w = 1024;
        desktop.h = 768;
        desktop.refresh_rate = 60;
    }
    // SDL reports a refresh rate of 0 when it does not know it; 60 is used then. Every mode in the
    // list gets this one rate, whatever rate SDL gives for the mode itself.
    const uint32_t nRefresh = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 60;
    adapter.desktopMode = {static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h), nRefresh,
                           D3DFMT_X8R8G8B8};

    std::vector<std::pair<uint32_t, uint32_t>> aSizes;
    const int nModes = SDL_GetNumDisplayModes(0);
    // SDL returns a negative number on error. The signed count and index make the loop run zero
    // times then, and the standard sizes still fill the list.
    for (int i = 0; i < nModes; ++i)
    {
        SDL_DisplayMode mode = {};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            aSizes.emplace_back(static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h));
    }
    // Both sides have to fit the desktop. On a 1366x768 desktop 1360x768 is kept, but 1152x864 is
    // dropped for its height although its width fits.
    for (const auto& size : kStandardSizes)
        if (size[0] <= adapter.desktopMode.Width && size[1] <= adapter.desktopMode.Height)
            aSizes.emplace_back(size[0], size[1]);
    // Adds the desktop's own size even if neither SDL nor the table has it, so the current
    // resolution can always be chosen.
    aSizes.emplace_back(adapter.desktopMode.Width, adapter.desktopMode.Height);
    // Sorts by width, then height. The sort must come before std::unique, which removes only
    // neighbouring duplicates; the same size can come from SDL at several refresh rates, from the
    // table and from the desktop.
    std::sort(aSizes.begin(), aSizes.end());
    aSizes.erase(std::unique(aSizes.begin(), aSizes.end()), aSizes.end());
    // Lists all sizes in X8R8G8B8 first and then again in R5G6B5. With six sizes, modes 0 to 5 are
    // 32-bit and modes 6 to 11 are the same sizes in 16-bit.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& size : aSizes)
            adapter.aModes.push_back({size.first, size.second, nRefresh, format});

    adapter.caps = GlBackendCaps(0);
    adapter.aDisplayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    adapter.aTextureFormats = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                               D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    adapter.aDepthFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
    return {adapter};
}

// With bOwnsVideo set, the destructor shuts SDL video down, so pass true only after a successful
// D3DWindow_InitVideo. The object draws an id from the recording counter on either backend.
CD3DObject::CD3DObject(ED3DBackend backend, std::vector<D3DRecordingAdapter> aAdapters, bool bOwnsVideo)
    : m_Backend(backend), m_aAdapters(std::move(aAdapters)), m_bOwnsVideo(bOwnsVideo), m_nId(Rec_NewObjectId())
{
    // Works on the member because the parameter has been moved from. The ordinal is overwritten
    // with the position in the table, since a test may put the same caps into several adapters:
    // two built with GlBackendCaps(0) become 0 and 1.
    for (uint32_t i = 0; i < m_aAdapters.size(); ++i)
        m_aAdapters[i].caps.AdapterOrdinal = i;
}

CD3DObject::~CD3DObject()
{
    if (m_bOwnsVideo)
        D3DWindow_QuitVideo();
}

uint32_t CD3DObject::AddRef()
{
    return ++m_nRefCount;
}

// The new count is kept in a local because no member may be touched after delete this, and the log
// line is written before the object goes away.
uint32_t CD3DObject::Release()
{
    const uint32_t nCount = --m_nRefCount;
    if (m_Backend == ED3DBackend::Recording)
        Rec_Log("D3D.Release() = %u", nCount);
    if (nCount == 0)
        delete this;
    return nCount;
}

// The bounds check for the adapter index. It gives null for an index past the table, and callers
// must test for that before using the result. The pointer points into m_aAdapters and must not
// outlive the object.
const D3DRecordingAdapter* CD3DObject::Adapter(uint32_t nAdapter) const
{
    return nAdapter < m_aAdapters.size() ? &m_aAdapters[nAdapter] : nullptr;
}

bool CD3DObject::HasFormat(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const
{
    return std::find(aFormats.begin(), aFormats.end(), format) != aFormats.end();
}

uint32_t CD3DObject::GetAdapterCount()
{
    return static_cast<uint32_t>(m_aAdapters.size());
}

HRESULT CD3DObject::GetAdapterIdentifier(uint32_t nAdapter, uint32_t /*dwFlags*/, D3DADAPTER_IDENTIFIER8* pIdentifier)
{
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || !pIdentifier)
        return D3DERR_INVALIDCALL;
    // Clears the caller's structure so that fields not filled in below read as 0 instead of
    // leftover memory.
    std::memset(pIdentifier, 0, sizeof *pIdentifier);
    CopyText(pIdentifier->Driver, sizeof pIdentifier->Driver,
             m_Backend == ED3DBackend::Gl ? "opengl" : "recording");
    CopyText(pIdentifier->Description, sizeof pIdentifier->Description, pAdapter->strDescription.c_str());
    pIdentifier->DriverVersion = 0x0008000100000000ull;
    return D3D_OK;
}

uint32_t CD3DObject::GetAdapterModeCount(uint32_t nAdapter)
{
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    return pAdapter ? static_cast<uint32_t>(pAdapter->aModes.size()) : 0;
}

// Valid modes run from 0 to GetAdapterModeCount - 1. A bad index leaves *pMode untouched.
HRESULT CD3DObject::EnumAdapterModes(uint32_t nAdapter, uint32_t nMode, D3DDISPLAYMODE* pMode)
{
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || !pMode || nMode >= pAdapter->aModes.size())
        return D3DERR_INVALIDCALL;
    *pMode = pAdapter->aModes[nMode];
    return D3D_OK;
}

HRESULT CD3DObject::GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode)
{
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || !pMode)
        return D3DERR_INVALIDCALL;
    *pMode = pAdapter->desktopMode;
    // Asks SDL again, because the desktop may have changed size since the table was built. Only
    // width and height are refreshed; the refresh rate and format stay those of the table, and if
    // SDL fails its stored size stays too.
    if (m_Backend == ED3DBackend::Gl)
    {
        SDL_DisplayMode desktop = {};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
        {
            pMode->Width = static_cast<uint32_t>(desktop.w);
            pMode->Height = static_cast<uint32_t>(desktop.h);
        }
    }
    return D3D_OK;
}

HRESULT CD3DObject::CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t /*bWindowed*/)
{
    // Checks for an injected failure before any validation and writes no log line. The backend
    // test comes first in the condition, so the gl backend never uses up a failure.
    if (HRESULT hr = S_OK; m_Backend == ED3DBackend::Recording && Rec_TakeFailure("CheckDeviceType", hr))
        return hr;
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (!HasFormat(pAdapter->aDisplayFormats, displayFormat))
        return D3DERR_NOTAVAILABLE;
    // The back buffer must equal the display format, with two exceptions: D3DFMT_UNKNOWN passes
    // for any listed display format, and A8R8G8B8 passes on an X8R8G8B8 display. A8R8G8B8 on
    // R5G6B5 is not available.
    const bool bMatch = backBufferFormat == displayFormat || backBufferFormat == D3DFMT_UNKNOWN ||
                        (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    return bMatch ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CD3DObject::CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT /*adapterFormat*/,
                                      uint32_t dwUsage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (HRESULT hr = S_OK; m_Backend == ED3DBackend::Recording && Rec_TakeFailure("CheckDeviceFormat", hr))
        return hr;
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    // Usage decides before the resource type does. D3DFMT_D16 passes with D3DUSAGE_DEPTHSTENCIL,
    // but as a plain texture it is looked up in aTextureFormats, which does not hold it by
    // default.
    if (dwUsage & D3DUSAGE_DEPTHSTENCIL)
        return HasFormat(pAdapter->aDepthFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    // Render target formats are a fixed set and do not come from the adapter table, so a test
    // configuration cannot change them.
    if (dwUsage & D3DUSAGE_RENDERTARGET)
        return (checkFormat == D3DFMT_X8R8G8B8 || checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_R5G6B5)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE)
        return HasFormat(pAdapter->aTextureFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
}

HRESULT CD3DObject::CheckDeviceMultiSampleType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT /*surfaceFormat*/,
                                               int32_t /*bWindowed*/, D3DMULTISAMPLE_TYPE multiSampleType)
{
    if (!Adapter(nAdapter) || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    return multiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Every listed depth format is taken to work with every colour format, so the two are checked
// separately and not as a pair.
HRESULT CD3DObject::CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT /*adapterFormat*/,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (HRESULT hr = S_OK; m_Backend == ED3DBackend::Recording && Rec_TakeFailure("CheckDepthStencilMatch", hr))
        return hr;
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (!IsColorFormat(renderTargetFormat))
        return D3DERR_NOTAVAILABLE;
    return HasFormat(pAdapter->aDepthFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CD3DObject::GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS8* pCaps)
{
    const D3DRecordingAdapter* pAdapter = Adapter(nAdapter);
    if (!pAdapter || !pCaps || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    *pCaps = pAdapter->caps;
    return D3D_OK;
}

HRESULT CD3DObject::CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, HWND hFocusWindow, uint32_t dwBehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pParams, CD3DDevice** ppDevice)
{
    const bool bRecording = m_Backend == ED3DBackend::Recording;
    // Logs the call before checking the arguments, so rejected calls appear in the log as well. A
    // null pParams is logged as zeros.
    if (HRESULT hr = S_OK;
        bRecording &&
        Rec_LogCall("CreateDevice", hr, "CreateDevice(%u, %u, 0x%x, %u, %u, %u, %i)", nAdapter, devType,
                    dwBehaviorFlags, pParams ? pParams->BackBufferWidth : 0, pParams ? pParams->BackBufferHeight : 0,
                    pParams ? static_cast<uint32_t>(pParams->BackBufferFormat) : 0, pParams ? pParams->Windowed : 0))
        return hr;
    if (!ppDevice || !pParams || !Adapter(nAdapter) || devType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    *ppDevice = nullptr;
    // The window in the parameters wins over the focus window. The gl backend also needs a native
    // window behind it, while the recording one does without, so tests can create a device with no
    // window on screen.
    HWND hWnd = pParams->hDeviceWindow ? pParams->hDeviceWindow : hFocusWindow;
    if (!hWnd || (!bRecording && !hWnd->pNativeWindow))
        return D3DERR_INVALIDCALL;
    if (pParams->BackBufferCount > 1 || pParams->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;

    auto* pDevice = new CDevice(this, nAdapter, hWnd, dwBehaviorFlags);
    // Init gets a copy that it may change. The caller's structure is written only on success, so
    // after a failed Init it still holds what was asked for.
    D3DPRESENT_PARAMETERS params = *pParams;
    const HRESULT hr = pDevice->Init(params);
    if (FAILED(hr))
    {
        // Gives the half-made device up through its reference count; *ppDevice is already null at
        // this point.
        pDevice->Release();
        return hr;
    }
    *pParams = params;
    *ppDevice = pDevice;
    return D3D_OK;
}

// Affects only later Direct3DCreate8 calls. Objects that exist already keep the backend they were
// made with.
void D3D_SetBackend(ED3DBackend backend)
{
    g_Backend = backend;
}

CD3D* Direct3DCreate8(uint32_t nSdkVersion)
{
    if (nSdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (g_Backend == ED3DBackend::Recording)
    {
        if (HRESULT hr = S_OK; Rec_LogCall("Direct3DCreate8", hr, "Direct3DCreate8(%u)", nSdkVersion))
            return nullptr;
        // Takes a copy of the configuration, so a later D3DRec_SetConfig does not reach this
        // object. SDL video is not started here, hence false for bOwnsVideo.
        return new CD3DObject(ED3DBackend::Recording, Rec_CopyConfig().aAdapters, false);
    }
    if (!D3DWindow_InitVideo())
        return nullptr;
    return new CD3DObject(ED3DBackend::Gl, BuildGlAdapters(), true);
}
