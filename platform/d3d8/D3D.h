// The fixed-function device the graphics code draws with: the Direct3D object
// (adapters, display modes, caps, device creation), the device (states, transforms,
// lights, draws, state blocks, rectangle copies, cursor, reset and loss) and its
// resources (textures, surfaces, vertex and index buffers) with Lock/Unlock and
// reference counts. Two backends stand behind it: "gl" (OpenGL 2.1 through SDL2,
// runs headless on llvmpipe) and "recording" (no GL: CPU pixels, a call log and
// injected failures, for tests; see D3DRecording.h).
//
// Reference counting: every object starts with one reference, AddRef and Release
// return the new count, and the last Release destroys it. A resource holds a
// reference to its device, and the device one to its Direct3D object, so a
// device whose Release returns more than 0 still has live resources. The device
// holds references to the texture of each stage, the stream-0 vertex buffer and
// the index buffer while they are set, and state blocks to the textures they hold.
//
// Threads: a device belongs to the thread that created it (the main thread): every
// device call that draws, presents, resets or copies to or from the back buffer
// must come from that thread. Resources may be created, locked, filled and
// released from any thread (the loader thread does so); one resource is used by
// one thread at a time. Their GL objects are made and uploaded lazily on the
// main thread when they are first drawn after a change.
//
// Device loss: GL has none, so the layer emulates it. D3D_LoseDevice puts a device
// into the lost state (TestCooperativeLevel and Present give D3DERR_DEVICELOST,
// draws do nothing), D3D_RegainDevice into the not-reset state
// (D3DERR_DEVICENOTRESET) until Reset succeeds. Reset is refused with
// D3DERR_INVALIDCALL while any default-pool object lives (vertex and index buffers,
// textures and render targets made in D3DPOOL_DEFAULT) or while the caller still
// holds the back buffer or the depth surface, as the original device did.
//
// Full screen (Windowed 0) never changes the display mode: the window layer makes
// the window desktop-sized and borderless (Window_SetFullscreen), and the device
// presents the back buffer, kept in the chosen mode's size, scaled to the window.
// The device itself never changes the window's size or style. So no crash can
// leave the desktop in another mode.
#pragma once

#include <cstdint>

#include "platform/d3d8/D3DTypes.h"
#include "platform/d3d8/HResult.h"

class CD3D;
class CD3DDevice;
class CD3DSurface;
class CD3DTexture;
class CD3DVertexBuffer;
class CD3DIndexBuffer;

// Reference-counted base of every object of this layer.
class CD3DUnknown
{
public:
    // Adds a reference; returns the new count.
    virtual uint32_t AddRef() = 0;
    // Drops a reference; returns the new count; the object is destroyed at 0.
    virtual uint32_t Release() = 0;

protected:
    virtual ~CD3DUnknown() = default;
};

