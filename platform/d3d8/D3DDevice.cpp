// The device core shared by both backends: default states, state setters and
// getters, state blocks, resource creation, rectangle copies, scene and draw
// validation, reset with the default-pool rule, and emulated loss.
#include "platform/d3d8/D3DLocal.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace
{
// Answer of GetAvailableTextureMem when the driver gives no figure: 256 shifted left by 20 is
// 268,435,456 bytes. It is atomic because that getter also serves threads other than the main one,
// while the setter may run at the same time.
std::atomic<uint64_t> g_nTextureMemoryFallback{256ull << 20};
// When false, the main thread's driver query is replaced by 0, which leads GetAvailableTextureMem
// to the fallback. Tests get a fixed number that way, whatever the graphics card.
std::atomic<bool> g_bAskDriverForTextureMemory{true};

// Source of the render mask for a D3DSBT_ALL block. D3D8 state numbers have gaps, so the states
// are listed by name instead of setting the whole bitset. A state left out here is neither
// captured nor restored by such a block.
constexpr D3DRENDERSTATETYPE kAllRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FOGENABLE, D3DRS_SPECULARENABLE, D3DRS_ZVISIBLE,
    D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_EDGEANTIALIAS,
    D3DRS_ZBIAS, D3DRS_RANGEFOGENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6,
    D3DRS_WRAP7, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_AMBIENT, D3DRS_FOGVERTEXMODE, D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_COLORWRITEENABLE, D3DRS_TWEENFACTOR, D3DRS_BLENDOP,
};

// Render states of a D3DSBT_PIXELSTATE block. Shade mode, fog start, fog end and fog density stand
// both here and in the vertex list, so a block of either kind restores them. D3DRS_ZVISIBLE is in
// neither list and is covered by D3DSBT_ALL alone.
constexpr D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE, D3DRS_ZBIAS,
    D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC,
    D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1,
    D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_COLORWRITEENABLE,
    D3DRS_BLENDOP, D3DRS_EDGEANTIALIAS,
};

// Render states of a D3DSBT_VERTEXSTATE block. A state added to kAllRenderStates has to be added
// here or to the pixel list as well if the partial blocks are to carry it.
constexpr D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_TWEENFACTOR,
};

// Walked by CreateStateBlock for each texture stage. That code splits the list itself: the texture
// coordinate index and the transform flags count as vertex state, the rest as pixel state.
constexpr D3DTEXTURESTAGESTATETYPE kAllStageStates[] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11, D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_BORDERCOLOR, D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER,
    D3DTSS_MIPMAPLODBIAS, D3DTSS_MAXMIPLEVEL, D3DTSS_MAXANISOTROPY, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET,
    D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_ADDRESSW, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG,
};

void Identity(D3DMATRIX& matrix)
{
    // All-zero bytes are 0.0f in IEEE floats, so just the diagonal remains to be written.
    std::memset(&matrix, 0, sizeof matrix);
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
}

// out := a x b (row vectors: a acts first).
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    // The result is built in a separate matrix, so the output may be assigned over one of the
    // inputs without spoiling rows still to be read.
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float fSum = 0.0f;
            for (int k = 0; k < 4; ++k)
                fSum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = fSum;
        }
    return out;
}

// Turns a primitive count into the number of vertices, or of indices for an indexed draw. Two
// triangles need 6 as a list but 4 as a strip or fan, since each further triangle reuses two
// earlier vertices. An unknown type gives 0; the draw calls still refuse it, because DrawCommon
// checks the type range.
uint32_t VertexCount(D3DPRIMITIVETYPE type, uint32_t nPrimitives)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return nPrimitives;
    case D3DPT_LINELIST: return nPrimitives * 2;
    case D3DPT_LINESTRIP: return nPrimitives + 1;
    case D3DPT_TRIANGLELIST: return nPrimitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return nPrimitives + 2;
    default: return 0;
    }
}

// The light that LightEnable creates when an index is enabled before SetLight has described it:
// white, directional, shining along +z. The fields not named here stay zero.
D3DLIGHT8 DefaultLight()
{
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

// The colour formats accepted for the back buffer and for CreateRenderTarget. D3DFMT_UNKNOWN fails
// here, so CompleteParams must replace it before it asks.
bool IsBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5;
}

// The part of rect that lies inside bounds; empty (right <= left) when none.
RECT Intersect(const RECT& rect, const RECT& bounds)
{
    // With bounds {0,0,100,100}, the rectangle {80,10,120,50} gives {80,10,100,50}, while
    // {120,10,150,50} gives left 120 and right 100, which is empty. Callers have to test for that,
    // as the result is not normalised.
    return {std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
            std::min(rect.bottom, bounds.bottom)};
}

// Points a binding slot at pNew (or at nothing). The new binding is taken before
// the old one is dropped, so binding again what is bound never frees it.
template <class TResourceImpl>
void Rebind(TResourceImpl*& pSlot, std::type_identity_t<TResourceImpl>* pNew)
{
    // type_identity keeps pNew out of template deduction, so the slot alone fixes the type and a
    // plain nullptr can be passed to unbind. The slot must hold null or a live binding on entry,
    // because whatever it holds is released.
    if (pNew)
        pNew->AddBinding();
    if (pSlot)
        pSlot->ReleaseBinding();
    pSlot = pNew;
}

// Copies the states the mask names from one state to the other, with their
// bindings: block to device when a block is applied, device to block when captured.
void CopyMaskedStates(const SStateMask& mask, const SDeviceState& from, SDeviceState& to)
{
    // A bit that is clear leaves the target's value alone. This lets one routine serve full,
    // pixel, vertex and recorded blocks; the mask is what tells them apart.
    for (uint32_t i = 0; i < kD3DRenderStateCount; ++i)
        if (mask.render.test(i))
            to.adwRender[i] = from.adwRender[i];
    // Stage states share one flat bitset where the bit number is stage times
    // kD3DTextureStageStateCount plus state. Division and remainder undo that here, so the setters
    // and CreateStateBlock must number the bits in the same way.
    for (uint32_t i = 0; i < kD3DTextureStageCount * kD3DTextureStageStateCount; ++i)
        if (mask.stage.test(i))
            to.adwStage[i / kD3DTextureStageStateCount][i % kD3DTextureStageStateCount] =
                from.adwStage[i / kD3DTextureStageStateCount][i % kD3DTextureStageStateCount];
    for (uint32_t i = 0; i < kTransformCount; ++i)
        if (mask.transforms.test(i))
            to.aTransforms[i] = from.aTransforms[i];
    // Pointers go through Rebind and not plain assignment, because block and device each hold a
    // binding of their own. A bare copy would let one side release a binding it never took.
    for (uint32_t i = 0; i < kD3DTextureStageCount; ++i)
        if (mask.textures.test(i))
            Rebind(to.apTextures[i], from.apTextures[i]);
    // A light the source does not have is left as it is; one new to the target
    // starts disabled (values) or with the source's light (enables).
    for (uint32_t nIndex : mask.lightValues)
    {
        // Values are copied before enables. A light named in both sets thus gets its slot and
        // description here, and the loop below then finds the slot and sets the enabled flag.
        auto source = from.lights.find(nIndex);
        if (source != from.lights.end())
            to.lights[nIndex].light = source->second.light;
    }
    for (uint32_t nIndex : mask.lightEnables)
    {
        auto source = from.lights.find(nIndex);
        if (source == from.lights.end())
            continue;
        // When the target lacks the light, the source's whole slot is inserted, since an enabled
        // flag needs a light to belong to. When the slot exists, its description is kept and just
        // the flag changes.
        auto dest = to.lights.find(nIndex);
        if (dest == to.lights.end())
            dest = to.lights.emplace(nIndex, source->second).first;
        dest->second.bEnabled = source->second.bEnabled;
    }
    if (mask.bViewport)
        to.viewport = from.viewport;
    if (mask.bMaterial)
        to.material = from.material;
    if (mask.bFvf)
        to.dwFvf = from.dwFvf;
    if (mask.bStream)
    {
        // Buffer and stride move together under one mask bit, as SetStreamSource sets them
        // together. The index buffer and its base vertex are paired in the same way below.
        Rebind(to.pStream, from.pStream);
        to.dwStride = from.dwStride;
    }
    if (mask.bIndices)
    {
        Rebind(to.pIndices, from.pIndices);
        to.nBaseVertex = from.nBaseVertex;
    }
}

// How the call log shows the outcome of a creation: the new object's id, or the
// failure when nothing was made.
template <class TObject>
std::string CreationOutcome(const TObject* pObject, HRESULT hr)
{
    // The longest results are "#4294967295" with 11 characters and "0x" plus eight digits with 10,
    // so 16 bytes hold either one and its terminator.
    char szOutcome[16];
    if (pObject)
        std::snprintf(szOutcome, sizeof szOutcome, "#%u", pObject->Id());
    else
        std::snprintf(szOutcome, sizeof szOutcome, "0x%08x", static_cast<uint32_t>(hr));
    return szOutcome;
}
} // namespace

