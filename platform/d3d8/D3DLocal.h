// Inside of the device layer: the shared device core (states, state blocks,
// resources, loss), the resource classes with their CPU-side pixels, the
// pixel-format helpers and the interface each backend (gl, recording) fills in.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"

class CDevice;
class CTextureImpl;
class CVertexBufferImpl;
class CIndexBufferImpl;
class CSurfaceImpl;

// ---- Pixel formats --------------------------------------------------------------------
// Bytes per pixel of a format the layer stores (20-30 and the depth formats); 0 otherwise.
uint32_t FormatBytes(D3DFORMAT format);
// Formats textures and image surfaces can be made in (20-26, 30).
bool IsColorFormat(D3DFORMAT format);
// Rows of n pixels to and from A8R8G8B8 words (bytes B, G, R, A). Channels are
// widened by bit replication; formats without alpha give alpha 0xFF.
void ConvertRowToArgb(D3DFORMAT format, const uint8_t* pSource, uint32_t* pDest, uint32_t nPixels);
void ConvertRowFromArgb(D3DFORMAT format, const uint32_t* pSource, uint8_t* pDest, uint32_t nPixels);

// ---- Recording log and failures (shared by both backends' objects) -----------------------
void Rec_Log(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
// True (and the injected result in hr) when a failure is pending for the operation.
bool Rec_TakeFailure(const char* szOperation, HRESULT& hr);
// Rec_Log of the call, then Rec_TakeFailure for the operation.
bool Rec_LogCall(const char* szOperation, HRESULT& hr, const char* szFormat, ...)
    __attribute__((format(printf, 3, 4)));
uint32_t Rec_NewObjectId();

// ---- Reference counting ---------------------------------------------------------------------
// A resource's public references (AddRef/Release) and the device's binding
// references (a set texture, stream or index buffer, a state block) share one
// atomic word: public in the low half, binding in the high half. The public
// references hold one device reference; the object is freed when both reach 0.
class CRefCounts
{
public:
    // Returns the new public count; bWasZero when it went from 0 to 1.
    uint32_t AddPublic(bool& bWasZero);
    // Returns the new public count; bFree when nothing references the object any more.
    uint32_t ReleasePublic(bool& bFree);
    void AddBinding();
    // True when nothing references the object any more.
    bool ReleaseBinding();

private:
    std::atomic<uint64_t> m_nCounts{1};
};

// ---- Device state ------------------------------------------------------------------------------
constexpr uint32_t kTransformWorld = 0;
constexpr uint32_t kTransformView = 1;
constexpr uint32_t kTransformProjection = 2;
constexpr uint32_t kTransformTexture0 = 3;
constexpr uint32_t kTransformCount = 11;
// Index into the transform table, or -1 for a transform the layer does not keep.
int TransformIndex(D3DTRANSFORMSTATETYPE state);

struct SLightSlot
{
    D3DLIGHT8 light;
    bool bEnabled;
};

struct SDeviceState
{
    uint32_t adwRender[kD3DRenderStateCount];
    uint32_t adwStage[kD3DTextureStageCount][kD3DTextureStageStateCount];
    D3DMATRIX aTransforms[kTransformCount];
    D3DVIEWPORT8 viewport;
    D3DMATERIAL8 material;
    std::map<uint32_t, SLightSlot> lights;
    // Binding references are held by whoever owns the state (device or block).
    CTextureImpl* apTextures[kD3DTextureStageCount];
    CVertexBufferImpl* pStream;
    uint32_t dwStride;
    CIndexBufferImpl* pIndices;
    uint32_t nBaseVertex;
    uint32_t dwFvf;
};

// Which states a state block holds.
struct SStateMask
{
    std::bitset<kD3DRenderStateCount> render;
    std::bitset<kD3DTextureStageCount * kD3DTextureStageStateCount> stage;
    std::bitset<kTransformCount> transforms;
    std::bitset<kD3DTextureStageCount> textures;
    std::set<uint32_t> lightValues;
    std::set<uint32_t> lightEnables;
    bool bViewport = false;
    bool bMaterial = false;
    bool bFvf = false;
    bool bStream = false;
    bool bIndices = false;
};

struct SStateBlock
{
    SDeviceState values;
    SStateMask mask;
};

// One draw as the backend receives it, already validated.
struct SDrawCall
{
    D3DPRIMITIVETYPE type;
    uint32_t nVertexCount;           // vertices (non-indexed) or indices (indexed) to draw
    uint32_t dwFvf;
    uint32_t dwStride;
    CVertexBufferImpl* pVertexBuffer; // null: vertices in pVertexMemory
    const uint8_t* pVertexMemory;
    uint32_t nFirstVertex;           // non-indexed: first vertex
    bool bIndexed;
    CIndexBufferImpl* pIndexBuffer;  // null: indices in pIndexMemory
    const void* pIndexMemory;
    bool bIndex32;
    uint32_t nStartIndex;
    uint32_t nBaseVertex;            // added to every index
    uint32_t nMinIndex;
    uint32_t nNumVertices;
};

// ---- Backends ---------------------------------------------------------------------------
class CDeviceBackend
{
public:
    virtual ~CDeviceBackend() = default;
    // Makes the context and the back buffer for parameters already completed.
    virtual HRESULT Init(HWND hWnd, const D3DPRESENT_PARAMETERS& params) = 0;
    virtual HRESULT Reset(const D3DPRESENT_PARAMETERS& params) = 0;
    virtual HRESULT Present() = 0;
    // Rectangles are in back-buffer pixels, already clipped to the viewport.
    virtual void Clear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                       uint32_t dwStencil) = 0;
    virtual void Draw(const SDeviceState& state, const SDrawCall& draw) = 0;
    // Back-buffer pixels of the rectangle as rows top to bottom in its format.
    virtual void ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch) = 0;
    virtual void WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch) = 0;
    virtual void SetCursorImage(uint32_t dwHotX, uint32_t dwHotY, uint32_t nWidth, uint32_t nHeight,
                                const uint32_t* pArgb) = 0;
    virtual void ShowCursor(bool bShow) = 0;
    // Free texture memory in bytes as the driver tells it; 0 when it does not.
    virtual uint64_t QueryFreeTextureMemory() = 0;
    // The client size of a window (for back buffers of size 0).
    virtual void GetClientSize(HWND hWnd, uint32_t& nWidth, uint32_t& nHeight) = 0;
    // Frees GL objects of destroyed resources (main thread).
    virtual void DeleteObjects(const std::vector<uint32_t>& aTextures, const std::vector<uint32_t>& aBuffers) = 0;
    // Largest texture side the backend takes.
    virtual uint32_t MaxTextureSize() = 0;
};