// The Direct3D object: adapters, their modes and abilities, and device creation.
class CD3D : public CD3DUnknown
{
public:
    // Number of adapters (the gl backend has one: the display SDL reports first).
    virtual uint32_t GetAdapterCount() = 0;
    // Driver name and description; D3DERR_INVALIDCALL for a bad adapter or null out.
    virtual HRESULT GetAdapterIdentifier(uint32_t nAdapter, uint32_t dwFlags, D3DADAPTER_IDENTIFIER8* pIdentifier) = 0;
    // Number of display modes of the adapter (every size in each display format).
    virtual uint32_t GetAdapterModeCount(uint32_t nAdapter) = 0;
    // Mode nMode (0 .. count-1); D3DERR_INVALIDCALL past the end.
    virtual HRESULT EnumAdapterModes(uint32_t nAdapter, uint32_t nMode, D3DDISPLAYMODE* pMode) = 0;
    // The adapter's present desktop mode.
    virtual HRESULT GetAdapterDisplayMode(uint32_t nAdapter, D3DDISPLAYMODE* pMode) = 0;
    // D3D_OK when the device type can present with that display and back-buffer
    // format (windowed or full screen), else D3DERR_NOTAVAILABLE.
    virtual HRESULT CheckDeviceType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t bWindowed) = 0;
    // D3D_OK when a resource of that type and usage can be made in checkFormat
    // (textures: formats 20-26 and 30; depth-stencil: D16, D24X8, D24S8 on gl),
    // else D3DERR_NOTAVAILABLE.
    virtual HRESULT CheckDeviceFormat(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                      uint32_t dwUsage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    // Only D3DMULTISAMPLE_NONE is available.
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT surfaceFormat,
                                               int32_t bWindowed, D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    // D3D_OK when the depth-stencil format can go with the render-target format.
    virtual HRESULT CheckDepthStencilMatch(uint32_t nAdapter, D3DDEVTYPE devType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    // Caps of the device type on the adapter (only D3DDEVTYPE_HAL exists).
    virtual HRESULT GetDeviceCaps(uint32_t nAdapter, D3DDEVTYPE devType, D3DCAPS8* pCaps) = 0;
    // Creates the device for hFocusWindow (or pParams->hDeviceWindow when set),
    // which must be a window made as D3DWindowSetup.h says. Fills back-buffer
    // width and height 0 with the window's client size and D3DFMT_UNKNOWN with
    // the desktop format, writing them back into *pParams. Results: D3D_OK,
    // D3DERR_INVALIDCALL (bad arguments or window), D3DERR_NOTAVAILABLE (no GL
    // context of the needed kind), D3DERR_OUTOFVIDEOMEMORY.
    virtual HRESULT CreateDevice(uint32_t nAdapter, D3DDEVTYPE devType, HWND hFocusWindow, uint32_t dwBehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pParams, CD3DDevice** ppDevice) = 0;
};

// Base of textures, surfaces and buffers.
class CD3DResource : public CD3DUnknown
{
public:
    // The device that made it (with a new reference).
    virtual HRESULT GetDevice(CD3DDevice** ppDevice) = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

// A two-dimensional picture: a texture level, an image surface, a render target,
// the back buffer or the depth surface.
class CD3DSurface : public CD3DResource
{
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    // Locks the rectangle (null: all) for the CPU; rows run top to bottom, pixels
    // are little-endian words of the surface format. The back buffer is read from
    // the GPU on lock (D3DLOCK_READONLY avoids the write-back on unlock). Not
    // lockable: depth surfaces and render targets made with lockable 0
    // (D3DERR_INVALIDCALL). Locking twice without an unlock is D3DERR_INVALIDCALL.
    virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class CD3DTexture : public CD3DResource
{
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual HRESULT GetLevelDesc(uint32_t nLevel, D3DSURFACE_DESC* pDesc) = 0;
    // The level as a surface (with a new reference); it keeps the texture alive.
    virtual HRESULT GetSurfaceLevel(uint32_t nLevel, CD3DSurface** ppSurface) = 0;
    virtual HRESULT LockRect(uint32_t nLevel, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, uint32_t dwFlags) = 0;
    virtual HRESULT UnlockRect(uint32_t nLevel) = 0;
};

class CD3DVertexBuffer : public CD3DResource
{
public:
    // Locks dwSize bytes from dwOffset (size 0: to the end). D3DLOCK_DISCARD may
    // hand out fresh contents. D3DERR_INVALIDCALL when the range is outside.
    virtual HRESULT Lock(uint32_t dwOffset, uint32_t dwSize, uint8_t** ppData, uint32_t dwFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;
};

class CD3DIndexBuffer : public CD3DResource
{
public:
    virtual HRESULT Lock(uint32_t dwOffset, uint32_t dwSize, uint8_t** ppData, uint32_t dwFlags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;
};

// The device. States start at the classic defaults and go back to them on Reset.
class CD3DDevice : public CD3DUnknown
{
public:
    // ---- Device, loss, presentation -------------------------------------------------
    // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Free texture memory in bytes: what GL reports where the driver tells, else
    // the setting of D3D_SetTextureMemoryFallback; at most 0xFFFFFFFF.
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT GetDirect3D(CD3D** ppD3D) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* pCaps) = 0;
    // The mode in use: the back buffer's size and format in full screen, the desktop in a window.
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) = 0;
    // Rebuilds the back buffer (and depth surface) for new parameters, switching
    // between window and desktop-sized full screen. Refused with
    // D3DERR_INVALIDCALL while default-pool objects live or the back buffer or
    // depth surface is held; D3DERR_DEVICELOST while lost. On success every state
    // is back at its default, no texture, stream or index buffer is set, the
    // viewport covers the back buffer and the device is usable again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pParams) = 0;
    // Shows the back buffer (scaled to the window in full screen). Rectangles and
    // the override window must be null. D3DERR_DEVICELOST while lost.
    virtual HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                            const void* pDirtyRegion) = 0;
    // The back buffer (index 0 only) with a new reference.
    virtual HRESULT GetBackBuffer(uint32_t nBackBuffer, D3DBACKBUFFER_TYPE type, CD3DSurface** ppBackBuffer) = 0;
    virtual HRESULT GetRenderTarget(CD3DSurface** ppRenderTarget) = 0;
    // The automatic depth-stencil surface; D3DERR_NOTFOUND when there is none.
    virtual HRESULT GetDepthStencilSurface(CD3DSurface** ppZStencilSurface) = 0;

    // ---- Cursor -----------------------------------------------------------------------
    // The hardware cursor's picture: an A8R8G8B8 surface (at most 64 x 64 on gl)
    // with the hot spot (x, y) inside it.
    virtual HRESULT SetCursorProperties(uint32_t dwHotSpotX, uint32_t dwHotSpotY, CD3DSurface* pCursorBitmap) = 0;
    // Moves the hardware cursor to (x, y) in screen pixels (the gl backend lets the
    // system cursor follow the mouse itself).
    virtual void SetCursorPosition(int32_t x, int32_t y, uint32_t dwFlags) = 0;
    // Shows or hides the hardware cursor; returns whether it was shown before.
    virtual int32_t ShowCursor(int32_t bShow) = 0;

    // ---- Resources --------------------------------------------------------------------
    // nLevels 0 makes the whole chain down to 1 x 1. Formats: see CheckDeviceFormat.
    virtual HRESULT CreateTexture(uint32_t nWidth, uint32_t nHeight, uint32_t nLevels, uint32_t dwUsage,
                                  D3DFORMAT format, D3DPOOL pool, CD3DTexture** ppTexture) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t dwLength, uint32_t dwUsage, uint32_t dwFvf, D3DPOOL pool,
                                       CD3DVertexBuffer** ppVertexBuffer) = 0;
    // format: D3DFMT_INDEX16 or D3DFMT_INDEX32.
    virtual HRESULT CreateIndexBuffer(uint32_t dwLength, uint32_t dwUsage, D3DFORMAT format, D3DPOOL pool,
                                      CD3DIndexBuffer** ppIndexBuffer) = 0;
    // A default-pool surface in a back-buffer format (blocks Reset while it lives).
    virtual HRESULT CreateRenderTarget(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, int32_t bLockable,
                                       CD3DSurface** ppSurface) = 0;
    // A system-memory surface (survives Reset), always lockable.
    virtual HRESULT CreateImageSurface(uint32_t nWidth, uint32_t nHeight, D3DFORMAT format,
                                       CD3DSurface** ppSurface) = 0;
    // Copies rectangles (null: the whole source) from one surface to another of the
    // same format without scaling, each to the matching point (null: the same
    // place). Either side may be the back buffer. D3DERR_INVALIDCALL for differing
    // formats, rectangles outside either surface or a depth surface.
    virtual HRESULT CopyRects(CD3DSurface* pSource, const RECT* pSourceRects, uint32_t nRects,
                              CD3DSurface* pDestination, const POINT* pDestPoints) = 0;

    // ---- Scene ------------------------------------------------------------------------
    // BeginScene twice, or EndScene without BeginScene, is D3DERR_INVALIDCALL.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the viewport (intersected with the rectangles, if any) regardless of
    // the colour-write mask and the depth and stencil write states.
    virtual HRESULT Clear(uint32_t nRects, const D3DRECT* pRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                          uint32_t dwStencil) = 0;

    // ---- Fixed-function state ---------------------------------------------------------
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* pMatrix) = 0;
    // Transform := pMatrix x transform.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* pMatrix) = 0;
    // D3DERR_INVALIDCALL when the rectangle leaves the render target.
    virtual HRESULT SetViewport(const D3DVIEWPORT8* pViewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* pViewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* pMaterial) = 0;
    // Lights are kept in world space; any index may be set, kD3DMaxLights may be on.
    virtual HRESULT SetLight(uint32_t nIndex, const D3DLIGHT8* pLight) = 0;
    virtual HRESULT GetLight(uint32_t nIndex, D3DLIGHT8* pLight) = 0;
    // Enabling a light never set gives it the default (white directional along +z).
    virtual HRESULT LightEnable(uint32_t nIndex, int32_t bEnable) = 0;
    virtual HRESULT GetLightEnable(uint32_t nIndex, int32_t* pbEnable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t dwValue) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* pdwValue) = 0;
    // Stage 0..7; a null texture makes the stage pass the colour and alpha it receives.
    virtual HRESULT SetTexture(uint32_t nStage, CD3DTexture* pTexture) = 0;
    // The texture of a stage with a new reference (null when none).
    virtual HRESULT GetTexture(uint32_t nStage, CD3DTexture** ppTexture) = 0;
    virtual HRESULT SetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t dwValue) = 0;
    virtual HRESULT GetTextureStageState(uint32_t nStage, D3DTEXTURESTAGESTATETYPE type, uint32_t* pdwValue) = 0;
    // D3D_OK and one pass when the current state can be drawn.
    virtual HRESULT ValidateDevice(uint32_t* pnPasses) = 0;

    // ---- State blocks (handles, 0 is never a valid one) ----------------------------------
    // Records the state calls made until EndStateBlock into a new block.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(uint32_t* pdwToken) = 0;
    // Sets every state the block holds.
    virtual HRESULT ApplyStateBlock(uint32_t dwToken) = 0;
    // Refreshes the block's values from the current states (the same set of states).
    virtual HRESULT CaptureStateBlock(uint32_t dwToken) = 0;
    virtual HRESULT DeleteStateBlock(uint32_t dwToken) = 0;
    // A block holding the current values of all, pixel or vertex states.
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, uint32_t* pdwToken) = 0;

    // ---- Vertices and drawing ---------------------------------------------------------
    // The vertex format of the following draws: an FVF code (no programmable shaders).
    virtual HRESULT SetVertexShader(uint32_t dwFvf) = 0;
    virtual HRESULT GetVertexShader(uint32_t* pdwFvf) = 0;
    // Stream 0 only.
    virtual HRESULT SetStreamSource(uint32_t nStream, CD3DVertexBuffer* pStreamData, uint32_t dwStride) = 0;
    virtual HRESULT GetStreamSource(uint32_t nStream, CD3DVertexBuffer** ppStreamData, uint32_t* pdwStride) = 0;
    // Index source of DrawIndexedPrimitive; indices are offset by nBaseVertexIndex.
    virtual HRESULT SetIndices(CD3DIndexBuffer* pIndexData, uint32_t nBaseVertexIndex) = 0;
    virtual HRESULT GetIndices(CD3DIndexBuffer** ppIndexData, uint32_t* pnBaseVertexIndex) = 0;
    // Draws nPrimitives from stream 0 starting at vertex nStartVertex. Outside a
    // scene, without a stream or past the buffer's end: D3DERR_INVALIDCALL. While
    // the device is lost, draws succeed and draw nothing.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t nStartVertex, uint32_t nPrimitives) = 0;
    // Indices from nStartIndex; vertices nMinIndex .. nMinIndex + nVertices - 1
    // (after the base vertex index) are the ones used.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices,
                                         uint32_t nStartIndex, uint32_t nPrimitives) = 0;
    // Draws vertices from memory; leaves no stream set afterwards, as the original did.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nPrimitives, const void* pVertexData,
                                    uint32_t dwStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t nMinIndex, uint32_t nVertices,
                                           uint32_t nPrimitives, const void* pIndexData, D3DFORMAT indexFormat,
                                           const void* pVertexData, uint32_t dwStride) = 0;
};