// Maps the sparse D3D transform numbers to the dense slots of aTransforms and of the mask's
// transform bits. D3DTS_TEXTURE2, for example, becomes kTransformTexture0 + 2. Anything else gives
// -1, which callers must test before indexing; world matrices beyond D3DTS_WORLD fall in that
// group.
int TransformIndex(D3DTRANSFORMSTATETYPE state)
{
    switch (state)
    {
    case D3DTS_WORLD: return kTransformWorld;
    case D3DTS_VIEW: return kTransformView;
    case D3DTS_PROJECTION: return kTransformProjection;
    default:
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
            return static_cast<int>(kTransformTexture0 + (state - D3DTS_TEXTURE0));
        return -1;
    }
}

void D3D_SetTextureMemoryFallback(uint64_t nBytes)
{
    g_nTextureMemoryFallback = nBytes;
}

void D3D_SetTextureMemoryQueryForTests(bool bAskDriver)
{
    g_bAskDriverForTextureMemory = bAskDriver;
}

void D3D_LoseDevice(CD3DDevice* pDevice)
{
    // The cast yields null for a null pointer or for another implementation of the interface, and
    // the call then does nothing.
    if (auto* p = dynamic_cast<CDevice*>(pDevice))
        p->EmulateLoss(true);
}

void D3D_RegainDevice(CD3DDevice* pDevice)
{
    if (auto* p = dynamic_cast<CDevice*>(pDevice))
        p->EmulateLoss(false);
}

// ---- Life cycle -------------------------------------------------------------------------------------------
CDevice::CDevice(CD3DObject* pD3D, uint32_t nAdapter, HWND hWnd, uint32_t dwBehaviorFlags)
    : m_pD3D(pD3D), m_nAdapter(nAdapter), m_hWnd(hWnd), m_dwBehaviorFlags(dwBehaviorFlags),
      m_bRecording(pD3D->Backend() == ED3DBackend::Recording), m_nId(Rec_NewObjectId()),
      m_MainThread(std::this_thread::get_id())
{
    // The device keeps its parent object alive for its whole life, as adapter data is read from it
    // in many calls. The matching Release is the last statement of the destructor.
    m_pD3D->AddRef();
}

// Second half of construction, kept apart so that it can report failure. The parameters are
// completed in place, so the caller sees the size, format and count really used. On failure the
// surfaces stay null, which the destructor allows for.
HRESULT CDevice::Init(D3DPRESENT_PARAMETERS& params)
{
    // The backend must exist before CompleteParams runs, because a windowed device with no size
    // given asks it for the client area.
    m_pBackend = m_bRecording ? CreateRecordingBackend(*this) : CreateGlBackend(*this);
    if (!CompleteParams(params))
        return D3DERR_INVALIDCALL;
    params.hDeviceWindow = m_hWnd;
    const HRESULT hr = m_pBackend->Init(m_hWnd, params);
    if (FAILED(hr))
        return hr;
    // Stored before SetDefaultStates, which reads the back buffer size for the viewport and the
    // depth flag for D3DRS_ZENABLE.
    m_Params = params;
    m_pBackBuffer = new CSurfaceImpl(this, ESurfaceKind::BackBuffer, params.BackBufferWidth,
                                     params.BackBufferHeight, params.BackBufferFormat, true);
    if (params.EnableAutoDepthStencil)
        m_pDepthStencil = new CSurfaceImpl(this, ESurfaceKind::DepthStencil, params.BackBufferWidth,
                                           params.BackBufferHeight, params.AutoDepthStencilFormat, false);
    SetDefaultStates();
    return D3D_OK;
}

// Fills in what the caller may leave open, then judges the result. Fields can already be changed
// when it returns false; Reset therefore works on a copy.
bool CDevice::CompleteParams(D3DPRESENT_PARAMETERS& params)
{
    const D3DRecordingAdapter* pAdapter = m_pD3D->Adapter(m_nAdapter);
    // A window whose client area has no size leaves a zero here, and the test below then refuses
    // it.
    if (params.Windowed && (params.BackBufferWidth == 0 || params.BackBufferHeight == 0))
        m_pBackend->GetClientSize(m_hWnd, params.BackBufferWidth, params.BackBufferHeight);
    // The desktop format is taken over in windowed mode alone. Full screen with D3DFMT_UNKNOWN
    // keeps that value and fails the format test.
    if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed)
        params.BackBufferFormat = pAdapter->desktopMode.Format;
    if (params.BackBufferCount == 0)
        params.BackBufferCount = 1;
    if (!IsBackBufferFormat(params.BackBufferFormat) || params.BackBufferWidth == 0 || params.BackBufferHeight == 0 ||
        params.BackBufferWidth > 16384 || params.BackBufferHeight > 16384)
        return false;
    // The depth format matters just when a depth surface is asked for; otherwise the field is
    // ignored, whatever it holds.
    return !params.EnableAutoDepthStencil || m_pD3D->HasFormat(pAdapter->aDepthFormats, params.AutoDepthStencilFormat);
}

CDevice::~CDevice()
{
    // Teardown order matters. Bindings of the device, the finished blocks and a block still being
    // recorded go first, then the implicit surfaces. Objects that die in these steps may queue
    // names through QueueDelete, so the flush follows them and comes before the backend is
    // destroyed.
    ReleaseStateBindings(m_State);
    for (auto& entry : m_StateBlocks)
        ReleaseStateBindings(entry.second->values);
    m_StateBlocks.clear();
    if (m_pRecordingBlock)
        ReleaseStateBindings(m_pRecordingBlock->values);
    m_pRecordingBlock.reset();
    if (m_pBackBuffer)
        m_pBackBuffer->DestroyImplicit();
    if (m_pDepthStencil)
        m_pDepthStencil->DestroyImplicit();
    // The backend is null when Init was not run, and then there is nothing that could take the
    // queued names.
    if (m_pBackend)
        FlushDeletes();
    m_pBackend.reset();
    m_pD3D->Release();
}

uint32_t CDevice::AddRef()
{
    return ++m_nRefCount;
}

uint32_t CDevice::Release()
{
    // The count is kept in a local because the object, and m_nRefCount with it, is gone after the
    // delete. The log line is written before the delete for the same reason, as m_bRecording is a
    // member.
    const uint32_t nCount = --m_nRefCount;
    if (m_bRecording)
        Rec_Log("Device.Release() = %u", nCount);
    if (nCount == 0)
        delete this;
    return nCount;
}

// Puts the device state back to the D3D8 defaults, from Init and again after a successful Reset.
// m_Params must already hold the new parameters. State blocks are not touched.
void CDevice::SetDefaultStates()
{
    // Bindings are dropped through Rebind, since clearing the pointers directly would leave the
    // resources counted as bound.
    ReleaseStateBindings(m_State);
    SDeviceState& s = m_State;
    // Zero is the right default for the states not named below, such as alpha test, blending, fog
    // and stencil enable, so just the others are written.
    std::memset(s.adwRender, 0, sizeof s.adwRender);
    uint32_t* r = s.adwRender;
    r[D3DRS_ZENABLE] = m_Params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = 1;
    r[D3DRS_LASTPIXEL] = 1;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    // The array holds 32-bit words, so by D3D convention a float state is stored as its bit
    // pattern and not as a converted integer: 1.0f is 0x3F800000, not 1.
    r[D3DRS_FOGSTART] = D3DFloatBits(0.0f);
    r[D3DRS_FOGEND] = D3DFloatBits(1.0f);
    r[D3DRS_FOGDENSITY] = D3DFloatBits(1.0f);
    r[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = 1;
    r[D3DRS_LIGHTING] = 1;
    r[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    r[D3DRS_COLORVERTEX] = 1;
    r[D3DRS_LOCALVIEWER] = 1;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_POINTSIZE] = D3DFloatBits(1.0f);
    r[D3DRS_POINTSCALE_A] = D3DFloatBits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    r[D3DRS_PATCHSEGMENTS] = D3DFloatBits(1.0f);
    r[D3DRS_POINTSIZE_MAX] = D3DFloatBits(64.0f);
    // The four low bits enable writing of red, green, blue and alpha.
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (uint32_t nStage = 0; nStage < kD3DTextureStageCount; ++nStage)
    {
        uint32_t* t = s.adwStage[nStage];
        std::memset(t, 0, sizeof s.adwStage[nStage]);
        // Stage 0 modulates the texture with the current colour, which there is the diffuse
        // colour; its alpha comes from the texture alone. Stages from 1 on are disabled, so the
        // cascade ends after the first one until the program enables more.
        t[D3DTSS_COLOROP] = nStage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = nStage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads its own coordinate set by default: stage 1 uses set 1.
        t[D3DTSS_TEXCOORDINDEX] = nStage;
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (D3DMATRIX& matrix : s.aTransforms)
        Identity(matrix);
    // The whole back buffer with the full depth range, so a Clear without rectangles covers
    // everything until SetViewport is called.
    s.viewport = {0, 0, m_Params.BackBufferWidth, m_Params.BackBufferHeight, 0.0f, 1.0f};
    std::memset(&s.material, 0, sizeof s.material);
    s.lights.clear();
    s.dwFvf = 0;
    s.dwStride = 0;
    s.nBaseVertex = 0;
}

// Must run before an SDeviceState is thrown away, because that state holds counted bindings. The
// destructor, SetDefaultStates and DeleteStateBlock rely on it. The slots are null afterwards, so
// a second call does no harm.
void CDevice::ReleaseStateBindings(SDeviceState& state)
{
    for (CTextureImpl*& pTexture : state.apTextures)
        Rebind(pTexture, nullptr);
    Rebind(state.pStream, nullptr);
    Rebind(state.pIndices, nullptr);
}

void CDevice::QueueDelete(uint32_t nTexture, uint32_t nBuffer)
{
    // Names are collected instead of deleted on the spot, and the lock lets threads other than the
    // rendering one hand them in. Zero means no name and is skipped, so a caller can pass a
    // texture or a buffer alone.
    std::scoped_lock lock(m_DeleteLock);
    if (nTexture)
        m_aDeadTextures.push_back(nTexture);
    if (nBuffer)
        m_aDeadBuffers.push_back(nBuffer);
}

// Passes the collected names to the backend. It is called at points where the device is about to
// use the backend anyway: start of a scene, Present, Reset and destruction.
void CDevice::FlushDeletes()
{
    std::vector<uint32_t> aTextures;
    std::vector<uint32_t> aBuffers;
    {
        // The lists are swapped out under the lock and handed over outside it, so a thread calling
        // QueueDelete does not wait for the backend. Names queued after the swap are left for the
        // next flush.
        std::scoped_lock lock(m_DeleteLock);
        aTextures.swap(m_aDeadTextures);
        aBuffers.swap(m_aDeadBuffers);
    }
    if (!aTextures.empty() || !aBuffers.empty())
        m_pBackend->DeleteObjects(aTextures, aBuffers);
}

// Plays the D3D8 loss cycle: OK to DEVICELOST, then DEVICENOTRESET, and back to OK through a
// successful Reset.
void CDevice::EmulateLoss(bool bLost)
{
    if (m_bRecording)
        Rec_Log(bLost ? "LoseDevice()" : "RegainDevice()");
    // Regaining has an effect just on a lost device. If the state is OK it stays OK, so an extra
    // regain does not force a reset.
    if (bLost)
        m_hrCooperative = D3DERR_DEVICELOST;
    else if (m_hrCooperative == D3DERR_DEVICELOST)
        m_hrCooperative = D3DERR_DEVICENOTRESET;
}

uint32_t CDevice::MaxTextureSize()
{
    // A backend that offers 16384 is still held to 4096, while one that offers 2048 gives 2048.
    // CreateTexture and, outside recording, the reported caps use this limit.
    return std::min(4096u, m_pBackend->MaxTextureSize());
}

void CDevice::ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch)
{
    m_pBackend->ReadBackBuffer(rect, pDest, nPitch);
}

void CDevice::WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch)
{
    m_pBackend->WriteBackBuffer(rect, pSource, nPitch);
}