std::unique_ptr<CDeviceBackend> CreateGlBackend(CDevice& device);
std::unique_ptr<CDeviceBackend> CreateRecordingBackend(CDevice& device);

// ---- Direct3D object ------------------------------------------------------------------------
class CD3DObject final : public CD3D
{
public:
    CD3DObject(ED3DBackend backend, std::vector<D3DRecordingAdapter> aAdapters, bool bOwnsVideo);

    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(uint32_t nAdapter, uint32_t dwFlags, D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    uint32_t GetAdapterModeCount(uint32_t nAdapter) override;
    HRESULT EnumAdapterModes(uint32_t nAdapter, uint32_t nMode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, int32_t bWindowed) override;
    HRESULT CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat, uint32_t dwUsage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT surfaceFormat,
                                       int32_t bWindowed, D3DMULTISAMPLE_TYPE multiSampleType) override;
    HRESULT CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS8* pCaps) override;
    HRESULT CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, HWND hFocusWindow, uint32_t dwBehaviorFlags,
                         D3DPRESENT_PARAMETERS* pParams, CD3DDevice** ppDevice) override;

    ED3DBackend Backend() const { return m_Backend; }
    const D3DRecordingAdapter* Adapter(uint32_t nAdapter) const;
    bool HasFormat(const std::vector<D3DFORMAT>& aFormats, D3DFORMAT format) const;
    uint32_t Id() const { return m_nId; }