// ---- Creation and layer settings ------------------------------------------------------
enum class ED3DBackend
{
    Gl,        // OpenGL 2.1 through SDL2 (the game)
    Recording, // no GL: CPU pixels, call log, injected failures (tests)
};

// Chooses the backend of the Direct3D objects made from now on (default Gl).
void D3D_SetBackend(ED3DBackend backend);

// Creates the Direct3D object of the current backend; null when the SDK version
// is not D3D_SDK_VERSION or the video system cannot start.
CD3D* Direct3DCreate8(uint32_t nSdkVersion);

// Free texture memory reported where GL gives no answer (bytes; default 256 MiB).
void D3D_SetTextureMemoryFallback(uint64_t nBytes);
// Test seam: false makes the device skip the driver's memory query, as on a
// driver that gives no answer, so the fallback is used (default true).
void D3D_SetTextureMemoryQueryForTests(bool bAskDriver);
// How many presents of gl devices, since the program started, found the frame
// the same as the one on screen and so drew and swapped nothing.
uint64_t D3D_GetRepeatedFrameCount();

// Emulated device loss: puts the device into the lost state (every later
// TestCooperativeLevel and Present gives D3DERR_DEVICELOST) ...
void D3D_LoseDevice(CD3DDevice* pDevice);
// ... and out of it into the not-reset state (D3DERR_DEVICENOTRESET until a Reset
// succeeds). Does nothing to a device that is not lost.
void D3D_RegainDevice(CD3DDevice* pDevice);

// Releases an object and clears the pointer (null is fine).
template <typename T>
inline void D3D_SafeRelease(T*& pObject)
{
    if (pObject)
    {
        pObject->Release();
        pObject = nullptr;
    }
}