// ---- Device, loss, presentation -----------------------------------------------------------------------------
HRESULT CDevice::TestCooperativeLevel()
{
    // The pattern used by many calls here: a recording device logs the call, and when Rec_LogCall
    // returns true the method ends at once with that result, before it checks arguments or changes
    // state.
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("TestCooperativeLevel", hr, "TestCooperativeLevel()"))
        return hr;
    return m_hrCooperative;
}

// The result is in bytes. A recording device reports its adapter's fixed figure; otherwise the
// driver's answer is used, or the fallback when that answer is 0.
uint32_t CDevice::GetAvailableTextureMem()
{
    uint64_t nBytes = 0;
    if (m_bRecording)
        nBytes = m_pD3D->Adapter(m_nAdapter)->dwAvailableTextureMem;
    else
    {
        // GL may only be asked on the main thread; other threads get the last answer.
        if (IsMainThread())
            m_nLastTextureMemory = g_bAskDriverForTextureMemory ? m_pBackend->QueryFreeTextureMemory() : 0;
        // Before the main thread has obtained a figure, another thread can find 0 here as well and
        // then gets the fallback.
        nBytes = m_nLastTextureMemory;
        if (nBytes == 0)
            nBytes = g_nTextureMemoryFallback;
    }
    // The interface returns 32 bits, so larger amounts are clamped. A plain cast would turn 5 GiB
    // into 1 GiB; the clamp reports 4,294,967,295.
    return static_cast<uint32_t>(std::min<uint64_t>(nBytes, 0xFFFFFFFFull));
}

HRESULT CDevice::GetDirect3D(CD3D** ppD3D)
{
    if (!ppD3D)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it.
    m_pD3D->AddRef();
    *ppD3D = m_pD3D;
    return D3D_OK;
}

HRESULT CDevice::GetDeviceCaps(D3DCAPS8* pCaps)
{
    if (!pCaps)
        return D3DERR_INVALIDCALL;
    *pCaps = m_pD3D->Adapter(m_nAdapter)->caps;
    if (!m_bRecording)
    {
        // A recording device reports the adapter's caps as they are. With a real backend the
        // texture limits are lowered to what CreateTexture will accept, so a program that trusts
        // the caps does not ask for too much.
        pCaps->MaxTextureWidth = std::min(pCaps->MaxTextureWidth, MaxTextureSize());
        pCaps->MaxTextureHeight = std::min(pCaps->MaxTextureHeight, MaxTextureSize());
    }
    return D3D_OK;
}

HRESULT CDevice::GetDisplayMode(D3DDISPLAYMODE* pMode)
{
    if (!pMode)
        return D3DERR_INVALIDCALL;
    // A windowed device shares the desktop's mode, so the adapter is asked. Full screen, the mode
    // is the one the device was set up with.
    if (m_Params.Windowed)
        return m_pD3D->GetAdapterDisplayMode(m_nAdapter, pMode);
    *pMode = {m_Params.BackBufferWidth, m_Params.BackBufferHeight, m_Params.FullScreen_RefreshRateInHz,
              m_Params.BackBufferFormat};
    return D3D_OK;
}

// Checks everything it can before it touches the backend, so a refused call leaves the device as
// it was. After the backend has been reset, the surfaces and states are rebuilt from the new
// parameters.
HRESULT CDevice::Reset(D3DPRESENT_PARAMETERS* pParams)
{
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("Reset", hr, "Reset(%u, %u, %u, %i)", pParams ? pParams->BackBufferWidth : 0,
                                    pParams ? pParams->BackBufferHeight : 0,
                                    pParams ? static_cast<uint32_t>(pParams->BackBufferFormat) : 0,
                                    pParams ? pParams->Windowed : 0))
    {
        // A failure ordered by the recording leaves the device in the same state as a real backend
        // failure further down: it needs another Reset.
        m_hrCooperative = D3DERR_DEVICENOTRESET;
        return hr;
    }
    if (!pParams || pParams->BackBufferCount > 1 || pParams->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    // A device still lost cannot be reset. It must first reach DEVICENOTRESET, which happens in
    // EmulateLoss(false). Resetting a device that is not lost is allowed, for instance to change
    // the size.
    if (m_hrCooperative == D3DERR_DEVICELOST)
        return D3DERR_DEVICELOST;
    // As the original device: every default-pool object and every reference to
    // the implicit surfaces must be gone before the back buffer is rebuilt.
    if (DefaultPoolCount() > 0 || m_pBackBuffer->ExternalCount() > 0 ||
        (m_pDepthStencil && m_pDepthStencil->ExternalCount() > 0))
        return D3DERR_INVALIDCALL;

    // Work goes on in a copy, so the caller's structure is written back just on success.
    D3DPRESENT_PARAMETERS params = *pParams;
    if (!params.hDeviceWindow)
        params.hDeviceWindow = m_hWnd;
    // A null window was replaced by the device's own just above, so this refuses a move to a
    // different window.
    if (!CompleteParams(params) || params.hDeviceWindow != m_hWnd)
        return D3DERR_INVALIDCALL;

    // A scene left open ends here without EndScene; the next BeginScene would otherwise be
    // refused. The queued names are flushed before the backend rebuilds itself.
    m_bInScene = false;
    FlushDeletes();
    const HRESULT hr = m_pBackend->Reset(params);
    if (FAILED(hr))
    {
        m_hrCooperative = D3DERR_DEVICENOTRESET;
        return hr;
    }
    m_Params = params;
    *pParams = params;
    // The back buffer object is resized and not replaced, so m_pBackBuffer keeps its address.
    m_pBackBuffer->ResizeImplicit(params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat);
    // Three cases change something: a depth surface no longer wanted is destroyed, one still
    // wanted takes the new size and format, and one newly wanted is created. Without a surface
    // before or after, nothing happens.
    if (m_pDepthStencil && !params.EnableAutoDepthStencil)
    {
        m_pDepthStencil->DestroyImplicit();
        m_pDepthStencil = nullptr;
    }
    else if (m_pDepthStencil)
        m_pDepthStencil->ResizeImplicit(params.BackBufferWidth, params.BackBufferHeight,
                                        params.AutoDepthStencilFormat);
    else if (params.EnableAutoDepthStencil)
        m_pDepthStencil = new CSurfaceImpl(this, ESurfaceKind::DepthStencil, params.BackBufferWidth,
                                           params.BackBufferHeight, params.AutoDepthStencilFormat, false);
    // Runs after m_Params is set, as it reads it. Bindings and states set before the Reset are
    // gone, so the program has to set them again.
    SetDefaultStates();
    m_hrCooperative = D3D_OK;
    return D3D_OK;
}