private:
    ~CD3DObject() override;

    std::atomic<uint32_t> m_nRefCount{1};
    ED3DBackend m_Backend;
    std::vector<D3DRecordingAdapter> m_aAdapters;
    bool m_bOwnsVideo;
    uint32_t m_nId;
};

// Adapter table of the gl backend, read from SDL (video must be running).
std::vector<D3DRecordingAdapter> BuildGlAdapters();
// Caps the gl backend reports.
D3DCAPS8 GlBackendCaps(uint32_t nAdapter);

// ---- Resources --------------------------------------------------------------------------------
// Public face and counts shared by every resource.
template <class TInterface>
class TResource : public TInterface
{
public:
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(CD3DDevice** ppDevice) override;

    void AddBinding() { m_Counts.AddBinding(); }
    void ReleaseBinding()
    {
        if (m_Counts.ReleaseBinding())
            delete this;
    }
    CDevice* Device() const { return m_pDevice; }
    uint32_t Id() const { return m_nId; }
    D3DPOOL Pool() const { return m_Pool; }

protected:
    // An implicit resource (back buffer, depth surface) is owned by the device:
    // it holds no device reference and is not counted in its pool.
    TResource(CDevice* pDevice, D3DPOOL pool, bool bImplicit = false);
    ~TResource() override;
    // Called when the public count goes from 0 to 1 or from 1 to 0 (default-pool accounting).
    void OnPublicChange(bool bAlive);

    CDevice* m_pDevice;
    D3DPOOL m_Pool;
    uint32_t m_nId;
    bool m_bImplicit;
    CRefCounts m_Counts;
};

struct STextureLevel
{
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nPitch;
    std::vector<uint8_t> aPixels;
    bool bLocked = false;
    uint32_t dwLockFlags = 0;
};

class CTextureImpl final : public TResource<CD3DTexture>
{
public:
    CTextureImpl(CDevice* pDevice, uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                 D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override;
    HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(uint32_t nLevel, CD3DSurface** ppSurface) override;
    HRESULT LockRect(uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) override;
    HRESULT UnlockRect(uint32_t nLevel) override;

    D3DFORMAT Format() const { return m_Format; }
    STextureLevel& Level(uint32_t nLevel) { return m_aLevels[nLevel]; }
    uint32_t LevelCount() const { return static_cast<uint32_t>(m_aLevels.size()); }
    void MarkChanged() { m_nVersion.fetch_add(1, std::memory_order_release); }
    uint32_t Version() const { return m_nVersion.load(std::memory_order_acquire); }

    // GL side, main thread only.
    uint32_t m_nGlName = 0;
    uint32_t m_nUploadedVersion = 0;
    uint32_t m_adwGlParams[6] = {}; // min, mag, wrap s, wrap t, lod bias bits, border colour
    bool m_bGlParamsValid = false;

private:
    ~CTextureImpl() override;

    D3DFORMAT m_Format;
    uint32_t m_dwUsage;
    std::vector<STextureLevel> m_aLevels;
    std::atomic<uint32_t> m_nVersion{1};
};

enum class ESurfaceKind
{
    Image,        // CreateImageSurface: system memory
    RenderTarget, // CreateRenderTarget: default pool
    TextureLevel, // a level of a texture
    BackBuffer,   // implicit, owned by the device
    DepthStencil, // implicit, owned by the device
};

class CSurfaceImpl final : public TResource<CD3DSurface>
{
public:
    // Image or render target with its own pixels.
    CSurfaceImpl(CDevice* pDevice, ESurfaceKind kind, uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                 bool bLockable);
    // A level of a texture (holds a public reference to the texture).
    CSurfaceImpl(CTextureImpl* pTexture, uint32_t nLevel);