HRESULT CDevice::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                         const void* pDirtyRegion)
{
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("Present", hr, "Present()"))
        return hr;
    // Just whole-frame presentation to the device's own window is supported, so each optional
    // argument must be null.
    if (pSourceRect || pDestRect || hDestWindowOverride || pDirtyRegion)
        return D3DERR_INVALIDCALL;
    // DEVICENOTRESET is reported as DEVICELOST too. A program learns from TestCooperativeLevel
    // which of the two it is and whether Reset can be tried.
    if (m_hrCooperative != D3D_OK)
        return D3DERR_DEVICELOST;
    assert(IsMainThread());
    FlushDeletes();
    return m_pBackend->Present();
}

HRESULT CDevice::GetBackBuffer(uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type, CD3DSurface** ppBackBuffer)
{
    if (m_bRecording)
        Rec_Log("GetBackBuffer(%u)", nBackBuffer);
    if (!ppBackBuffer || nBackBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    // The reference handed out has to be released before Reset, which refuses to run while the
    // surface is held outside the device.
    m_pBackBuffer->AddRef();
    *ppBackBuffer = m_pBackBuffer;
    return D3D_OK;
}

HRESULT CDevice::GetRenderTarget(CD3DSurface** ppRenderTarget)
{
    // The back buffer is the one render target of this device. On a recording device the call
    // therefore appears in the log as GetBackBuffer(0).
    return GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, ppRenderTarget);
}

HRESULT CDevice::GetDepthStencilSurface(CD3DSurface** ppZStencilSurface)
{
    if (!ppZStencilSurface)
        return D3DERR_INVALIDCALL;
    *ppZStencilSurface = nullptr;
    // The output was cleared first, so a program that ignores D3DERR_NOTFOUND holds null and not
    // an old pointer.
    if (!m_pDepthStencil)
        return D3DERR_NOTFOUND;
    m_pDepthStencil->AddRef();
    *ppZStencilSurface = m_pDepthStencil;
    return D3D_OK;
}

// ---- Cursor -------------------------------------------------------------------------------------------------
HRESULT CDevice::SetCursorProperties(uint32_t dwHotSpotX, uint32_t dwHotSpotY, CD3DSurface* pCursorBitmap)
{
    auto* pSurface = dynamic_cast<CSurfaceImpl*>(pCursorBitmap);
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("SetCursorProperties", hr, "SetCursorProperties(%u, %u, #%u)",
                                                       dwHotSpotX, dwHotSpotY, pSurface ? pSurface->Id() : 0))
        return hr;
    // The bitmap must have pixels in memory, which rules out the back buffer and depth surfaces,
    // and four bytes per pixel, which the row copy below depends on. The hot spot must lie inside:
    // for a width of 32 the largest x is 31.
    if (!pSurface || pSurface->Format() != D3DFMT_A8R8G8B8 || pSurface->Kind() == ESurfaceKind::BackBuffer ||
        pSurface->Kind() == ESurfaceKind::DepthStencil || pSurface->Width() > 256 || pSurface->Height() > 256 ||
        dwHotSpotX >= pSurface->Width() || dwHotSpotY >= pSurface->Height())
        return D3DERR_INVALIDCALL;
    // Rows are copied one at a time because a surface's pitch may exceed its width in bytes. The
    // backend receives tightly packed pixels, so it needs no pitch.
    std::vector<uint32_t> aPixels(static_cast<size_t>(pSurface->Width()) * pSurface->Height());
    for (uint32_t y = 0; y < pSurface->Height(); ++y)
        std::memcpy(&aPixels[static_cast<size_t>(y) * pSurface->Width()],
                    pSurface->Pixels() + static_cast<size_t>(y) * pSurface->Pitch(), pSurface->Width() * 4u);
    m_pBackend->SetCursorImage(dwHotSpotX, dwHotSpotY, pSurface->Width(), pSurface->Height(), aPixels.data());
    return D3D_OK;
}

void CDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t dwFlags)
{
    if (m_bRecording)
        Rec_Log("SetCursorPosition(%i, %i, %u)", x, y, dwFlags);
}

int32_t CDevice::ShowCursor(int32_t bShow)
{
    if (m_bRecording)
        Rec_Log("ShowCursor(%i)", bShow ? 1 : 0);
    // The previous state is saved before it is overwritten, since the return value tells whether
    // the cursor was shown before this call.
    const bool bWasShown = m_bCursorShown;
    m_bCursorShown = bShow != 0;
    m_pBackend->ShowCursor(m_bCursorShown);
    return bWasShown ? 1 : 0;
}

// ---- Resources ----------------------------------------------------------------------------------------------
HRESULT CDevice::CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                               D3DFORMAT format, D3DPOOL pool, CD3DTexture** ppTexture)
{
    // The creation methods share this shape: a failure ordered by the recording skips checks and
    // creation, and the log line is written last because it shows the new object's id or the
    // error. The object pointer stays null on failure, which is how CreationOutcome tells the two
    // apart.
    HRESULT hr = D3D_OK;
    CTextureImpl* pTexture = nullptr;
    if (!m_bRecording || !Rec_TakeFailure("CreateTexture", hr))
    {
        const uint32_t nMax = MaxTextureSize();
        // Counts the levels down to 1x1 along the longer side. For 256x64 the side is halved 8
        // times, which gives 9 levels; asking for 10 is refused. A level count of 0 passes this
        // check.
        uint32_t nChain = 1;
        for (uint32_t nSide = std::max(nWidth, nHeight); nSide > 1; nSide /= 2)
            ++nChain;
        // ppTexture is tested here and not at the top, so that a null pointer still leads to a log
        // line with the error.
        if (!ppTexture || nWidth == 0 || nHeight == 0 || nWidth > nMax || nHeight > nMax || nLevels > nChain ||
            (dwUsage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || pool == D3DPOOL_SCRATCH)
            hr = D3DERR_INVALIDCALL;
        else if (!m_pD3D->HasFormat(m_pD3D->Adapter(m_nAdapter)->aTextureFormats, format))
            hr = D3DERR_INVALIDCALL;
        else
            *ppTexture = pTexture = new CTextureImpl(this, nWidth, nHeight, nLevels, dwUsage, format, pool);
    }
    if (m_bRecording)
        Rec_Log("CreateTexture(%u, %u, %u, 0x%x, %u, %u) = %s", nWidth, nHeight, nLevels, dwUsage, format, pool,
                CreationOutcome(pTexture, hr).c_str());
    return hr;
}

HRESULT CDevice::CreateVertexBuffer(uint32_t dwLength, uint32_t dwUsage, uint32_t dwFvf, D3DPOOL pool,
                                    CD3DVertexBuffer** ppVertexBuffer)
{
    HRESULT hr = D3D_OK;
    CVertexBufferImpl* pBuffer = nullptr;
    if (!m_bRecording || !Rec_TakeFailure("CreateVertexBuffer", hr))
    {
        // An FVF of 0 means a buffer without a declared layout and skips the size check. Otherwise
        // the code must describe a valid vertex and the buffer must hold at least one: for a
        // 32-byte vertex, a length of 31 is refused.
        if (!ppVertexBuffer || dwLength == 0 || pool == D3DPOOL_SCRATCH ||
            (dwFvf != 0 && (D3DFvfVertexSize(dwFvf) == 0 || dwLength < D3DFvfVertexSize(dwFvf))))
            hr = D3DERR_INVALIDCALL;
        else
            *ppVertexBuffer = pBuffer = new CVertexBufferImpl(this, dwLength, dwUsage, dwFvf, pool);
    }
    if (m_bRecording)
        Rec_Log("CreateVertexBuffer(%u, 0x%x, 0x%x, %u) = %s", dwLength, dwUsage, dwFvf, pool,
                CreationOutcome(pBuffer, hr).c_str());
    return hr;
}

HRESULT CDevice::CreateIndexBuffer(uint32_t dwLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                                   CD3DIndexBuffer** ppIndexBuffer)
{
    HRESULT hr = D3D_OK;
    CIndexBufferImpl* pBuffer = nullptr;
    if (!m_bRecording || !Rec_TakeFailure("CreateIndexBuffer", hr))
    {
        // The format decides the index width, so just the 16-bit and 32-bit index formats are
        // accepted. DrawIndexedPrimitive later takes the width from the buffer.
        if (!ppIndexBuffer || dwLength == 0 || pool == D3DPOOL_SCRATCH ||
            (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            hr = D3DERR_INVALIDCALL;
        else
            *ppIndexBuffer = pBuffer = new CIndexBufferImpl(this, dwLength, dwUsage, format, pool);
    }
    if (m_bRecording)
        Rec_Log("CreateIndexBuffer(%u, 0x%x, %u, %u) = %s", dwLength, dwUsage, format, pool,
                CreationOutcome(pBuffer, hr).c_str());
    return hr;
}

HRESULT CDevice::CreateRenderTarget(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, int32_t bLockable, CD3DSurface** ppSurface)
{
    HRESULT hr = D3D_OK;
    CSurfaceImpl* pSurface = nullptr;
    if (!m_bRecording || !Rec_TakeFailure("CreateRenderTarget", hr))
    {
        // The size limit is that of the back buffer, not MaxTextureSize. Multisampling is refused
        // here as it is in Reset.
        if (!ppSurface || nWidth == 0 || nHeight == 0 || nWidth > 16384 || nHeight > 16384 ||
            !IsBackBufferFormat(format) || multiSample != D3DMULTISAMPLE_NONE)
            hr = D3DERR_INVALIDCALL;
        else
            *ppSurface = pSurface =
                new CSurfaceImpl(this, ESurfaceKind::RenderTarget, nWidth, nHeight, format, bLockable != 0);
    }
    if (m_bRecording)
        Rec_Log("CreateRenderTarget(%u, %u, %u, %i) = %s", nWidth, nHeight, format, bLockable,
                CreationOutcome(pSurface, hr).c_str());
    return hr;
}

HRESULT CDevice::CreateImageSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, CD3DSurface** ppSurface)
{
    HRESULT hr = D3D_OK;
    CSurfaceImpl* pSurface = nullptr;
    if (!m_bRecording || !Rec_TakeFailure("CreateImageSurface", hr))
    {
        // Wider than CreateRenderTarget in its formats, since IsColorFormat decides here. The last
        // constructor argument is the one CreateRenderTarget fills from bLockable, so image
        // surfaces are made lockable.
        if (!ppSurface || nWidth == 0 || nHeight == 0 || nWidth > 16384 || nHeight > 16384 || !IsColorFormat(format))
            hr = D3DERR_INVALIDCALL;
        else
            *ppSurface = pSurface = new CSurfaceImpl(this, ESurfaceKind::Image, nWidth, nHeight, format, true);
    }
    if (m_bRecording)
        Rec_Log("CreateImageSurface(%u, %u, %u) = %s", nWidth, nHeight, format, CreationOutcome(pSurface, hr).c_str());
    return hr;
}

// Copies one rectangle that CopyRects has already checked: not empty, inside both surfaces, and of
// the same format. Just the back buffer is reached through the backend; other kinds are read and
// written in memory through Pixels().
HRESULT CDevice::CopyOneRect(CSurfaceImpl* pSource, const RECT& sourceRect, CSurfaceImpl* pDest, POINT destPoint)
{
    const uint32_t nBytes = FormatBytes(pSource->Format());
    const int32_t nWidth = sourceRect.right - sourceRect.left;
    const int32_t nHeight = sourceRect.bottom - sourceRect.top;
    const RECT destRect = {destPoint.x, destPoint.y, destPoint.x + nWidth, destPoint.y + nHeight};
    const bool bSourceGpu = pSource->Kind() == ESurfaceKind::BackBuffer;
    const bool bDestGpu = pDest->Kind() == ESurfaceKind::BackBuffer;
    // Address of a pixel: with a pitch of 1024 and 4 bytes per pixel, (3, 2) lies 2 * 1024 + 3 * 4
    // = 2060 bytes in.
    auto at = [nBytes](CSurfaceImpl* pSurface, int32_t x, int32_t y) {
        return pSurface->Pixels() + static_cast<size_t>(y) * pSurface->Pitch() + static_cast<size_t>(x) * nBytes;
    };
    if (bSourceGpu && bDestGpu)
    {
        // The whole source is read before a pixel is written, so the two rectangles may overlap.
        // The temporary buffer is packed, hence a pitch of width times bytes per pixel.
        std::vector<uint8_t> aTemp(static_cast<size_t>(nWidth) * nHeight * nBytes);
        m_pBackend->ReadBackBuffer(sourceRect, aTemp.data(), nWidth * static_cast<int32_t>(nBytes));
        m_pBackend->WriteBackBuffer(destRect, aTemp.data(), nWidth * static_cast<int32_t>(nBytes));
    }
    else if (bSourceGpu)
    {
        m_pBackend->ReadBackBuffer(sourceRect, at(pDest, destRect.left, destRect.top),
                                   static_cast<int32_t>(pDest->Pitch()));
        // Needed after pixels were written directly into the surface's memory, because the surface
        // has no other notice of the change. The back buffer paths write through the backend and
        // skip it.
        pDest->MarkChanged();
    }
    else if (bDestGpu)
        m_pBackend->WriteBackBuffer(destRect, at(pSource, sourceRect.left, sourceRect.top),
                                    static_cast<int32_t>(pSource->Pitch()));
    else
    {
        for (int32_t y = 0; y < nHeight; ++y)
            std::memmove(at(pDest, destRect.left, destRect.top + y), at(pSource, sourceRect.left, sourceRect.top + y),
                         static_cast<size_t>(nWidth) * nBytes);
        pDest->MarkChanged();
    }
    return D3D_OK;
}

HRESULT CDevice::CopyRects(CD3DSurface* pSource, const RECT* pSourceRects, uint32_t nRects,
                           CD3DSurface* pDestination, const POINT* pDestPoints)
{
    auto* pFrom = dynamic_cast<CSurfaceImpl*>(pSource);
    auto* pTo = dynamic_cast<CSurfaceImpl*>(pDestination);
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("CopyRects", hr, "CopyRects(#%u, %u, #%u)",
                                                       pFrom ? pFrom->Id() : 0, nRects, pTo ? pTo->Id() : 0))
        return hr;
    // No format conversion takes place, so both formats must match. A pixel size of 0 marks a
    // format without a fixed number of bytes per pixel, for which the address arithmetic in
    // CopyOneRect would not work.
    if (!pFrom || !pTo || pFrom->Format() != pTo->Format() || pFrom->Kind() == ESurfaceKind::DepthStencil ||
        pTo->Kind() == ESurfaceKind::DepthStencil || FormatBytes(pFrom->Format()) == 0)
        return D3DERR_INVALIDCALL;
    const RECT whole = {0, 0, static_cast<int32_t>(pFrom->Width()), static_cast<int32_t>(pFrom->Height())};
    // Without source rectangles the count passed in is ignored and the whole source is copied
    // once.
    const uint32_t nCount = pSourceRects ? nRects : 1;
    // Check every rectangle first, so that a bad one leaves the destination untouched.
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const RECT rect = pSourceRects ? pSourceRects[i] : whole;
        // Without destination points a rectangle lands at the same coordinates it came from.
        const POINT point = pDestPoints ? pDestPoints[i] : POINT{rect.left, rect.top};
        // The rectangle lies inside the source exactly when clipping does not change it. Nothing
        // is clipped silently: on a 64x64 source, {32,32,65,64} fails because its right edge would
        // become 64.
        const RECT inside = Intersect(rect, whole);
        if (rect.left >= rect.right || rect.top >= rect.bottom || inside.left != rect.left ||
            inside.top != rect.top || inside.right != rect.right || inside.bottom != rect.bottom)
            return D3DERR_INVALIDCALL;
        if (point.x < 0 || point.y < 0 || point.x + (rect.right - rect.left) > static_cast<int32_t>(pTo->Width()) ||
            point.y + (rect.bottom - rect.top) > static_cast<int32_t>(pTo->Height()))
            return D3DERR_INVALIDCALL;
    }
    // The second pass derives rectangle and point by the same rules as the first, so what is
    // copied is what was checked.
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const RECT rect = pSourceRects ? pSourceRects[i] : whole;
        const POINT point = pDestPoints ? pDestPoints[i] : POINT{rect.left, rect.top};
        const HRESULT hr = CopyOneRect(pFrom, rect, pTo, point);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

// ---- Scene --------------------------------------------------------------------------------------------------
HRESULT CDevice::BeginScene()
{
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("BeginScene", hr, "BeginScene()"))
        return hr;
    // Scenes do not nest. The flag set here is what DrawCommon asks for before it draws.
    if (m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = true;
    FlushDeletes();
    return D3D_OK;
}

HRESULT CDevice::EndScene()
{
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("EndScene", hr, "EndScene()"))
        return hr;
    if (!m_bInScene)
        return D3DERR_INVALIDCALL;
    m_bInScene = false;
    return D3D_OK;
}