    uint32_t AddRef() override;
    uint32_t Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) override;
    HRESULT UnlockRect() override;

    ESurfaceKind Kind() const { return m_Kind; }
    D3DFORMAT Format() const { return m_Format; }
    uint32_t Width() const { return m_nWidth; }
    uint32_t Height() const { return m_nHeight; }
    // CPU pixels (not for the back buffer, which lives on the GPU).
    uint8_t* Pixels();
    uint32_t Pitch() const;
    void MarkChanged();
    // Implicit surfaces: public references held by callers (Reset needs 0).
    uint32_t ExternalCount() const { return m_nExternal.load(); }
    // Implicit surfaces: the device changes their size on Reset.
    void ResizeImplicit(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format);
    // The device frees implicit surfaces itself.
    void DestroyImplicit() { delete this; }

private:
    ~CSurfaceImpl() override;

    ESurfaceKind m_Kind;
    D3DFORMAT m_Format;
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    bool m_bLockable;
    std::vector<uint8_t> m_aPixels; // Image, RenderTarget; the back buffer's lock copy
    CTextureImpl* m_pTexture = nullptr;
    uint32_t m_nLevel = 0;
    bool m_bLocked = false;
    uint32_t m_dwLockFlags = 0;
    RECT m_LockRect = {};
    std::atomic<uint32_t> m_nExternal{0};
};

// The bytes of a vertex or index buffer with Lock/Unlock, and the version by
// which the gl backend knows when to upload them again.
template <class TInterface>
class TBufferImpl : public TResource<TInterface>
{
public:
    HRESULT Lock(uint32_t dwOffset, uint32_t dwSize, uint8_t** ppData, uint32_t dwFlags) override;
    HRESULT Unlock() override;

    const uint8_t* Data() const { return m_aData.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_aData.size()); }
    uint32_t Version() const { return m_nVersion.load(std::memory_order_acquire); }

    uint32_t m_nGlName = 0;
    uint32_t m_nUploadedVersion = 0;

protected:
    TBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, D3DPOOL pool);
    ~TBufferImpl() override;

    uint32_t m_dwUsage;
    std::vector<uint8_t> m_aData;
    bool m_bLocked = false;
    std::atomic<uint32_t> m_nVersion{1};
};

class CVertexBufferImpl final : public TBufferImpl<CD3DVertexBuffer>
{
public:
    CVertexBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, uint32_t dwFvf, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;

private:
    ~CVertexBufferImpl() override = default;

    uint32_t m_dwFvf;
};