// Clears the given rectangles, each clipped to the viewport, or the whole viewport when there are
// none. Arguments are checked before the loss test, so a wrong call fails on a lost device too.
HRESULT CDevice::Clear(uint32_t nRects, const D3DRECT* pRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                       uint32_t dwStencil)
{
    if (HRESULT hr = S_OK; m_bRecording && Rec_LogCall("Clear", hr, "Clear(%u, %u, 0x%08x, %g, %u)", nRects, dwFlags,
                                                       color, static_cast<double>(fZ), dwStencil))
        return hr;
    if ((dwFlags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (nRects && !pRects))
        return D3DERR_INVALIDCALL;
    // Depth and stencil can be cleared just when the device has a depth surface, and stencil needs
    // D3DFMT_D24S8, the one format accepted here as having stencil bits.
    if ((dwFlags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_pDepthStencil)
        return D3DERR_INVALIDCALL;
    if ((dwFlags & D3DCLEAR_STENCIL) && m_Params.AutoDepthStencilFormat != D3DFMT_D24S8)
        return D3DERR_INVALIDCALL;
    // On a device that is lost or not yet reset, clearing succeeds without effect, as drawing
    // does. The program notices the loss at Present.
    if (m_hrCooperative != D3D_OK)
        return D3D_OK;
    const D3DVIEWPORT8& vp = m_State.viewport;
    const RECT viewport = {static_cast<int32_t>(vp.X), static_cast<int32_t>(vp.Y),
                           static_cast<int32_t>(vp.X + vp.Width), static_cast<int32_t>(vp.Y + vp.Height)};
    std::vector<RECT> aRects;
    if (nRects == 0)
        aRects.push_back(viewport);
    for (uint32_t i = 0; i < nRects; ++i)
    {
        // With a viewport at (10, 20) of size 100x50, its rectangle is {10,20,110,70}, and a
        // request for {0,0,50,50} clears {10,20,50,50}. Rectangles wholly outside come out empty
        // and are dropped.
        const RECT rect = Intersect({pRects[i].x1, pRects[i].y1, pRects[i].x2, pRects[i].y2}, viewport);
        if (rect.left < rect.right && rect.top < rect.bottom)
            aRects.push_back(rect);
    }
    // If clipping left nothing, the backend is not called, so an empty list cannot be taken to
    // mean a clear of everything.
    if (!aRects.empty())
        m_pBackend->Clear(aRects, dwFlags, color, fZ, dwStencil);
    return D3D_OK;
}

// ---- Fixed-function state -----------------------------------------------------------------------------------
HRESULT CDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix)
{
    if (m_bRecording)
        Rec_Log("SetTransform(%u)", state);
    const int nIndex = TransformIndex(state);
    if (!pMatrix || nIndex < 0)
        return D3DERR_INVALIDCALL;
    // The setters write to Target() and, when TargetMask() gives a mask, mark the state in it. The
    // mark is what makes ApplyStateBlock copy the value later; a setter that forgot it would
    // record a value without effect.
    Target().aTransforms[nIndex] = *pMatrix;
    if (SStateMask* pMask = TargetMask())
        pMask->transforms.set(static_cast<size_t>(nIndex));
    return D3D_OK;
}

// The getters read m_State, so they report the device's own values, not those being recorded into
// a block.
HRESULT CDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix)
{
    const int nIndex = TransformIndex(state);
    if (!pMatrix || nIndex < 0)
        return D3DERR_INVALIDCALL;
    *pMatrix = m_State.aTransforms[nIndex];
    return D3D_OK;
}

HRESULT CDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix)
{
    const int nIndex = TransformIndex(state);
    if (!pMatrix || nIndex < 0)
        return D3DERR_INVALIDCALL;
    // The new matrix stands on the left, so with row vectors it acts before the one already set.
    // The current matrix is read from m_State, and the product goes through SetTransform, which
    // also logs it and marks the mask.
    const D3DMATRIX product = Multiply(*pMatrix, m_State.aTransforms[nIndex]);
    return SetTransform(state, &product);
}

HRESULT CDevice::SetViewport(const D3DVIEWPORT8* pViewport)
{
    // The log line comes before the failure test, so a call that is made to fail still shows. A
    // null viewport leaves no line.
    if (m_bRecording)
    {
        if (pViewport)
            Rec_Log("SetViewport(%u, %u, %u, %u)", pViewport->X, pViewport->Y, pViewport->Width, pViewport->Height);
        if (HRESULT hr = S_OK; Rec_TakeFailure("SetViewport", hr))
            return hr;
    }
    // Position and size are added in 64 bits, since a huge X plus Width could wrap in 32 bits and
    // pass. The depth test is written as a negated condition so that a NaN, which fails every
    // comparison, is refused too.
    if (!pViewport || pViewport->Width == 0 || pViewport->Height == 0 ||
        static_cast<uint64_t>(pViewport->X) + pViewport->Width > m_Params.BackBufferWidth ||
        static_cast<uint64_t>(pViewport->Y) + pViewport->Height > m_Params.BackBufferHeight ||
        !(pViewport->MinZ >= 0.0f && pViewport->MaxZ <= 1.0f && pViewport->MinZ <= pViewport->MaxZ))
        return D3DERR_INVALIDCALL;
    Target().viewport = *pViewport;
    if (SStateMask* pMask = TargetMask())
        pMask->bViewport = true;
    return D3D_OK;
}

HRESULT CDevice::GetViewport(D3DVIEWPORT8* pViewport)
{
    if (!pViewport)
        return D3DERR_INVALIDCALL;
    *pViewport = m_State.viewport;
    return D3D_OK;
}

HRESULT CDevice::SetMaterial(const D3DMATERIAL8* pMaterial)
{
    if (m_bRecording)
        Rec_Log("SetMaterial()");
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    Target().material = *pMaterial;
    if (SStateMask* pMask = TargetMask())
        pMask->bMaterial = true;
    return D3D_OK;
}

HRESULT CDevice::GetMaterial(D3DMATERIAL8* pMaterial)
{
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    *pMaterial = m_State.material;
    return D3D_OK;
}

HRESULT CDevice::SetLight(uint32_t nIndex, const D3DLIGHT8* pLight)
{
    if (m_bRecording)
        Rec_Log("SetLight(%u)", nIndex);
    if (!pLight || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    SDeviceState& state = Target();
    auto it = state.lights.find(nIndex);
    // A light new to this index starts disabled. An existing one keeps its enabled flag, so a lit
    // light can be changed without switching it on again.
    if (it == state.lights.end())
        state.lights[nIndex] = {*pLight, false};
    else
        it->second.light = *pLight;
    if (SStateMask* pMask = TargetMask())
        pMask->lightValues.insert(nIndex);
    return D3D_OK;
}

HRESULT CDevice::GetLight(uint32_t nIndex, D3DLIGHT8* pLight)
{
    auto it = m_State.lights.find(nIndex);
    // An index that neither SetLight nor LightEnable has touched has no slot, and asking for it is
    // an error rather than a default light.
    if (!pLight || it == m_State.lights.end())
        return D3DERR_INVALIDCALL;
    *pLight = it->second.light;
    return D3D_OK;
}

HRESULT CDevice::LightEnable(uint32_t nIndex, int32_t bEnable)
{
    if (m_bRecording)
        Rec_Log("LightEnable(%u, %i)", nIndex, bEnable ? 1 : 0);
    SDeviceState& state = Target();
    auto it = state.lights.find(nIndex);
    // Creates the slot even when the light is being switched off, so GetLightEnable and GetLight
    // succeed for this index afterwards.
    if (it == state.lights.end())
        it = state.lights.emplace(nIndex, SLightSlot{DefaultLight(), false}).first;
    it->second.bEnabled = bEnable != 0;
    if (SStateMask* pMask = TargetMask())
        pMask->lightEnables.insert(nIndex);
    return D3D_OK;
}

HRESULT CDevice::GetLightEnable(uint32_t nIndex, int32_t* pbEnable)
{
    auto it = m_State.lights.find(nIndex);
    if (!pbEnable || it == m_State.lights.end())
        return D3DERR_INVALIDCALL;
    *pbEnable = it->second.bEnabled ? 1 : 0;
    return D3D_OK;
}

HRESULT CDevice::SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue)
{
    if (m_bRecording)
        Rec_Log("SetRenderState(%u, %u)", state, dwValue);
    // Just the array bound is checked. Unused numbers below it and odd values are stored as given,
    // and GetRenderState returns them unchanged.
    if (state >= kD3DRenderStateCount)
        return D3DERR_INVALIDCALL;
    Target().adwRender[state] = dwValue;
    if (SStateMask* pMask = TargetMask())
        pMask->render.set(state);
    return D3D_OK;
}

HRESULT CDevice::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pdwValue)
{
    if (!pdwValue || state >= kD3DRenderStateCount)
        return D3DERR_INVALIDCALL;
    *pdwValue = m_State.adwRender[state];
    return D3D_OK;
}

HRESULT CDevice::SetTexture(uint32_t nStage, CD3DTexture* pTexture)
{
    auto* pImpl = dynamic_cast<CTextureImpl*>(pTexture);
    if (m_bRecording)
        Rec_Log("SetTexture(%u, #%u)", nStage, pImpl ? pImpl->Id() : 0);
    // A null texture is valid and unbinds the stage. A pointer that is not null but fails the cast
    // comes from another implementation and is refused; the log shows #0 for both.
    if (nStage >= kD3DTextureStageCount || (pTexture && !pImpl))
        return D3DERR_INVALIDCALL;
    Rebind(Target().apTextures[nStage], pImpl);
    if (SStateMask* pMask = TargetMask())
        pMask->textures.set(nStage);
    return D3D_OK;
}

HRESULT CDevice::GetTexture(uint32_t nStage, CD3DTexture** ppTexture)
{
    if (!ppTexture || nStage >= kD3DTextureStageCount)
        return D3DERR_INVALIDCALL;
    *ppTexture = m_State.apTextures[nStage];
    // An empty stage returns D3D_OK with null. Otherwise the caller gets a counted reference to
    // release.
    if (*ppTexture)
        (*ppTexture)->AddRef();
    return D3D_OK;
}