class CIndexBufferImpl final : public TBufferImpl<CD3DIndexBuffer>
{
public:
    CIndexBufferImpl(CDevice* pDevice, uint32_t dwLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;

    bool Is32Bit() const { return m_Format == D3DFMT_INDEX32; }

private:
    ~CIndexBufferImpl() override = default;

    D3DFORMAT m_Format;
};

// ---- Device core -------------------------------------------------------------------------
class CDevice final : public CD3DDevice
{
public:
    CDevice(CD3DObject* pD3D, uint32_t nAdapter, HWND hWnd, uint32_t dwBehaviorFlags);
    // Completes the parameters, makes the backend and the implicit surfaces.
    HRESULT Init(D3DPRESENT_PARAMETERS& params);

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT GetDirect3D(CD3D** ppD3D) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pParams) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type, CD3DSurface** ppBackBuffer) override;
    HRESULT GetRenderTarget(CD3DSurface** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(CD3DSurface** ppZStencilSurface) override;
    HRESULT SetCursorProperties(uint32_t dwHotSpotX, uint32_t dwHotSpotY, CD3DSurface* pCursorBitmap) override;
    void SetCursorPosition(int32_t x, int32_t y, uint32_t dwFlags) override;
    int32_t ShowCursor(int32_t bShow) override;
    HRESULT CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage, D3DFORMAT format,
                          D3DPOOL pool, CD3DTexture** ppTexture) override;
    HRESULT CreateVertexBuffer(uint32_t dwLength, uint32_t dwUsage, uint32_t dwFvf, D3DPOOL pool,
                               CD3DVertexBuffer** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(uint32_t dwLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                              CD3DIndexBuffer** ppIndexBuffer) override;
    HRESULT CreateRenderTarget(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               int32_t bLockable, CD3DSurface** ppSurface) override;
    HRESULT CreateImageSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format, CD3DSurface** ppSurface) override;
    HRESULT CopyRects(CD3DSurface* pSource, const RECT* pSourceRects, uint32_t nRects, CD3DSurface* pDestination,
                      const POINT* pDestPoints) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t nRects, const D3DRECT* pRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                  uint32_t dwStencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(uint32_t nIndex, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(uint32_t nIndex, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(uint32_t nIndex, int32_t bEnable) override;
    HRESULT GetLightEnable(uint32_t nIndex, int32_t* pbEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pdwValue) override;
    HRESULT SetTexture(uint32_t nStage, CD3DTexture* pTexture) override;
    HRESULT GetTexture(uint32_t nStage, CD3DTexture** ppTexture) override;
    HRESULT SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t dwValue) override;
    HRESULT GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t* pdwValue) override;
    HRESULT ValidateDevice(uint32_t* pnPasses) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(uint32_t* pdwToken) override;
    HRESULT ApplyStateBlock(uint32_t dwToken) override;
    HRESULT CaptureStateBlock(uint32_t dwToken) override;
    HRESULT DeleteStateBlock(uint32_t dwToken) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, uint32_t* pdwToken) override;
    HRESULT SetVertexShader(uint32_t dwFvf) override;
    HRESULT GetVertexShader(uint32_t* pdwFvf) override;
    HRESULT SetStreamSource(uint32_t nStream, CD3DVertexBuffer* pStreamData, uint32_t dwStride) override;
    HRESULT GetStreamSource(uint32_t nStream, CD3DVertexBuffer** ppStreamData, uint32_t* pdwStride) override;
    HRESULT SetIndices(CD3DIndexBuffer* pIndexData, uint32_t nBaseVertexIndex) override;
    HRESULT GetIndices(CD3DIndexBuffer** ppIndexData, uint32_t* pnBaseVertexIndex) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitives) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices, uint32_t nStartIndex,
                                 uint32_t nPrimitives) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitives, const void* pVertexData,
                            uint32_t dwStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices, uint32_t nPrimitives,
                                   const void* pIndexData, D3DFORMAT indexFormat, const void* pVertexData,
                                   uint32_t dwStride) override;

    // ---- Used by the resources and backends ----
    bool IsRecording() const { return m_bRecording; }
    uint32_t Id() const { return m_nId; }
    uint32_t BehaviorFlags() const { return m_dwBehaviorFlags; }
    void CountDefaultPool(int nDelta) { m_nDefaultPoolLive.fetch_add(nDelta); }
    uint32_t DefaultPoolCount() const { return static_cast<uint32_t>(m_nDefaultPoolLive.load()); }
    // Queues GL names of a destroyed resource for deletion on the main thread.
    void QueueDelete(uint32_t nTexture, uint32_t nBuffer);
    const D3DPRESENT_PARAMETERS& Params() const { return m_Params; }
    CSurfaceImpl* BackBufferSurface() const { return m_pBackBuffer; }
    CDeviceBackend& Backend() { return *m_pBackend; }
    // Back-buffer reads and writes for the back buffer's lock.
    void ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch);
    void WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch);
    uint32_t MaxTextureSize();
    void EmulateLoss(bool bLost);

private:
    ~CDevice() override;

    // Fills in what the parameters leave open (the window's client size, the
    // desktop format, one back buffer); false when the device cannot be made so.
    bool CompleteParams(D3DPRESENT_PARAMETERS& params);
    void SetDefaultStates();
    void ReleaseStateBindings(SDeviceState& state);
    void FlushDeletes();
    bool IsMainThread() const { return std::this_thread::get_id() == m_MainThread; }
    HRESULT DrawCommon(SDrawCall& draw, D3DPRIMITIVETYPE type, uint32_t nPrimitives);
    // Where state setters write: the device, or the block being recorded.
    SDeviceState& Target() { return m_pRecordingBlock ? m_pRecordingBlock->values : m_State; }
    SStateMask* TargetMask() { return m_pRecordingBlock ? &m_pRecordingBlock->mask : nullptr; }
    // Copies the rectangle between two surfaces of one format (any may be the back buffer).
    HRESULT CopyOneRect(CSurfaceImpl* pSource, const RECT& sourceRect, CSurfaceImpl* pDest, POINT destPoint);

    std::atomic<uint32_t> m_nRefCount{1};
    CD3DObject* m_pD3D;
    uint32_t m_nAdapter;
    HWND m_hWnd;
    uint32_t m_dwBehaviorFlags;
    bool m_bRecording;
    uint32_t m_nId;
    std::thread::id m_MainThread;
    D3DPRESENT_PARAMETERS m_Params = {};
    std::unique_ptr<CDeviceBackend> m_pBackend;
    CSurfaceImpl* m_pBackBuffer = nullptr;
    CSurfaceImpl* m_pDepthStencil = nullptr;

    // Thread: main (except the counters and the delete queue).
    SDeviceState m_State{};
    std::map<uint32_t, std::unique_ptr<SStateBlock>> m_StateBlocks;
    uint32_t m_dwNextStateBlock = 1;
    std::unique_ptr<SStateBlock> m_pRecordingBlock;
    bool m_bInScene = false;
    // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    std::atomic<HRESULT> m_hrCooperative{D3D_OK};
    bool m_bCursorShown = false;
    std::atomic<uint64_t> m_nLastTextureMemory{0};
    std::atomic<int> m_nDefaultPoolLive{0};

    std::mutex m_DeleteLock; // guards the two queues below
    std::vector<uint32_t> m_aDeadTextures;
    std::vector<uint32_t> m_aDeadBuffers;
};

// ---- Template members ---------------------------------------------------------------------
template <class TInterface>
TResource<TInterface>::TResource(CDevice* pDevice, D3DPOOL pool, bool bImplicit)
    : m_pDevice(pDevice), m_Pool(pool), m_nId(Rec_NewObjectId()), m_bImplicit(bImplicit)
{
    if (m_bImplicit)
        return;
    m_pDevice->AddRef();
    OnPublicChange(true);
}

template <class TInterface>
TResource<TInterface>::~TResource() = default;

template <class TInterface>
void TResource<TInterface>::OnPublicChange(bool bAlive)
{
    if (m_Pool == D3DPOOL_DEFAULT && !m_bImplicit)
        m_pDevice->CountDefaultPool(bAlive ? 1 : -1);
}

template <class TInterface>
uint32_t TResource<TInterface>::AddRef()
{
    bool bWasZero = false;
    const uint32_t nCount = m_Counts.AddPublic(bWasZero);
    if (bWasZero)
    {
        m_pDevice->AddRef();
        OnPublicChange(true);
    }
    return nCount;
}

template <class TInterface>
uint32_t TResource<TInterface>::Release()
{
    bool bFree = false;
    const uint32_t nCount = m_Counts.ReleasePublic(bFree);
    if (m_pDevice->IsRecording())
        Rec_Log("Release(#%u) = %u", m_nId, nCount);
    if (nCount == 0)
    {
        CDevice* pDevice = m_pDevice;
        OnPublicChange(false);
        if (bFree)
            delete this;
        // Last: this may destroy the device, which frees what it still binds.
        pDevice->Release();
    }
    return nCount;
}

template <class TInterface>
HRESULT TResource<TInterface>::GetDevice(CD3DDevice** ppDevice)
{
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    m_pDevice->AddRef();
    *ppDevice = m_pDevice;
    return D3D_OK;
}