HRESULT CDevice::SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t dwValue)
{
    if (m_bRecording)
        Rec_Log("SetTextureStageState(%u, %u, %u)", nStage, type, dwValue);
    if (nStage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    Target().adwStage[nStage][type] = dwValue;
    // Same bit number as CopyMaskedStates takes apart: stage times the number of states per stage,
    // plus the state.
    if (SStateMask* pMask = TargetMask())
        pMask->stage.set(nStage * kD3DTextureStageStateCount + type);
    return D3D_OK;
}

HRESULT CDevice::GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t* pdwValue)
{
    if (!pdwValue || nStage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    *pdwValue = m_State.adwStage[nStage][type];
    return D3D_OK;
}

HRESULT CDevice::ValidateDevice(uint32_t* pnPasses)
{
    if (!pnPasses)
        return D3DERR_INVALIDCALL;
    // Looks at the first two stages and refuses bump environment mapping there. Other settings are
    // reported as drawable in one pass.
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
    {
        const uint32_t dwColorOp = m_State.adwStage[nStage][D3DTSS_COLOROP];
        if (dwColorOp == D3DTOP_BUMPENVMAP || dwColorOp == D3DTOP_BUMPENVMAPLUMINANCE)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
    }
    *pnPasses = 1;
    return D3D_OK;
}

// ---- State blocks -------------------------------------------------------------------------------------------
HRESULT CDevice::BeginStateBlock()
{
    if (m_bRecording)
        Rec_Log("BeginStateBlock()");
    // One block can be recorded at a time, as there is a single m_pRecordingBlock.
    if (m_pRecordingBlock)
        return D3DERR_INVALIDCALL;
    m_pRecordingBlock = std::make_unique<SStateBlock>();
    // The block starts with the device's values but an empty mask. The values copied here
    // therefore have no effect on apply unless a setter overwrites and marks them.
    SDeviceState& values = m_pRecordingBlock->values;
    std::memcpy(values.adwRender, m_State.adwRender, sizeof values.adwRender);
    std::memcpy(values.adwStage, m_State.adwStage, sizeof values.adwStage);
    std::memcpy(values.aTransforms, m_State.aTransforms, sizeof values.aTransforms);
    values.viewport = m_State.viewport;
    values.material = m_State.material;
    // Bindings are not copied along: the block would then hold pointers without a binding of its
    // own, and releasing the block would drop the device's. They must be null because Rebind
    // releases what it finds in a slot.
    for (CTextureImpl*& pTexture : values.apTextures)
        pTexture = nullptr;
    values.pStream = nullptr;
    values.pIndices = nullptr;
    values.dwStride = 0;
    values.nBaseVertex = 0;
    values.dwFvf = m_State.dwFvf;
    return D3D_OK;
}

HRESULT CDevice::EndStateBlock(uint32_t* pdwToken)
{
    if (m_bRecording)
        Rec_Log("EndStateBlock()");
    if (!pdwToken || !m_pRecordingBlock)
        return D3DERR_INVALIDCALL;
    *pdwToken = m_dwNextStateBlock++;
    // Moving the pointer leaves m_pRecordingBlock null, which ends the recording and allows
    // drawing and applying again. The block's bindings move with it and need no new counting.
    m_StateBlocks[*pdwToken] = std::move(m_pRecordingBlock);
    return D3D_OK;
}

HRESULT CDevice::ApplyStateBlock(uint32_t dwToken)
{
    if (m_bRecording)
        Rec_Log("ApplyStateBlock(%u)", dwToken);
    auto it = m_StateBlocks.find(dwToken);
    // Applying or capturing while a block is being recorded is refused, so neither can mix with
    // the open recording.
    if (it == m_StateBlocks.end() || m_pRecordingBlock)
        return D3DERR_INVALIDCALL;
    CopyMaskedStates(it->second->mask, it->second->values, m_State);
    return D3D_OK;
}

HRESULT CDevice::CaptureStateBlock(uint32_t dwToken)
{
    if (m_bRecording)
        Rec_Log("CaptureStateBlock(%u)", dwToken);
    auto it = m_StateBlocks.find(dwToken);
    if (it == m_StateBlocks.end() || m_pRecordingBlock)
        return D3DERR_INVALIDCALL;
    // Same copy as applying, in the other direction. The mask does not change: the block takes
    // fresh values for the states it already covers and gains no new ones.
    CopyMaskedStates(it->second->mask, m_State, it->second->values);
    return D3D_OK;
}

HRESULT CDevice::DeleteStateBlock(uint32_t dwToken)
{
    if (m_bRecording)
        Rec_Log("DeleteStateBlock(%u)", dwToken);
    auto it = m_StateBlocks.find(dwToken);
    if (it == m_StateBlocks.end())
        return D3DERR_INVALIDCALL;
    // Must come before the erase, because the raw pointers in the block would otherwise vanish
    // with their bindings still counted.
    ReleaseStateBindings(it->second->values);
    m_StateBlocks.erase(it);
    return D3D_OK;
}

// Makes a finished block in one step: the type decides the mask, then the current device values
// are captured through it. It needs no BeginStateBlock and is refused while one is open.
HRESULT CDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, uint32_t* pdwToken)
{
    if (m_bRecording)
        Rec_Log("CreateStateBlock(%u)", type);
    if (!pdwToken || m_pRecordingBlock || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    auto pBlock = std::make_unique<SStateBlock>();
    std::memset(pBlock->values.adwRender, 0, sizeof pBlock->values.adwRender);
    // The slots must be null before CopyMaskedStates runs, as Rebind releases the old content of a
    // slot before it takes the new.
    for (CTextureImpl*& pTexture : pBlock->values.apTextures)
        pTexture = nullptr;
    pBlock->values.pStream = nullptr;
    pBlock->values.pIndices = nullptr;
    SStateMask& mask = pBlock->mask;
    auto addStages = [&mask](bool bPixel, bool bVertex) {
        for (uint32_t nStage = 0; nStage < kD3DTextureStageCount; ++nStage)
            for (D3DTEXTURESTAGESTATETYPE stageState : kAllStageStates)
            {
                // These two states shape the texture coordinates, which is work done per vertex.
                // They go into a vertex block, the rest into a pixel block, and both groups into a
                // full one.
                const bool bVertexState =
                    stageState == D3DTSS_TEXCOORDINDEX || stageState == D3DTSS_TEXTURETRANSFORMFLAGS;
                if ((bVertexState && bVertex) || (!bVertexState && bPixel))
                    mask.stage.set(nStage * kD3DTextureStageStateCount + stageState);
            }
    };
    auto addLights = [this, &mask]() {
        // The set of lights is fixed at this moment. A light first defined after the block was
        // made is not in the mask, so applying or capturing the block leaves it alone.
        for (const auto& entry : m_State.lights)
        {
            mask.lightValues.insert(entry.first);
            mask.lightEnables.insert(entry.first);
        }
    };
    switch (type)
    {
    case D3DSBT_ALL:
        for (D3DRENDERSTATETYPE state : kAllRenderStates)
            mask.render.set(state);
        addStages(true, true);
        mask.transforms.set();
        mask.textures.set();
        addLights();
        mask.bViewport = mask.bMaterial = mask.bFvf = mask.bStream = mask.bIndices = true;
        break;
    case D3DSBT_PIXELSTATE:
        for (D3DRENDERSTATETYPE state : kPixelRenderStates)
            mask.render.set(state);
        // Textures stay out of the mask, so applying a pixel block restores how stages combine but
        // not what is bound to them.
        addStages(true, false);
        break;
    case D3DSBT_VERTEXSTATE:
        for (D3DRENDERSTATETYPE state : kVertexRenderStates)
            mask.render.set(state);
        addStages(false, true);
        addLights();
        // The vertex format is part of a vertex block, but transforms, stream and indices are not;
        // those need D3DSBT_ALL.
        mask.bFvf = true;
        break;
    }
    // Done before the block is stored, so a token handed to the caller refers to a filled block.
    CopyMaskedStates(mask, m_State, pBlock->values);
    *pdwToken = m_dwNextStateBlock++;
    m_StateBlocks[*pdwToken] = std::move(pBlock);
    return D3D_OK;
}

// ---- Vertices and drawing -----------------------------------------------------------------------------------
HRESULT CDevice::SetVertexShader(uint32_t dwFvf)
{
    if (m_bRecording)
        Rec_Log("SetVertexShader(0x%x)", dwFvf);
    // Vertex shaders are vertex format codes here. One for which no vertex size can be worked out
    // is refused, so after a successful call DrawCommon can rely on a size.
    if (D3DFvfVertexSize(dwFvf) == 0)
        return D3DERR_INVALIDCALL;
    Target().dwFvf = dwFvf;
    if (SStateMask* pMask = TargetMask())
        pMask->bFvf = true;
    return D3D_OK;
}

HRESULT CDevice::GetVertexShader(uint32_t* pdwFvf)
{
    if (!pdwFvf)
        return D3DERR_INVALIDCALL;
    *pdwFvf = m_State.dwFvf;
    return D3D_OK;
}

HRESULT CDevice::SetStreamSource(uint32_t nStream, CD3DVertexBuffer* pStreamData, uint32_t dwStride)
{
    auto* pImpl = dynamic_cast<CVertexBufferImpl*>(pStreamData);
    if (m_bRecording)
        Rec_Log("SetStreamSource(%u, #%u, %u)", nStream, pImpl ? pImpl->Id() : 0, dwStride);
    // There is a single stream, number 0. A null buffer is valid and unbinds it; the stride is
    // stored even then.
    if (nStream != 0 || (pStreamData && !pImpl) || dwStride > 256)
        return D3DERR_INVALIDCALL;
    SDeviceState& state = Target();
    Rebind(state.pStream, pImpl);
    state.dwStride = dwStride;
    // One mark covers both the buffer and the stride, as they are applied together.
    if (SStateMask* pMask = TargetMask())
        pMask->bStream = true;
    return D3D_OK;
}

HRESULT CDevice::GetStreamSource(uint32_t nStream, CD3DVertexBuffer** ppStreamData, uint32_t* pdwStride)
{
    // Both outputs are required, and they are checked before either is written, so a refused call
    // leaves the caller's variables as they were.
    if (nStream != 0 || !ppStreamData || !pdwStride)
        return D3DERR_INVALIDCALL;
    *ppStreamData = m_State.pStream;
    if (*ppStreamData)
        (*ppStreamData)->AddRef();
    *pdwStride = m_State.dwStride;
    return D3D_OK;
}

HRESULT CDevice::SetIndices(CD3DIndexBuffer* pIndexData, uint32_t nBaseVertexIndex)
{
    auto* pImpl = dynamic_cast<CIndexBufferImpl*>(pIndexData);
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("SetIndices", hr, "SetIndices(#%u, %u)", pImpl ? pImpl->Id() : 0, nBaseVertexIndex))
        return hr;
    if (pIndexData && !pImpl)
        return D3DERR_INVALIDCALL;
    SDeviceState& state = Target();
    Rebind(state.pIndices, pImpl);
    // The base vertex is kept with the buffer and not given per draw. DrawIndexedPrimitive adds it
    // to the vertex range it checks.
    state.nBaseVertex = nBaseVertexIndex;
    if (SStateMask* pMask = TargetMask())
        pMask->bIndices = true;
    return D3D_OK;
}

HRESULT CDevice::GetIndices(CD3DIndexBuffer** ppIndexData, uint32_t* pnBaseVertexIndex)
{
    if (!ppIndexData || !pnBaseVertexIndex)
        return D3DERR_INVALIDCALL;
    *ppIndexData = m_State.pIndices;
    if (*ppIndexData)
        (*ppIndexData)->AddRef();
    *pnBaseVertexIndex = m_State.nBaseVertex;
    return D3D_OK;
}

// Common end of the four draw calls. They fill in where vertices and indices come from; this adds
// type, format and vertex count, checks what they share, and passes the result to the backend with
// the device state.
HRESULT CDevice::DrawCommon(SDrawCall& draw, D3DPRIMITIVETYPE type, uint32_t nPrimitives)
{
    // Drawing while a block is being recorded is refused. The setters' values then belong to the
    // block, and a draw would use states the program did not just set.
    if (!m_bInScene || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN || m_pRecordingBlock)
        return D3DERR_INVALIDCALL;
    const uint32_t nVertexSize = D3DFvfVertexSize(m_State.dwFvf);
    // The stride may exceed the vertex size, which skips extra bytes, but not fall below it: with
    // a 32-byte vertex, a stride of 24 would make neighbouring vertices overlap.
    if (nVertexSize == 0 || draw.dwStride < nVertexSize)
        return D3DERR_INVALIDCALL;
    draw.type = type;
    draw.dwFvf = m_State.dwFvf;
    draw.nVertexCount = VertexCount(type, nPrimitives);
    // Checked after the validation, so wrong calls fail even with nothing to draw. A draw of no
    // primitives, or on a lost device, succeeds without reaching the backend.
    if (nPrimitives == 0 || m_hrCooperative != D3D_OK)
        return D3D_OK;
    assert(IsMainThread());
    m_pBackend->Draw(m_State, draw);
    return D3D_OK;
}

HRESULT CDevice::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitives)
{
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("DrawPrimitive", hr, "DrawPrimitive(%u, %u, %u)", type, nStartVertex, nPrimitives))
        return hr;
    SDrawCall draw = {};
    draw.pVertexBuffer = m_State.pStream;
    draw.dwStride = m_State.dwStride;
    draw.nFirstVertex = nStartVertex;
    // The last vertex must end within the buffer. Starting at 4, two triangles of a list with a
    // stride of 32 need (4 + 6) * 32 = 320 bytes.
    if (!draw.pVertexBuffer ||
        (static_cast<uint64_t>(nStartVertex) + VertexCount(type, nPrimitives)) * draw.dwStride >
            draw.pVertexBuffer->Size())
        return D3DERR_INVALIDCALL;
    return DrawCommon(draw, type, nPrimitives);
}

HRESULT CDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices,
                                      uint32_t nStartIndex, uint32_t nPrimitives)
{
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("DrawIndexedPrimitive", hr, "DrawIndexedPrimitive(%u, %u, %u, %u, %u)", type,
                                    nMinIndex, nVertices, nStartIndex, nPrimitives))
        return hr;
    SDrawCall draw = {};
    draw.pVertexBuffer = m_State.pStream;
    draw.dwStride = m_State.dwStride;
    draw.bIndexed = true;
    draw.pIndexBuffer = m_State.pIndices;
    draw.nStartIndex = nStartIndex;
    draw.nBaseVertex = m_State.nBaseVertex;
    draw.nMinIndex = nMinIndex;
    draw.nNumVertices = nVertices;
    // Both buffers are tested before Is32Bit and Size are called on them.
    if (!draw.pVertexBuffer || !draw.pIndexBuffer)
        return D3DERR_INVALIDCALL;
    draw.bIndex32 = draw.pIndexBuffer->Is32Bit();
    const uint64_t nIndexBytes = draw.bIndex32 ? 4 : 2;
    // Two ranges must fit. In the index buffer, starting at 6 with two listed triangles of 16-bit
    // indices needs (6 + 6) * 2 = 24 bytes. In the vertex buffer, base 100, lowest index 0 and 4
    // vertices at a stride of 32 need 104 * 32 = 3328 bytes.
    if ((static_cast<uint64_t>(nStartIndex) + VertexCount(type, nPrimitives)) * nIndexBytes >
            draw.pIndexBuffer->Size() ||
        (static_cast<uint64_t>(draw.nBaseVertex) + nMinIndex + nVertices) * draw.dwStride >
            draw.pVertexBuffer->Size())
        return D3DERR_INVALIDCALL;
    return DrawCommon(draw, type, nPrimitives);
}

HRESULT CDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitives, const void* pVertexData,
                                 uint32_t dwStride)
{
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("DrawPrimitiveUP", hr, "DrawPrimitiveUP(%u, %u, %u)", type, nPrimitives, dwStride))
        return hr;
    if (!pVertexData)
        return D3DERR_INVALIDCALL;
    SDrawCall draw = {};
    // The vertices stay in the caller's memory and pVertexBuffer stays null, which tells this
    // source from a bound buffer. The stride comes from the argument, not from the device state.
    draw.pVertexMemory = static_cast<const uint8_t*>(pVertexData);
    draw.dwStride = dwStride;
    const HRESULT hr = DrawCommon(draw, type, nPrimitives);
    // As in D3D8, drawing from memory leaves stream 0 unbound, so the program must set it again
    // before DrawPrimitive. A refused draw keeps the binding. On a recording device the unbinding
    // adds its own log line.
    if (SUCCEEDED(hr))
        SetStreamSource(0, nullptr, 0);
    return hr;
}

HRESULT CDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices,
                                        uint32_t nPrimitives, const void* pIndexData, D3DFORMAT indexFormat,
                                        const void* pVertexData, uint32_t dwStride)
{
    if (HRESULT hr = S_OK;
        m_bRecording && Rec_LogCall("DrawIndexedPrimitiveUP", hr, "DrawIndexedPrimitiveUP(%u, %u, %u, %u, %u)", type,
                                    nMinIndex, nVertices, nPrimitives, dwStride))
        return hr;
    if (!pIndexData || !pVertexData || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    SDrawCall draw = {};
    draw.pVertexMemory = static_cast<const uint8_t*>(pVertexData);
    draw.dwStride = dwStride;
    draw.bIndexed = true;
    draw.pIndexMemory = pIndexData;
    // With no index buffer to ask, the width comes from the format argument, which was limited to
    // the two index formats above.
    draw.bIndex32 = indexFormat == D3DFMT_INDEX32;
    draw.nMinIndex = nMinIndex;
    draw.nNumVertices = nVertices;
    const HRESULT hr = DrawCommon(draw, type, nPrimitives);
    if (SUCCEEDED(hr))
    {
        // Both the stream and the indices are unbound after a successful draw, and the base vertex
        // returns to 0. This also happens when the draw was skipped on a lost device, so the state
        // afterwards does not depend on the loss.
        SetStreamSource(0, nullptr, 0);
        SetIndices(nullptr, 0);
    }
    return hr;
}
