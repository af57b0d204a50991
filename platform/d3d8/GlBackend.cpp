// The gl backend: an OpenGL 2.1 context on the SDL window, the back buffer (the
// window's own buffer when the sizes match, else an offscreen framebuffer scaled
// to the window on Present), render states mapped to GL state, generated
// programs for the fixed-function stages, lazy uploads of textures and buffers,
// back-buffer reads and writes with top-down rows, and the hardware cursor.
#include "platform/d3d8/GlLocal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// GL and the classic device break ties differently when a pixel centre lies
// exactly on a horizontal edge: the device keeps the top edge's pixels, GL the
// bottom edge's. With the window origin at the upper left (clip control) GL's
// rule is the device's. Without that control, geometry is moved up by this much
// (one step of the rasteriser's sub-pixel grid) so that no centre lies on an
// edge and the device's rule wins; the fragment program moves texture
// coordinates back by the same amount (kNudge there), so that texels still meet
// pixel centres exactly. That costs a derivative per texture read and keeps
// simple 2D programs off the rasteriser's fast path, so it is only the fall-back.
// ZENTHAR_GL_NO_CLIP_CONTROL in the environment forces the fall-back (tests).
constexpr float kNudgePixels = 1.0f / 256.0f;

// Values for the ClipControl call in Init. The second keeps GL's usual clip-space depth of -1 to
// 1, so that the call changes only where the window origin lies.
constexpr GLenum kGlUpperLeft = 0x8CA2;
constexpr GLenum kGlNegativeOneToOne = 0x935E;

// Indexed directly by the device's primitive type, whose values run from 1 (point list) to 6
// (triangle fan); slot 0 only pads the table. Draw does no range check, so other values must not
// reach it.
constexpr GLenum kPrimitiveModes[] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP,
                                      GL_TRIANGLE_FAN};

// Serves the depth test and the stencil test alike. D3DCMP_ALWAYS has no case of its own: it and
// unknown values take the default, which lets the pixel through.
GLenum CompareFunc(uint32_t dwFunc)
{
    switch (dwFunc)
    {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The names are crossed between the two interfaces: D3D's INCR wraps, GL's INCR clamps. With an
// 8-bit stencil at 255, INCRSAT stays at 255 through GL_INCR, while INCR goes to 0 through
// GL_INCR_WRAP.
GLenum StencilOp(uint32_t dwOp)
{
    switch (dwOp)
    {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// The two BOTH source values have no case and fall to GL_ONE. ApplyRasterState replaces both
// factors when it meets one of them, so this result must not be used alone for those values.
GLenum BlendFactor(uint32_t dwBlend)
{
    switch (dwBlend)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(uint32_t dwOp)
{
    switch (dwOp)
    {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// BindTexture uses this for both the U and the V direction. Wrapping is the default, so
// D3DTADDRESS_WRAP and unknown values repeat the texture.
GLenum AddressMode(uint32_t dwAddress)
{
    switch (dwAddress)
    {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Inverse of the upper 3x3 block, transposed (for normals); identity when singular.
void NormalMatrix(const D3DMATRIX& m, float aOut[9])
{
    // Only the upper 3x3 block counts, since a translation must not move a direction. A stretch by
    // 2 along x gives aOut[0] = 0.5, which keeps normals at right angles to the stretched surface.
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    const float fDet = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The determinant shrinks with the cube of a uniform scale: 1e-6 gives 1e-18 and is still
    // inverted, 1e-7 gives 1e-21 and takes the identity. Without this branch a flattened matrix
    // would divide by zero.
    if (std::fabs(fDet) < 1e-20f)
    {
        const float aIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(aOut, aIdentity, sizeof aIdentity);
        return;
    }
    const float r = 1.0f / fDet;
    // Inverse (row-major, row vectors) ...
    const float inv[3][3] = {{(e * i - f * h) * r, (c * h - b * i) * r, (b * f - c * e) * r},
                             {(f * g - d * i) * r, (a * i - c * g) * r, (c * d - a * f) * r},
                             {(d * h - e * g) * r, (b * g - a * h) * r, (a * e - b * d) * r}};
    // ... transposed, stored so that the shader's mat3 * n is n x inverse-transpose.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            aOut[row * 3 + col] = inv[col][row];
}

// With row vectors the result applies a first and b second, so SetUniforms passes world before
// view.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                          a.m[r][3] * b.m[3][c];
    return out;
}

// Unpacks 0xAARRGGBB into red, green, blue, alpha order, each from 0 to 1. 0x80FF4000 becomes 1.0,
// 0.251, 0.0, 0.502 (255, 64, 0 and 128 over 255).
void ColorToFloats(D3DCOLOR color, float aOut[4])
{
    aOut[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    aOut[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    aOut[2] = static_cast<float>(color & 0xFF) / 255.0f;
    aOut[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

// The GL state last set, so that unchanged states cost no GL call. Invalidate()
// forgets everything (after code that sets GL state behind the cache's back).
struct SGlStateCache
{
    // Three-valued: 0 is off, 1 is on, -1 is unknown. Enable compares them with a bool, so the
    // unknown value matches neither and forces the GL call.
    int nBlend, nDepthTest, nStencilTest, nCull, nScissor, nPolygonOffset;
    GLenum blendSource, blendDest, blendEquation;
    GLenum depthFunc;
    int nDepthMask;
    GLenum stencilFunc;
    GLint nStencilRef;
    GLuint nStencilMask;
    GLenum stencilFail, stencilZFail, stencilPass;
    GLuint nStencilWriteMask;
    uint32_t dwColorMask;
    GLenum frontFace;
    GLenum polygonMode;
    float fPolygonUnits;
    float fPointSize;
    GLint aViewport[4];
    float fDepthNear, fDepthFar;
    // For GL names the unknown value is 0xFFFFFFFF and not 0, because 0 is a real binding that
    // means nothing is bound.
    GLuint nProgram;
    GLuint aTextures[2];
    GLuint nArrayBuffer, nElementBuffer;
    // One bit for each vertex attribute location whose array is enabled; 0xFFFFFFFF means unknown.
    uint32_t dwAttribMask;

    void Invalidate()
    {
        // Bytes of 0xFF turn the integer fields into -1 or 0xFFFFFFFF, which no setter asks for,
        // so the next use of a state reaches GL. The struct must stay plain data for this: a
        // member with a constructor or a vtable would be overwritten.
        std::memset(this, 0xFF, sizeof *this);
        // The floats get values outside their real ranges in place of the byte pattern, which is a
        // NaN: polygon units lie in -31 to 0 and point sizes in 1 to 64.
        fPolygonUnits = -1e30f;
        fPointSize = -1.0f;
        fDepthNear = fDepthFar = -1.0f;
    }
};

// Runs one device's calls on one GL context. Init creates the context and must succeed before
// anything is drawn. States that the cache tracks go through the small setters; code that calls GL
// directly has to correct m_Cache itself, or a later setter will skip a call that is needed.
class CGlBackend final : public CDeviceBackend
{
public:
    explicit CGlBackend(CDevice& device) : m_Device(device) { m_Cache.Invalidate(); }
    ~CGlBackend() override;

    HRESULT Init(HWND hWnd, const D3DPRESENT_PARAMETERS& params) override;
    HRESULT Reset(const D3DPRESENT_PARAMETERS& params) override;
    HRESULT Present() override;
    void Clear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
               uint32_t dwStencil) override;
    void Draw(const SDeviceState& state, const SDrawCall& draw) override;
    void ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch) override;
    void WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch) override;
    void SetCursorImage(uint32_t dwHotX, uint32_t dwHotY, uint32_t nWidth, uint32_t nHeight,
                        const uint32_t* pArgb) override;
    void ShowCursor(bool bShow) override;
    uint64_t QueryFreeTextureMemory() override;
    void GetClientSize(HWND hWnd, uint32_t& nWidth, uint32_t& nHeight) override;
    void DeleteObjects(const std::vector<uint32_t>& aTextures, const std::vector<uint32_t>& aBuffers) override;
    uint32_t MaxTextureSize() override { return m_nMaxTextureSize; }

private:
    void MakeCurrent();
    HRESULT ConfigureBackBuffer(const D3DPRESENT_PARAMETERS& params);
    void DestroyFramebuffer();
    void BindTarget();
    void Enable(GLenum cap, int& nCached, bool bOn);
    void SetViewport(GLint x, GLint y, GLint w, GLint h);
    void SetDepthRange(float fNear, float fFar);
    void SetColorMask(uint32_t dwMask);
    void UseProgram(GLuint nProgram);
    void ApplyRasterState(const SDeviceState& state);
    SProgramKey MakeKey(const SDeviceState& state, uint32_t dwFvf, bool abHasTexture[2]) const;
    const SGlProgram* GetProgram(const SProgramKey& key);
    void SetUniforms(const SGlProgram& program, const SDeviceState& state, const SProgramKey& key);
    void BindTexture(uint32_t nUnit, CTextureImpl* pTexture, const uint32_t* adwStage);
    void UploadTexture(CTextureImpl& texture);
    GLuint PrepareBuffer(GLenum target, uint32_t& nName, uint32_t& nUploaded, uint32_t nVersion, const uint8_t* pData,
                         uint32_t nSize);
    void BindBuffer(GLenum target, GLuint nBuffer);
    void SetAttributes(uint32_t dwFvf, uint32_t dwStride, const uint8_t* pBase, const SProgramKey& key);
    void EnsureBlitProgram();

    // Held by reference, so the device must outlive this object. Present reads the current
    // parameters from it when it has to rebuild the back buffer.
    CDevice& m_Device;
    SGlFunctions m_Gl;
    SDL_Window* m_pWindow = nullptr;
    SDL_GLContext m_Context = nullptr;
    SGlStateCache m_Cache;
    // Grows by one entry for each distinct key and is emptied only with the object. Pointers from
    // GetProgram stay valid while programs are added, because map nodes do not move.
    std::map<SProgramKey, SGlProgram> m_Programs;

    uint32_t m_nWidth = 0;
    uint32_t m_nHeight = 0;
    D3DFORMAT m_Format = D3DFMT_X8R8G8B8;
    // False means that destination alpha is held at 1. Clear, the blend function, the program key
    // and ReadBackBuffer all follow this flag and must agree.
    bool m_bBackBufferAlpha = false;
    bool m_bUpperLeft = false; // the context's window origin is its upper left
    bool m_bDepth = false;
    bool m_bStencil = false;
    bool m_bWindowed = true;
    GLint m_nDefaultDepthBits = 0;
    GLint m_nDefaultStencilBits = 0;
    bool m_bUseFramebuffer = false;
    // Set by Present once the window no longer matches the back buffer. Reset clears it, so that
    // drawing can go straight to the window again if the new size fits.
    bool m_bForceFramebuffer = false;
    GLuint m_nFramebuffer = 0;
    GLuint m_nColorBuffer = 0;
    // One packed renderbuffer for both depth and stencil, so it is attached twice but deleted
    // once.
    GLuint m_nDepthBuffer = 0;
    uint32_t m_nMaxTextureSize = 4096;
    bool m_bNvxMemoryInfo = false;
    bool m_bAtiMemInfo = false;

    GLuint m_nBlitProgram = 0;
    GLuint m_nScratchTexture = 0;
    // Shared work space of packed 32-bit pixels for uploads, reads and writes. Each user resizes
    // and refills it, so nothing in it may be relied on after the call.
    std::vector<uint32_t> m_aScratch;

    SDL_Cursor* m_pCursor = nullptr;
    // What the last ShowCursor asked for, kept even while there is no image, so that
    // SetCursorImage knows whether to show a new one at once.
    bool m_bCursorShown = false;
};

// The cursor belongs to SDL and not to the GL context, so it is released even when Init never made
// a context. GL objects are deleted while their context is current, and the context is detached
// from the thread before it is deleted.
CGlBackend::~CGlBackend()
{
    if (m_pCursor)
    {
        if (m_bCursorShown)
            SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(m_pCursor);
    }
    if (m_Context)
    {
        MakeCurrent();
        for (auto& entry : m_Programs)
            if (entry.second.nProgram)
                m_Gl.DeleteProgram(entry.second.nProgram);
        if (m_nBlitProgram)
            m_Gl.DeleteProgram(m_nBlitProgram);
        if (m_nScratchTexture)
            glDeleteTextures(1, &m_nScratchTexture);
        DestroyFramebuffer();
        SDL_GL_MakeCurrent(m_pWindow, nullptr);
        SDL_GL_DeleteContext(m_Context);
    }
}

// GL calls go to whatever context is current on the thread, so the public methods that use GL
// start here. The cache needs no reset after a switch, because GL state stays with its context.
void CGlBackend::MakeCurrent()
{
    if (SDL_GL_GetCurrentContext() != m_Context)
        SDL_GL_MakeCurrent(m_pWindow, m_Context);
}

HRESULT CGlBackend::Init(HWND hWnd, const D3DPRESENT_PARAMETERS& params)
{
    m_pWindow = static_cast<SDL_Window*>(hWnd->pNativeWindow);
    // A window made without SDL_WINDOW_OPENGL is refused before anything is created. hWnd itself
    // must not be null.
    if (!m_pWindow || !(SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_OPENGL))
        return D3DERR_INVALIDCALL;
    // Set again although D3DWindow_InitVideo sets the same values: SDL's attributes are global,
    // could have changed since the window was made, and are read when the context is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    m_Context = SDL_GL_CreateContext(m_pWindow);
    if (!m_Context)
    {
        std::fprintf(stderr, "d3d8/gl: no GL context: %s\n", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    MakeCurrent();
    // The entry points are looked up with the context current, since their addresses can depend on
    // it. On failure the context is kept and the destructor deletes it.
    if (!m_Gl.Load())
        return D3DERR_NOTAVAILABLE;
    GLint nMaxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &nMaxTexture);
    m_nMaxTextureSize = nMaxTexture > 0 ? static_cast<uint32_t>(nMaxTexture) : 1024;
    // Both queries describe the framebuffer bound at the time, so they must come before
    // ConfigureBackBuffer can bind an offscreen one.
    glGetIntegerv(GL_DEPTH_BITS, &m_nDefaultDepthBits);
    glGetIntegerv(GL_STENCIL_BITS, &m_nDefaultStencilBits);
    const char* szExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (szExtensions)
    {
        m_bNvxMemoryInfo = std::strstr(szExtensions, "GL_NVX_gpu_memory_info") != nullptr;
        m_bAtiMemInfo = std::strstr(szExtensions, "GL_ATI_meminfo") != nullptr;
    }
    // The classic device's tie rule (a pixel centre on a horizontal edge belongs to
    // the triangle below it) is GL's with the window origin at the upper left;
    // without that control the geometry is nudged instead (kNudgePixels).
    m_bUpperLeft = false;
    // The outcome holds for the life of the context. The winding in ApplyRasterState, the program
    // key, the nudge in SetUniforms and the quad in WriteBackBuffer all depend on it.
    if (m_Gl.ClipControl && SDL_GL_ExtensionSupported("GL_ARB_clip_control") && !std::getenv("ZENTHAR_GL_NO_CLIP_CONTROL"))
    {
        // GL keeps errors until they are read. Old ones are drained first, so that the check after
        // the call sees only an error from that call.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        m_Gl.ClipControl(kGlUpperLeft, kGlNegativeOneToOne);
        m_bUpperLeft = glGetError() == GL_NO_ERROR;  // a refused call leaves the origin as it was
    }
    // The classic device never dithers; exact pixels need it off here too.
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return ConfigureBackBuffer(params);
}

HRESULT CGlBackend::Reset(const D3DPRESENT_PARAMETERS& params)
{
    MakeCurrent();
    m_bForceFramebuffer = false;
    return ConfigureBackBuffer(params);
}

// Binds framebuffer 0 before deleting, so code that goes on drawing must call BindTarget
// afterwards. Zeroing the names makes a second call do nothing.
void CGlBackend::DestroyFramebuffer()
{
    if (m_nFramebuffer)
    {
        m_Gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        m_Gl.DeleteFramebuffers(1, &m_nFramebuffer);
        m_Gl.DeleteRenderbuffers(1, &m_nColorBuffer);
        if (m_nDepthBuffer)
            m_Gl.DeleteRenderbuffers(1, &m_nDepthBuffer);
    }
    m_nFramebuffer = m_nColorBuffer = m_nDepthBuffer = 0;
}

// Takes over the parameters, picks direct or offscreen drawing and leaves a cleared target. Init,
// Reset and Present (after a change of window size) share it, so the earlier picture is lost in
// each case. The context must be current.
HRESULT CGlBackend::ConfigureBackBuffer(const D3DPRESENT_PARAMETERS& params)
{
    m_nWidth = params.BackBufferWidth;
    m_nHeight = params.BackBufferHeight;
    m_Format = params.BackBufferFormat;
    m_bBackBufferAlpha = m_Format == D3DFMT_A8R8G8B8;
    m_bDepth = params.EnableAutoDepthStencil != 0;
    // Stencil exists only together with D24S8 depth. Draw and Clear look at these two flags, so a
    // device made without depth does not test or clear it, although the GL buffer may have one.
    m_bStencil = m_bDepth && params.AutoDepthStencilFormat == D3DFMT_D24S8;
    m_bWindowed = params.Windowed != 0;
    // Full screen waits for the display unless told not to. A window follows the
    // display's refresh where the driver offers a swap interval (adaptive first,
    // so that a late frame is shown at once instead of a whole refresh later);
    // the framework's 16 ms frame event still paces it, and alone where the
    // driver offers none.
    if (!m_bWindowed)
        SDL_GL_SetSwapInterval(params.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    else if (SDL_GL_SetSwapInterval(-1) != 0 && SDL_GL_SetSwapInterval(1) != 0)
        SDL_GL_SetSwapInterval(0);

    int nDrawableWidth = 0;
    int nDrawableHeight = 0;
    SDL_GL_GetDrawableSize(m_pWindow, &nDrawableWidth, &nDrawableHeight);
    // Drawing directly needs a window, the exact size in drawable pixels and deep enough default
    // buffers. A 640x480 back buffer in a 640x480 window can qualify; in an 800x600 window, or
    // full screen, it goes offscreen and Present copies it over.
    const bool bDirect = m_bWindowed && !m_bForceFramebuffer && static_cast<uint32_t>(nDrawableWidth) == m_nWidth &&
                         static_cast<uint32_t>(nDrawableHeight) == m_nHeight && m_nDefaultDepthBits >= 24 &&
                         m_nDefaultStencilBits >= 8;
    DestroyFramebuffer();
    m_bUseFramebuffer = !bDirect;
    if (m_bUseFramebuffer)
    {
        m_Gl.GenFramebuffers(1, &m_nFramebuffer);
        m_Gl.BindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
        m_Gl.GenRenderbuffers(1, &m_nColorBuffer);
        m_Gl.BindRenderbuffer(GL_RENDERBUFFER, m_nColorBuffer);
        // Colour is stored as RGBA8 whatever the device's format is; ReadBackBuffer and
        // WriteBackBuffer convert from and to m_Format.
        m_Gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(m_nWidth),
                                 static_cast<GLsizei>(m_nHeight));
        m_Gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_nColorBuffer);
        m_Gl.GenRenderbuffers(1, &m_nDepthBuffer);
        m_Gl.BindRenderbuffer(GL_RENDERBUFFER, m_nDepthBuffer);
        m_Gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(m_nWidth),
                                 static_cast<GLsizei>(m_nHeight));
        m_Gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_nDepthBuffer);
        m_Gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_nDepthBuffer);
        // Allocating the storage does not tell whether the driver can render to this combination,
        // so it is asked here. On failure the objects are freed before the error goes back.
        if (m_Gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            DestroyFramebuffer();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
    }
    BindTarget();
    m_Cache.Invalidate();
    // Start from a defined picture: black, depth 1, stencil 0.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the write masks as well as the scissor, so they are opened first; a mask left
    // by an earlier draw would keep old contents.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The direct calls since the last Invalidate went past the cache, so it is forgotten once
    // more.
    m_Cache.Invalidate();
    return D3D_OK;
}

// Needed after anything that has bound another framebuffer: Draw, Clear, ReadBackBuffer and
// WriteBackBuffer assume that the target is already bound.
void CGlBackend::BindTarget()
{
    if (m_bUseFramebuffer)
        m_Gl.BindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
    else
    {
        m_Gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
}

HRESULT CGlBackend::Present()
{
    MakeCurrent();
    int nDrawableWidth = 0;
    int nDrawableHeight = 0;
    // Read again for every frame, because the window can be resized without any call to this
    // class.
    SDL_GL_GetDrawableSize(m_pWindow, &nDrawableWidth, &nDrawableHeight);
    if (m_bUseFramebuffer)
    {
        m_Gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_nFramebuffer);
        m_Gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const bool bSameSize = static_cast<uint32_t>(nDrawableWidth) == m_nWidth &&
                               static_cast<uint32_t>(nDrawableHeight) == m_nHeight;
        // A blit is cut by the scissor, hence the glDisable above. Both rectangles start at the
        // lower left, so the image is not flipped; equal sizes copy pixels exactly, others are
        // filtered.
        m_Gl.BlitFramebuffer(0, 0, static_cast<GLint>(m_nWidth), static_cast<GLint>(m_nHeight), 0, 0, nDrawableWidth,
                             nDrawableHeight, GL_COLOR_BUFFER_BIT, bSameSize ? GL_NEAREST : GL_LINEAR);
        // Scissor and colour mask were changed behind the cache, so both are marked unknown.
        m_Cache.nScissor = -1;
        m_Cache.dwColorMask = 0xFFFFFFFFu;
    }
    SDL_GL_SwapWindow(m_pWindow);
    if (!m_bUseFramebuffer &&
        (static_cast<uint32_t>(nDrawableWidth) != m_nWidth || static_cast<uint32_t>(nDrawableHeight) != m_nHeight))
    {
        // The window changed size without a Reset: draw offscreen and scale from now on.
        m_bForceFramebuffer = true;
        return ConfigureBackBuffer(m_Device.Params());
    }
    // The blit left the window as the draw target; later draws belong in the offscreen buffer
    // again.
    if (m_bUseFramebuffer)
        BindTarget();
    return D3D_OK;
}

// nCached must be the m_Cache field that belongs to cap. Nothing checks the pair, and a wrong one
// would make later calls skip changes they need.
void CGlBackend::Enable(GLenum cap, int& nCached, bool bOn)
{
    if (nCached == static_cast<int>(bOn))
        return;
    nCached = bOn;
    if (bOn)
        glEnable(cap);
    else
        glDisable(cap);
}

void CGlBackend::SetViewport(GLint x, GLint y, GLint w, GLint h)
{
    if (m_Cache.aViewport[0] == x && m_Cache.aViewport[1] == y && m_Cache.aViewport[2] == w && m_Cache.aViewport[3] == h)
        return;
    m_Cache.aViewport[0] = x;
    m_Cache.aViewport[1] = y;
    m_Cache.aViewport[2] = w;
    m_Cache.aViewport[3] = h;
    glViewport(x, y, w, h);
}

void CGlBackend::SetDepthRange(float fNear, float fFar)
{
    if (m_Cache.fDepthNear == fNear && m_Cache.fDepthFar == fFar)
        return;
    m_Cache.fDepthNear = fNear;
    m_Cache.fDepthFar = fFar;
    glDepthRange(fNear, fFar);
}

void CGlBackend::SetColorMask(uint32_t dwMask)
{
    // A back buffer without alpha keeps alpha 1, so that destination alpha reads as
    // 1: clears and copies write 1, draws write 1 (kKeyOpaqueAlpha) or blend so
    // that the destination's alpha stays. Masking alpha off instead would make
    // every pixel a read-modify-write, which llvmpipe pays dearly for.
    if (m_Cache.dwColorMask == dwMask)
        return;
    m_Cache.dwColorMask = dwMask;
    glColorMask((dwMask & D3DCOLORWRITEENABLE_RED) != 0, (dwMask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (dwMask & D3DCOLORWRITEENABLE_BLUE) != 0, (dwMask & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

void CGlBackend::UseProgram(GLuint nProgram)
{
    if (m_Cache.nProgram == nProgram)
        return;
    m_Cache.nProgram = nProgram;
    m_Gl.UseProgram(nProgram);
}

// Gathers the planes into one mask, so that each rectangle costs a single glClear. Flags for a
// depth or stencil buffer that the device lacks are dropped without an error. An empty aRects
// clears nothing, so a full clear needs the whole back buffer as a rectangle.
void CGlBackend::Clear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                       uint32_t dwStencil)
{
    MakeCurrent();
    GLbitfield mask = 0;
    if (dwFlags & D3DCLEAR_TARGET)
    {
        mask |= GL_COLOR_BUFFER_BIT;
        float aColor[4];
        ColorToFloats(color, aColor);
        glClearColor(aColor[0], aColor[1], aColor[2], m_bBackBufferAlpha ? aColor[3] : 1.0f);
        // Clears ignore the colour-write mask; alpha is written too (1 without alpha).
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_Cache.dwColorMask = 0xFFFFFFFFu;
    }
    if ((dwFlags & D3DCLEAR_ZBUFFER) && m_bDepth)
    {
        mask |= GL_DEPTH_BUFFER_BIT;
        glClearDepth(std::clamp(fZ, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        // glDepthMask was called directly, so the cached value becomes unknown and the next draw
        // that tests depth sets its own again.
        m_Cache.nDepthMask = -1;
    }
    if ((dwFlags & D3DCLEAR_STENCIL) && m_bStencil)
    {
        mask |= GL_STENCIL_BUFFER_BIT;
        glClearStencil(static_cast<GLint>(dwStencil & 0xFF));
        glStencilMask(0xFF);
        m_Cache.nStencilWriteMask = 0xFFFFFFFFu;
    }
    if (!mask)
        return;
    // A clear of the whole buffer needs no scissor (and takes GL's fast path).
    if (aRects.size() == 1 && aRects[0].left == 0 && aRects[0].top == 0 &&
        aRects[0].right == static_cast<int32_t>(m_nWidth) && aRects[0].bottom == static_cast<int32_t>(m_nHeight))
    {
        Enable(GL_SCISSOR_TEST, m_Cache.nScissor, false);
        glClear(mask);
        return;
    }
    Enable(GL_SCISSOR_TEST, m_Cache.nScissor, true);
    for (const RECT& rect : aRects)
    {
        // Rectangles count rows from the top, GL from the bottom. In a buffer 480 rows high, top
        // 10 and bottom 30 give a box that starts at row 450 and is 20 rows high.
        glScissor(rect.left, static_cast<GLint>(m_nHeight) - rect.bottom, rect.right - rect.left,
                  rect.bottom - rect.top);
        glClear(mask);
    }
}

// Maps the render states to GL for one draw. Details of a feature that is off, such as the depth
// function without a depth test, are left alone with their cached values and compared again when
// the feature comes on.
void CGlBackend::ApplyRasterState(const SDeviceState& state)
{
    const uint32_t* r = state.adwRender;
    const D3DVIEWPORT8& vp = state.viewport;
    // Turned from top-down to bottom-up rows: a viewport at Y 100 with height 200 in a 480-row
    // buffer starts at GL row 180.
    SetViewport(static_cast<GLint>(vp.X), static_cast<GLint>(m_nHeight - vp.Y - vp.Height),
                static_cast<GLint>(vp.Width), static_cast<GLint>(vp.Height));
    Enable(GL_SCISSOR_TEST, m_Cache.nScissor, false);

    const bool bBlend = r[D3DRS_ALPHABLENDENABLE] != 0;
    Enable(GL_BLEND, m_Cache.nBlend, bBlend);
    if (bBlend)
    {
        GLenum source = BlendFactor(r[D3DRS_SRCBLEND]);
        GLenum dest = BlendFactor(r[D3DRS_DESTBLEND]);
        // These two source values set both factors, and the destination state is ignored.
        if (r[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
        {
            source = GL_SRC_ALPHA;
            dest = GL_ONE_MINUS_SRC_ALPHA;
        }
        else if (r[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
        {
            source = GL_ONE_MINUS_SRC_ALPHA;
            dest = GL_SRC_ALPHA;
        }
        if (m_Cache.blendSource != source || m_Cache.blendDest != dest)
        {
            m_Cache.blendSource = source;
            m_Cache.blendDest = dest;
            // Without alpha in the back buffer its alpha stays 1 (see SetColorMask).
            if (m_bBackBufferAlpha)
                glBlendFunc(source, dest);
            else
                m_Gl.BlendFuncSeparate(source, dest, GL_ZERO, GL_ONE);
        }
        const GLenum equation = BlendEquation(r[D3DRS_BLENDOP]);
        if (m_Cache.blendEquation != equation)
        {
            m_Cache.blendEquation = equation;
            m_Gl.BlendEquation(equation);
        }
    }

    // GL writes no depth while the test is off, so the write mask matters only inside the branch
    // below. Any value other than D3DZB_FALSE counts as on.
    const bool bDepthTest = m_bDepth && r[D3DRS_ZENABLE] != D3DZB_FALSE;
    Enable(GL_DEPTH_TEST, m_Cache.nDepthTest, bDepthTest);
    if (bDepthTest)
    {
        const GLenum depthFunc = CompareFunc(r[D3DRS_ZFUNC]);
        if (m_Cache.depthFunc != depthFunc)
        {
            m_Cache.depthFunc = depthFunc;
            glDepthFunc(depthFunc);
        }
        const int nDepthMask = r[D3DRS_ZWRITEENABLE] != 0;
        if (m_Cache.nDepthMask != nDepthMask)
        {
            m_Cache.nDepthMask = nDepthMask;
            glDepthMask(nDepthMask ? GL_TRUE : GL_FALSE);
        }
    }

    const bool bStencil = m_bStencil && r[D3DRS_STENCILENABLE] != 0;
    Enable(GL_STENCIL_TEST, m_Cache.nStencilTest, bStencil);
    if (bStencil)
    {
        const GLenum func = CompareFunc(r[D3DRS_STENCILFUNC]);
        // The reference and the masks are cut to the stencil's 8 bits, which also keeps them apart
        // from the cache's unknown values.
        const GLint nRef = static_cast<GLint>(r[D3DRS_STENCILREF] & 0xFF);
        const GLuint nMask = r[D3DRS_STENCILMASK] & 0xFF;
        if (m_Cache.stencilFunc != func || m_Cache.nStencilRef != nRef || m_Cache.nStencilMask != nMask)
        {
            m_Cache.stencilFunc = func;
            m_Cache.nStencilRef = nRef;
            m_Cache.nStencilMask = nMask;
            glStencilFunc(func, nRef, nMask);
        }
        const GLenum fail = StencilOp(r[D3DRS_STENCILFAIL]);
        const GLenum zFail = StencilOp(r[D3DRS_STENCILZFAIL]);
        const GLenum pass = StencilOp(r[D3DRS_STENCILPASS]);
        if (m_Cache.stencilFail != fail || m_Cache.stencilZFail != zFail || m_Cache.stencilPass != pass)
        {
            m_Cache.stencilFail = fail;
            m_Cache.stencilZFail = zFail;
            m_Cache.stencilPass = pass;
            glStencilOp(fail, zFail, pass);
        }
        const GLuint nWriteMask = r[D3DRS_STENCILWRITEMASK] & 0xFF;
        if (m_Cache.nStencilWriteMask != nWriteMask)
        {
            m_Cache.nStencilWriteMask = nWriteMask;
            glStencilMask(nWriteMask);
        }
    }

    SetColorMask(r[D3DRS_COLORWRITEENABLE] & 0xF);

    // The image is not flipped on its way to the screen, so a triangle that turns
    // clockwise on screen does so for GL too.
    const uint32_t dwCull = r[D3DRS_CULLMODE];
    Enable(GL_CULL_FACE, m_Cache.nCull, dwCull == D3DCULL_CW || dwCull == D3DCULL_CCW);
    if (dwCull == D3DCULL_CW || dwCull == D3DCULL_CCW)
    {
        // GL culls back faces; the front face is the winding that stays.
        // With the upper-left origin GL reverses its sense of facing.
        const GLenum front = (dwCull == D3DCULL_CCW) != m_bUpperLeft ? GL_CW : GL_CCW;
        // With GL's usual origin, D3DCULL_CCW makes GL_CW the front, so counter-clockwise
        // triangles are dropped; with the upper-left origin the same state gives GL_CCW.
        // glCullFace needs no cache field, because GL_BACK is the only value used.
        if (m_Cache.frontFace != front)
        {
            m_Cache.frontFace = front;
            glFrontFace(front);
            glCullFace(GL_BACK);
        }
    }

    const GLenum polygonMode = r[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                               : r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                        : GL_FILL;
    if (m_Cache.polygonMode != polygonMode)
    {
        m_Cache.polygonMode = polygonMode;
        glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    }

    // Depth bias 0..16 pulls the surface towards the viewer.
    const float fUnits = -static_cast<float>(r[D3DRS_ZBIAS] & 0x1F);
    // A bias of 4 becomes -4 units. A bias of 0 becomes negative zero, which still compares equal
    // to 0.0f and so turns the offset off.
    Enable(GL_POLYGON_OFFSET_FILL, m_Cache.nPolygonOffset, fUnits != 0.0f);
    if (fUnits != 0.0f && m_Cache.fPolygonUnits != fUnits)
    {
        m_Cache.fPolygonUnits = fUnits;
        glPolygonOffset(0.0f, fUnits);
    }

    // The state holds the bits of a float in a 32-bit integer. The clamp makes a size of 0 draw as
    // one pixel.
    const float fPointSize = std::clamp(D3DBitsFloat(r[D3DRS_POINTSIZE]), 1.0f, 64.0f);
    if (m_Cache.fPointSize != fPointSize)
    {
        m_Cache.fPointSize = fPointSize;
        glPointSize(fPointSize);
    }
}

// Reduces the state to what the generated program's code depends on. Values that only feed
// uniforms, such as colours and fog distances, stay out, because each distinct key costs a program
// build. For the same reason the details of lighting, fog and alpha test are stored only while the
// feature is on.
SProgramKey CGlBackend::MakeKey(const SDeviceState& state, uint32_t dwFvf, bool abHasTexture[2]) const
{
    SProgramKey key;
    const uint32_t* r = state.adwRender;
    // Vertices with XYZRHW are already in screen space, so they are neither lit nor given vertex
    // fog below.
    const bool bPretransformed = (dwFvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    key.a[kKeyFvf] = dwFvf;
    const bool bLighting = !bPretransformed && r[D3DRS_LIGHTING] != 0;
    if (bLighting)
    {
        key.a[kKeyLighting] = 1;
        uint32_t nLights = 0;
        for (const auto& entry : state.lights)
            if (entry.second.bEnabled && nLights < kD3DMaxLights)
            {
                // Two bits for each light, in the order of state.lights. A directional light (3)
                // followed by a point light (1) gives 3 | 1 << 2 = 7. SetUniforms walks the lights
                // in the same order and also skips disabled ones, so its slot i matches the type
                // stored here; change both together.
                key.a[kKeyLightTypes] |= (static_cast<uint32_t>(entry.second.light.Type) & 3u) << (2 * nLights);
                ++nLights;
            }
        key.a[kKeyLightCount] = nLights;
        key.a[kKeyLocalViewer] = r[D3DRS_LOCALVIEWER] != 0;
        key.a[kKeyNormalize] = r[D3DRS_NORMALIZENORMALS] != 0;
        // A colour source that the vertex does not carry falls back to the material.
        auto source = [&](D3DRENDERSTATETYPE rs) -> uint32_t {
            const uint32_t dwSource = r[rs];
            if (!r[D3DRS_COLORVERTEX])
                return D3DMCS_MATERIAL;
            if (dwSource == D3DMCS_COLOR1 && (dwFvf & D3DFVF_DIFFUSE))
                return D3DMCS_COLOR1;
            if (dwSource == D3DMCS_COLOR2 && (dwFvf & D3DFVF_SPECULAR))
                return D3DMCS_COLOR2;
            return D3DMCS_MATERIAL;
        };
        // Two bits for each source. Diffuse from COLOR1 (1), specular from COLOR2 (2), ambient
        // from COLOR1 and emissive from the material (0) give 1 | 8 | 16 = 25.
        key.a[kKeyMaterialSources] = source(D3DRS_DIFFUSEMATERIALSOURCE) |
                                     (source(D3DRS_SPECULARMATERIALSOURCE) << 2) |
                                     (source(D3DRS_AMBIENTMATERIALSOURCE) << 4) |
                                     (source(D3DRS_EMISSIVEMATERIALSOURCE) << 6);
    }
    key.a[kKeySpecularAdd] = r[D3DRS_SPECULARENABLE] != 0;
    // While blending is on, the separate blend function in ApplyRasterState keeps the
    // destination's alpha instead, so this is set only with blending off.
    key.a[kKeyOpaqueAlpha] = !m_bBackBufferAlpha && !r[D3DRS_ALPHABLENDENABLE];
    key.a[kKeyUpperLeft] = m_bUpperLeft;
    // An alpha test that passes everything needs the same program as no test at all.
    if (r[D3DRS_ALPHATESTENABLE] && r[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        key.a[kKeyAlphaFunc] = r[D3DRS_ALPHAFUNC];
    if (r[D3DRS_FOGENABLE])
    {
        // Table fog wins when both modes are set. Vertex fog needs untransformed vertices, so
        // XYZRHW without a table mode takes its factor from the specular alpha.
        if (r[D3DRS_FOGTABLEMODE] != D3DFOG_NONE)
        {
            key.a[kKeyFogMode] = r[D3DRS_FOGTABLEMODE];
            key.a[kKeyFogSource] = 0;
        }
        else if (r[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !bPretransformed)
        {
            key.a[kKeyFogMode] = r[D3DRS_FOGVERTEXMODE];
            key.a[kKeyFogSource] = 1;
            key.a[kKeyFogRange] = r[D3DRS_RANGEFOGENABLE] != 0;
        }
        else
            key.a[kKeyFogSource] = 2; // fog factor in the specular alpha
    }
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
    {
        const uint32_t* t = state.adwStage[nStage];
        // The first disabled stage ends the chain: with stage 0 off, stage 1 has no effect
        // whatever it holds. Draw later tests the stored colour operation for 0 to see whether a
        // stage is in use.
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        uint32_t* pStage = &key.a[kKeyStage0 + nStage * 8];
        pStage[0] = t[D3DTSS_COLOROP];
        pStage[1] = t[D3DTSS_COLORARG0];
        pStage[2] = t[D3DTSS_COLORARG1];
        pStage[3] = t[D3DTSS_COLORARG2];
        pStage[4] = t[D3DTSS_ALPHAOP];
        pStage[5] = t[D3DTSS_ALPHAARG0];
        pStage[6] = t[D3DTSS_ALPHAARG1];
        pStage[7] = t[D3DTSS_ALPHAARG2];
        // Bit 0 tells whether a texture is set, bits 1 to 3 hold the coordinate index and bit 5
        // selects the temporary register as the result. A texture with index 1 and the normal
        // result gives 1 | 2 = 3; with D3DTA_TEMP it is 35.
        key.a[kKeyStageExtra + nStage] = (abHasTexture[nStage] ? 1u : 0u) |
                                         ((t[D3DTSS_TEXCOORDINDEX] & 0x7u) << 1) |
                                         ((t[D3DTSS_RESULTARG] == D3DTA_TEMP ? 1u : 0u) << 5);
    }
    return key;
}

// Builds a program the first time its key turns up, so that draw takes longer than later ones. A
// failed build stays in the map with the name 0 and gives null on later calls without being tried
// again.
const SGlProgram* CGlBackend::GetProgram(const SProgramKey& key)
{
    auto it = m_Programs.find(key);
    if (it == m_Programs.end())
    {
        it = m_Programs.emplace(key, BuildProgram(m_Gl, key)).first;
        m_Cache.nProgram = 0xFFFFFFFFu; // BuildProgram made its program current
    }
    return it->second.nProgram ? &it->second : nullptr;
}

// The program must already be current, because GL sends uniforms to the program in use. Values are
// sent anew for each draw and are not cached.
void CGlBackend::SetUniforms(const SGlProgram& program, const SDeviceState& state, const SProgramKey& key)
{
    const D3DVIEWPORT8& vp = state.viewport;
    const uint32_t* r = state.adwRender;
    const D3DMATRIX worldView = Multiply(state.aTransforms[kTransformWorld], state.aTransforms[kTransformView]);
    // These matrices are row-major and made for row vectors. GL reads the same floats as columns,
    // which gives the transposed matrix that multiplying a column vector needs, so no transpose is
    // asked for.
    m_Gl.UniformMatrix4fv(program.uWorldView, 1, GL_FALSE, &worldView.m[0][0]);
    m_Gl.UniformMatrix4fv(program.uProj, 1, GL_FALSE, &state.aTransforms[kTransformProjection].m[0][0]);
    m_Gl.Uniform4f(program.uScreen, static_cast<float>(vp.X), static_cast<float>(vp.Y), static_cast<float>(vp.Width),
                   static_cast<float>(vp.Height));
    // x: half a pixel right (transformed vertices); y: the nudge of kNudgePixels up
    // (the half pixel down is in the shader).
    m_Gl.Uniform2f(program.uHalfPixel, 1.0f / static_cast<float>(vp.Width),
                   m_bUpperLeft ? 0.0f : 2.0f * kNudgePixels / static_cast<float>(vp.Height));
    float aColor[4];
    ColorToFloats(r[D3DRS_TEXTUREFACTOR], aColor);
    m_Gl.Uniform4fv(program.uTFactor, 1, aColor);
    m_Gl.Uniform1f(program.uAlphaRef, static_cast<float>(r[D3DRS_ALPHAREF] & 0xFF));
    ColorToFloats(r[D3DRS_FOGCOLOR], aColor);
    m_Gl.Uniform3f(program.uFogColor, aColor[0], aColor[1], aColor[2]);
    m_Gl.Uniform3f(program.uFogParams, D3DBitsFloat(r[D3DRS_FOGSTART]), D3DBitsFloat(r[D3DRS_FOGEND]),
                   D3DBitsFloat(r[D3DRS_FOGDENSITY]));
    if (!key.a[kKeyLighting])
        return;
    float aNormal[9];
    NormalMatrix(worldView, aNormal);
    m_Gl.UniformMatrix3fv(program.uNormalMat, 1, GL_FALSE, aNormal);
    ColorToFloats(r[D3DRS_AMBIENT], aColor);
    m_Gl.Uniform4fv(program.uAmbient, 1, aColor);
    const D3DMATERIAL8& m = state.material;
    // Each material colour is sent as four floats from the address of r, which relies on r, g, b
    // and a lying next to each other.
    m_Gl.Uniform4fv(program.uMatDiffuse, 1, &m.Diffuse.r);
    m_Gl.Uniform4fv(program.uMatAmbient, 1, &m.Ambient.r);
    m_Gl.Uniform4fv(program.uMatSpecular, 1, &m.Specular.r);
    m_Gl.Uniform4fv(program.uMatEmissive, 1, &m.Emissive.r);
    m_Gl.Uniform1f(program.uMatPower, m.Power);
    const uint32_t nLights = key.a[kKeyLightCount];
    if (nLights == 0)
        return;
    float aDiffuse[kD3DMaxLights][4];
    float aSpecular[kD3DMaxLights][4];
    float aAmbient[kD3DMaxLights][4];
    float aPosition[kD3DMaxLights][3];
    float aDirection[kD3DMaxLights][3];
    float aAttenuation[kD3DMaxLights][4];
    float aSpot[kD3DMaxLights][4];
    const D3DMATRIX& view = state.aTransforms[kTransformView];
    uint32_t i = 0;
    for (const auto& entry : state.lights)
    {
        if (!entry.second.bEnabled || i >= nLights)
            continue;
        const D3DLIGHT8& light = entry.second.light;
        std::memcpy(aDiffuse[i], &light.Diffuse, sizeof aDiffuse[i]);
        std::memcpy(aSpecular[i], &light.Specular, sizeof aSpecular[i]);
        std::memcpy(aAmbient[i], &light.Ambient, sizeof aAmbient[i]);
        // Lights are given in world space; the shader lights in view space.
        const D3DVECTOR& p = light.Position;
        const D3DVECTOR& d = light.Direction;
        for (int c = 0; c < 3; ++c)
        {
            // A position is a point and takes the view's translation from row 3; a direction is
            // not and leaves it out.
            aPosition[i][c] = p.x * view.m[0][c] + p.y * view.m[1][c] + p.z * view.m[2][c] + view.m[3][c];
            aDirection[i][c] = d.x * view.m[0][c] + d.y * view.m[1][c] + d.z * view.m[2][c];
        }
        aAttenuation[i][0] = light.Attenuation0;
        aAttenuation[i][1] = light.Attenuation1;
        aAttenuation[i][2] = light.Attenuation2;
        aAttenuation[i][3] = light.Range;
        // Theta and Phi are full cone angles, so half of each is used. A Theta of 1.571 (90
        // degrees) gives cos(0.785) = 0.707, and a wider cone gives a smaller cosine.
        aSpot[i][0] = std::cos(light.Theta * 0.5f);
        aSpot[i][1] = std::cos(light.Phi * 0.5f);
        aSpot[i][2] = light.Falloff;
        aSpot[i][3] = 0.0f;
        ++i;
    }
    const GLsizei n = static_cast<GLsizei>(nLights);
    m_Gl.Uniform4fv(program.uLightDiffuse, n, &aDiffuse[0][0]);
    m_Gl.Uniform4fv(program.uLightSpecular, n, &aSpecular[0][0]);
    m_Gl.Uniform4fv(program.uLightAmbient, n, &aAmbient[0][0]);
    m_Gl.Uniform3fv(program.uLightPosition, n, &aPosition[0][0]);
    m_Gl.Uniform3fv(program.uLightDirection, n, &aDirection[0][0]);
    m_Gl.Uniform4fv(program.uLightAttenuation, n, &aAttenuation[0][0]);
    m_Gl.Uniform4fv(program.uLightSpot, n, &aSpot[0][0]);
}

// Sends every level again even if only one has changed, then records the version so that
// BindTexture skips the upload until the next change. The texture must be bound on the active
// unit, because glTexImage2D works on that binding.
void CGlBackend::UploadTexture(CTextureImpl& texture)
{
    const uint32_t nVersion = texture.Version();
    for (uint32_t nLevel = 0; nLevel < texture.LevelCount(); ++nLevel)
    {
        STextureLevel& level = texture.Level(nLevel);
        const void* pPixels = level.aPixels.data();
        // Pixels already in the 32-bit layout go to GL straight from the level, so their rows must
        // be exactly nWidth pixels apart. Other formats are converted into the scratch buffer,
        // from source rows nPitch bytes apart to packed rows.
        if (texture.Format() != D3DFMT_A8R8G8B8)
        {
            m_aScratch.resize(static_cast<size_t>(level.nWidth) * level.nHeight);
            for (uint32_t y = 0; y < level.nHeight; ++y)
                ConvertRowToArgb(texture.Format(), level.aPixels.data() + static_cast<size_t>(y) * level.nPitch,
                                 &m_aScratch[static_cast<size_t>(y) * level.nWidth], level.nWidth);
            pPixels = m_aScratch.data();
        }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(nLevel), GL_RGBA8, static_cast<GLsizei>(level.nWidth),
                     static_cast<GLsizei>(level.nHeight), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pPixels);
    }
    texture.m_nUploadedVersion = nVersion;
}

// Creates, binds and uploads the texture as needed, then sets its sampling. The unit is made
// active even when the binding is unchanged, since the parameter and upload calls act on the
// active unit. A null pTexture binds 0.
void CGlBackend::BindTexture(uint32_t nUnit, CTextureImpl* pTexture, const uint32_t* adwStage)
{
    m_Gl.ActiveTexture(GL_TEXTURE0 + nUnit);
    const GLuint nName = pTexture ? pTexture->m_nGlName : 0;
    bool bNew = false;
    if (pTexture && nName == 0)
    {
        glGenTextures(1, &pTexture->m_nGlName);
        bNew = true;
    }
    const GLuint nBind = pTexture ? pTexture->m_nGlName : 0;
    if (m_Cache.aTextures[nUnit] != nBind)
    {
        m_Cache.aTextures[nUnit] = nBind;
        glBindTexture(GL_TEXTURE_2D, nBind);
    }
    if (!pTexture)
        return;
    // GL otherwise expects levels down to 1x1 and treats a shorter chain as incomplete when it
    // mipmaps. Three levels give a highest level of 2.
    if (bNew)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(pTexture->LevelCount() - 1));
    if (pTexture->m_nUploadedVersion != pTexture->Version())
        UploadTexture(*pTexture);

    // Mipmapping needs more than one level as well as a mip filter. The >= tests below treat
    // filters above linear, such as anisotropic, as linear.
    const bool bMip = pTexture->LevelCount() > 1 && adwStage[D3DTSS_MIPFILTER] != D3DTEXF_NONE;
    const bool bMinLinear = adwStage[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    GLenum minFilter = bMinLinear ? GL_LINEAR : GL_NEAREST;
    if (bMip)
    {
        const bool bMipLinear = adwStage[D3DTSS_MIPFILTER] >= D3DTEXF_LINEAR;
        minFilter = bMinLinear ? (bMipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                               : (bMipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    }
    // In GL 2.1 filters and address modes belong to the texture object, while the device sets them
    // for each stage. The values last sent are therefore kept with the texture, in this order, and
    // only differences reach GL.
    const uint32_t adwParams[6] = {
        minFilter,
        adwStage[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? static_cast<uint32_t>(GL_LINEAR)
                                                     : static_cast<uint32_t>(GL_NEAREST),
        AddressMode(adwStage[D3DTSS_ADDRESSU]),
        AddressMode(adwStage[D3DTSS_ADDRESSV]),
        adwStage[D3DTSS_MIPMAPLODBIAS],
        adwStage[D3DTSS_BORDERCOLOR],
    };
    if (!pTexture->m_bGlParamsValid || adwParams[0] != pTexture->m_adwGlParams[0])
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(adwParams[0]));
    if (!pTexture->m_bGlParamsValid || adwParams[1] != pTexture->m_adwGlParams[1])
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(adwParams[1]));
    if (!pTexture->m_bGlParamsValid || adwParams[2] != pTexture->m_adwGlParams[2])
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(adwParams[2]));
    if (!pTexture->m_bGlParamsValid || adwParams[3] != pTexture->m_adwGlParams[3])
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(adwParams[3]));
    if (!pTexture->m_bGlParamsValid || adwParams[4] != pTexture->m_adwGlParams[4])
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, D3DBitsFloat(adwParams[4]));
    if (!pTexture->m_bGlParamsValid || adwParams[5] != pTexture->m_adwGlParams[5])
    {
        float aBorder[4];
        ColorToFloats(adwParams[5], aBorder);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, aBorder);
    }
    std::memcpy(pTexture->m_adwGlParams, adwParams, sizeof adwParams);
    pTexture->m_bGlParamsValid = true;
}

// Targets other than GL_ARRAY_BUFFER use the element field, so only these two kinds may be passed.
void CGlBackend::BindBuffer(GLenum target, GLuint nBuffer)
{
    GLuint& nCached = target == GL_ARRAY_BUFFER ? m_Cache.nArrayBuffer : m_Cache.nElementBuffer;
    if (nCached == nBuffer)
        return;
    nCached = nBuffer;
    m_Gl.BindBuffer(target, nBuffer);
}

// nName and nUploaded refer to fields of the caller's buffer object, which thus remembers its GL
// name and the version sent. The buffer is left bound even when nothing is uploaded, because the
// attribute pointers or index offsets that follow depend on it.
GLuint CGlBackend::PrepareBuffer(GLenum target, uint32_t& nName, uint32_t& nUploaded, uint32_t nVersion,
                                 const uint8_t* pData, uint32_t nSize)
{
    if (nName == 0)
        m_Gl.GenBuffers(1, &nName);
    BindBuffer(target, nName);
    if (nUploaded != nVersion)
    {
        m_Gl.BufferData(target, nSize, pData, GL_DYNAMIC_DRAW);
        nUploaded = nVersion;
    }
    return nName;
}

// Walks the vertex in FVF order and adds up the offsets: position, normal, diffuse and one texture
// set lie at 0, 12, 24 and 28, in 36 bytes. The array buffer must be bound before the call, since
// GL ties each pointer to the buffer bound at that moment.
void CGlBackend::SetAttributes(uint32_t dwFvf, uint32_t dwStride, const uint8_t* pBase, const SProgramKey& key)
{
    uint32_t dwMask = 0;
    // pBase is null for a buffer object: the pointers are offsets into it.
    auto attribute = [&](GLuint nLocation, GLint nSize, GLenum type, GLboolean bNormalized, uint32_t nOffset) {
        m_Gl.VertexAttribPointer(nLocation, nSize, type, bNormalized, static_cast<GLsizei>(dwStride),
                                 reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pBase) + nOffset));
        dwMask |= 1u << nLocation;
    };
    uint32_t nOffset = 0;
    const uint32_t dwPosition = dwFvf & D3DFVF_POSITION_MASK;
    if (dwPosition == D3DFVF_XYZRHW)
    {
        attribute(kAttribPosition, 4, GL_FLOAT, GL_FALSE, 0);
        nOffset = 16;
    }
    else
    {
        // The position types are 2 apart, so the count of weights follows from the distance to
        // XYZRHW. XYZB3 lies three steps above it: 3 weights of 4 bytes are skipped and the next
        // field starts at 12 + 12 = 24.
        attribute(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 0);
        // XYZB1..XYZB5: one to five blend weights after x, y, z (unused: no vertex blending).
        nOffset = 12 + (dwPosition >= D3DFVF_XYZB1 ? (dwPosition - D3DFVF_XYZRHW) / 2 * 4 : 0);
    }
    if (dwFvf & D3DFVF_NORMAL)
    {
        // Without lighting the normal is not passed on, but its 12 bytes still count towards the
        // offsets after it.
        if (key.a[kKeyLighting])
            attribute(kAttribNormal, 3, GL_FLOAT, GL_FALSE, nOffset);
        nOffset += 12;
    }
    // The size in the vertex is stepped over; ApplyRasterState sets one point size for the whole
    // draw.
    if (dwFvf & D3DFVF_PSIZE)
        nOffset += 4;
    if (dwFvf & D3DFVF_DIFFUSE)
    {
        // The four bytes are scaled to 0 to 1 in memory order, so on a little-endian machine the
        // first component is blue and not red.
        attribute(kAttribDiffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, nOffset);
        nOffset += 4;
    }
    if (dwFvf & D3DFVF_SPECULAR)
    {
        attribute(kAttribSpecular, 4, GL_UNSIGNED_BYTE, GL_TRUE, nOffset);
        nOffset += 4;
    }
    const uint32_t nSets = (dwFvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < nSets; ++i)
    {
        attribute(kAttribTex0 + i, 2, GL_FLOAT, GL_FALSE, nOffset);
        nOffset += 8;
    }
    if (dwMask != m_Cache.dwAttribMask)
    {
        // Only locations that differ from the cached mask are switched. When that mask is unknown,
        // each location gets an explicit call.
        for (GLuint nLocation = 0; nLocation < 12; ++nLocation)
        {
            const bool bWanted = (dwMask >> nLocation) & 1u;
            const bool bHad = m_Cache.dwAttribMask != 0xFFFFFFFFu && ((m_Cache.dwAttribMask >> nLocation) & 1u);
            if (bWanted && (!bHad || m_Cache.dwAttribMask == 0xFFFFFFFFu))
                m_Gl.EnableVertexAttribArray(nLocation);
            else if (!bWanted && (bHad || m_Cache.dwAttribMask == 0xFFFFFFFFu))
                m_Gl.DisableVertexAttribArray(nLocation);
        }
        m_Cache.dwAttribMask = dwMask;
    }
}

// The order of the steps matters: a program is current before its uniforms are set, and a buffer
// is bound before pointers into it are. Without a usable program the draw is dropped silently.
void CGlBackend::Draw(const SDeviceState& state, const SDrawCall& draw)
{
    MakeCurrent();
    ApplyRasterState(state);
    const bool bPretransformed = (draw.dwFvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Screen-space vertices carry their final depth.
    if (bPretransformed)
        SetDepthRange(0.0f, 1.0f);
    else
        SetDepthRange(state.viewport.MinZ, state.viewport.MaxZ);

    bool abHasTexture[2] = {state.apTextures[0] != nullptr, state.apTextures[1] != nullptr};
    const SProgramKey key = MakeKey(state, draw.dwFvf, abHasTexture);
    const SGlProgram* pProgram = GetProgram(key);
    if (!pProgram)
        return;
    UseProgram(pProgram->nProgram);
    SetUniforms(*pProgram, state, key);
    // Units of stages that are off or have no texture keep their old binding; the key already
    // records which stages have one.
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
        if (abHasTexture[nStage] && key.a[kKeyStage0 + nStage * 8] != 0)
            BindTexture(nStage, state.apTextures[nStage], state.adwStage[nStage]);

    const uint8_t* pBase = nullptr;
    if (draw.pVertexBuffer)
    {
        CVertexBufferImpl& buffer = *draw.pVertexBuffer;
        PrepareBuffer(GL_ARRAY_BUFFER, buffer.m_nGlName, buffer.m_nUploadedVersion, buffer.Version(), buffer.Data(),
                      buffer.Size());
    }
    else
    {
        // With no array buffer bound, pBase is a real address and GL reads the vertices from
        // memory during the draw call.
        BindBuffer(GL_ARRAY_BUFFER, 0);
        pBase = draw.pVertexMemory;
    }
    const GLenum mode = kPrimitiveModes[draw.type];
    if (!draw.bIndexed)
    {
        SetAttributes(draw.dwFvf, draw.dwStride, pBase, key);
        glDrawArrays(mode, static_cast<GLint>(draw.nFirstVertex), static_cast<GLsizei>(draw.nVertexCount));
        return;
    }
    // GL 2.1 has no base vertex for indexed draws, so the attributes start that many vertices
    // later: a base of 100 with a stride of 32 moves them by 3200 bytes.
    SetAttributes(draw.dwFvf, draw.dwStride,
                  reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(pBase) +
                                                   static_cast<uintptr_t>(draw.nBaseVertex) * draw.dwStride),
                  key);
    // nStartIndex counts indices but GL takes a byte offset: start 6 lies at byte 12 with 16-bit
    // indices and at byte 24 with 32-bit ones.
    const size_t nIndexBytes = draw.bIndex32 ? 4 : 2;
    const uint8_t* pIndices = nullptr;
    if (draw.pIndexBuffer)
    {
        CIndexBufferImpl& buffer = *draw.pIndexBuffer;
        PrepareBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.m_nGlName, buffer.m_nUploadedVersion, buffer.Version(),
                      buffer.Data(), buffer.Size());
    }
    else
    {
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        pIndices = static_cast<const uint8_t*>(draw.pIndexMemory);
    }
    glDrawElements(mode, static_cast<GLsizei>(draw.nVertexCount), draw.bIndex32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pIndices) + draw.nStartIndex * nIndexBytes));
}

// Copies a rectangle out in the device's format, top row first. pDest is where the top row goes,
// and nPitch is signed, so rows may also run towards lower addresses.
void CGlBackend::ReadBackBuffer(const RECT& rect, uint8_t* pDest, int32_t nPitch)
{
    MakeCurrent();
    const uint32_t nWidth = static_cast<uint32_t>(rect.right - rect.left);
    const uint32_t nHeight = static_cast<uint32_t>(rect.bottom - rect.top);
    m_aScratch.resize(static_cast<size_t>(nWidth) * nHeight);
    BindBuffer(GL_ARRAY_BUFFER, 0);
    glReadPixels(rect.left, static_cast<GLint>(m_nHeight) - rect.bottom, static_cast<GLsizei>(nWidth),
                 static_cast<GLsizei>(nHeight), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_aScratch.data());
    // GL's rows run bottom to top.
    for (uint32_t y = 0; y < nHeight; ++y)
    {
        // With nHeight 3, output row 0 comes from scratch row 2.
        uint32_t* pRow = &m_aScratch[static_cast<size_t>(nHeight - 1 - y) * nWidth];
        if (!m_bBackBufferAlpha)
            for (uint32_t x = 0; x < nWidth; ++x)
                pRow[x] |= 0xFF000000u;
        ConvertRowFromArgb(m_Format, pRow, pDest + static_cast<ptrdiff_t>(y) * nPitch, nWidth);
    }
}

// Built on the first write and kept until the destructor. The attribute locations are bound before
// linking, because a later binding would not affect the linked program. The sampler is set just
// once, since uniform values stay with their program.
void CGlBackend::EnsureBlitProgram()
{
    if (m_nBlitProgram)
        return;
    const char* szVertex = "#version 120\nattribute vec2 aPosition;\nattribute vec2 aTex0;\nvarying vec2 vTex;\n"
                           "void main() { vTex = aTex0; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
    const char* szFragment = "#version 120\nuniform sampler2D uTex0;\nvarying vec2 vTex;\n"
                             "void main() { gl_FragColor = texture2D(uTex0, vTex); }\n";
    GLuint nVertex = m_Gl.CreateShader(GL_VERTEX_SHADER);
    m_Gl.ShaderSource(nVertex, 1, &szVertex, nullptr);
    m_Gl.CompileShader(nVertex);
    GLuint nFragment = m_Gl.CreateShader(GL_FRAGMENT_SHADER);
    m_Gl.ShaderSource(nFragment, 1, &szFragment, nullptr);
    m_Gl.CompileShader(nFragment);
    m_nBlitProgram = m_Gl.CreateProgram();
    m_Gl.AttachShader(m_nBlitProgram, nVertex);
    m_Gl.AttachShader(m_nBlitProgram, nFragment);
    m_Gl.BindAttribLocation(m_nBlitProgram, kAttribPosition, "aPosition");
    m_Gl.BindAttribLocation(m_nBlitProgram, kAttribTex0, "aTex0");
    m_Gl.LinkProgram(m_nBlitProgram);
    // GL keeps attached shaders alive as long as the program needs them, so their names can be
    // given up now.
    m_Gl.DeleteShader(nVertex);
    m_Gl.DeleteShader(nFragment);
    m_Gl.UseProgram(m_nBlitProgram);
    m_Gl.Uniform1i(m_Gl.GetUniformLocation(m_nBlitProgram, "uTex0"), 0);
    m_Cache.nProgram = m_nBlitProgram;
}

// Puts pixels into the back buffer by drawing a textured quad, which works the same for the window
// and the offscreen buffer. Each state it touches goes through the cache or is recorded there, so
// that the next Draw restores what it needs.
void CGlBackend::WriteBackBuffer(const RECT& rect, const uint8_t* pSource, int32_t nPitch)
{
    MakeCurrent();
    const uint32_t nWidth = static_cast<uint32_t>(rect.right - rect.left);
    const uint32_t nHeight = static_cast<uint32_t>(rect.bottom - rect.top);
    m_aScratch.resize(static_cast<size_t>(nWidth) * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y)
        ConvertRowToArgb(m_Format, pSource + static_cast<ptrdiff_t>(y) * nPitch,
                         &m_aScratch[static_cast<size_t>(y) * nWidth], nWidth);
    EnsureBlitProgram();
    UseProgram(m_nBlitProgram);
    m_Gl.ActiveTexture(GL_TEXTURE0);
    if (!m_nScratchTexture)
        glGenTextures(1, &m_nScratchTexture);
    glBindTexture(GL_TEXTURE_2D, m_nScratchTexture);
    // Bound directly, so the cache must learn the name; otherwise the next BindTexture on unit 0
    // could skip a bind it needs.
    m_Cache.aTextures[0] = m_nScratchTexture;
    // One texel meets one pixel, and nearest filtering keeps the values exact.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(nWidth), static_cast<GLsizei>(nHeight), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, m_aScratch.data());

    // A plain copy: no test, no blending, every channel written.
    Enable(GL_BLEND, m_Cache.nBlend, false);
    Enable(GL_DEPTH_TEST, m_Cache.nDepthTest, false);
    Enable(GL_STENCIL_TEST, m_Cache.nStencilTest, false);
    Enable(GL_CULL_FACE, m_Cache.nCull, false);
    Enable(GL_SCISSOR_TEST, m_Cache.nScissor, false);
    Enable(GL_POLYGON_OFFSET_FILL, m_Cache.nPolygonOffset, false);
    if (m_Cache.polygonMode != GL_FILL)
    {
        m_Cache.polygonMode = GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    SetColorMask(0xF);
    SetViewport(0, 0, static_cast<GLint>(m_nWidth), static_cast<GLint>(m_nHeight));
    // Edges on whole GL pixels: no pixel centre lies on an edge, texel centres meet pixel centres.
    const float fLeft = 2.0f * static_cast<float>(rect.left) / static_cast<float>(m_nWidth) - 1.0f;
    // In a buffer 640 pixels wide, left 160 and right 480 become -0.5 and 0.5.
    const float fRight = 2.0f * static_cast<float>(rect.right) / static_cast<float>(m_nWidth) - 1.0f;
    // With the upper-left origin GL turns clip-space y around, so the sign is turned too and the
    // image lands the same way up.
    const float fYSign = m_bUpperLeft ? -1.0f : 1.0f;
    const float fTop = fYSign * (1.0f - 2.0f * static_cast<float>(rect.top) / static_cast<float>(m_nHeight));
    const float fBottom = fYSign * (1.0f - 2.0f * static_cast<float>(rect.bottom) / static_cast<float>(m_nHeight));
    const float aVertices[] = {fLeft, fTop, 0.0f, 0.0f, fRight, fTop, 1.0f, 0.0f,
                               fLeft, fBottom, 0.0f, 1.0f, fRight, fBottom, 1.0f, 1.0f};
    // The corners are read straight from the local array, so no array buffer may be bound; GL has
    // read them by the time glDrawArrays returns.
    BindBuffer(GL_ARRAY_BUFFER, 0);
    m_Gl.VertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, 16, aVertices);
    m_Gl.VertexAttribPointer(kAttribTex0, 2, GL_FLOAT, GL_FALSE, 16, aVertices + 2);
    for (GLuint nLocation = 0; nLocation < 12; ++nLocation)
    {
        if (nLocation == kAttribPosition || nLocation == kAttribTex0)
            m_Gl.EnableVertexAttribArray(nLocation);
        else
            m_Gl.DisableVertexAttribArray(nLocation);
    }
    m_Cache.dwAttribMask = (1u << kAttribPosition) | (1u << kAttribTex0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void CGlBackend::SetCursorImage(uint32_t dwHotX, uint32_t dwHotY, uint32_t nWidth, uint32_t nHeight,
                                const uint32_t* pArgb)
{
    // The surface only refers to the caller's pixels, so pArgb must stay valid until the cursor
    // has been made. Rows are packed: a width of 32 means 128 bytes.
    SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pArgb), static_cast<int>(nWidth),
                                                               static_cast<int>(nHeight), 32,
                                                               static_cast<int>(nWidth * 4), SDL_PIXELFORMAT_ARGB8888);
    if (!pSurface)
        return;
    SDL_Cursor* pCursor = SDL_CreateColorCursor(pSurface, static_cast<int>(dwHotX), static_cast<int>(dwHotY));
    SDL_FreeSurface(pSurface);
    if (!pCursor)
        return; // the video driver has no colour cursors; the old one stays
    // The new cursor is in place before the old one is freed, so the one on screen is not freed
    // while in use.
    if (m_bCursorShown)
        SDL_SetCursor(pCursor);
    if (m_pCursor)
        SDL_FreeCursor(m_pCursor);
    m_pCursor = pCursor;
}

// Showing without an image displays the cursor SDL already has, and a later SetCursorImage
// replaces it. Hiding acts only after a show, so a device that never showed a cursor leaves the
// window layer's alone.
void CGlBackend::ShowCursor(bool bShow)
{
    if (bShow)
    {
        if (m_pCursor)
            SDL_SetCursor(m_pCursor);
        SDL_ShowCursor(SDL_ENABLE);
    }
    else if (m_bCursorShown)
    {
        // Hand the system cursor back to the window layer, hidden.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_DISABLE);
    }
    m_bCursorShown = bShow;
}

// Returns bytes, or 0 when neither extension gives a figure. The cast to 64 bits comes before the
// multiplication because 4194304 KiB, which is 4 GiB, would overflow 32 bits.
uint64_t CGlBackend::QueryFreeTextureMemory()
{
    MakeCurrent();
    constexpr GLenum kNvxCurrentAvailable = 0x9049; // KiB
    constexpr GLenum kAtiTextureFreeMemory = 0x87FC; // KiB, first of four values
    if (m_bNvxMemoryInfo)
    {
        GLint nKiB = 0;
        glGetIntegerv(kNvxCurrentAvailable, &nKiB);
        if (nKiB > 0)
            return static_cast<uint64_t>(nKiB) * 1024u;
    }
    if (m_bAtiMemInfo)
    {
        GLint aKiB[4] = {};
        glGetIntegerv(kAtiTextureFreeMemory, aKiB);
        if (aKiB[0] > 0)
            return static_cast<uint64_t>(aKiB[0]) * 1024u;
    }
    return 0;
}

// Each dimension falls back on its own, to 800 or 600, for a null handle, a handle without a
// native window or a size of 0, so the caller does not get an empty size.
void CGlBackend::GetClientSize(HWND hWnd, uint32_t& nWidth, uint32_t& nHeight)
{
    int w = 0;
    int h = 0;
    SDL_Window* pWindow = static_cast<SDL_Window*>(hWnd ? hWnd->pNativeWindow : nullptr);
    if (pWindow)
        SDL_GetWindowSize(pWindow, &w, &h);
    nWidth = w > 0 ? static_cast<uint32_t>(w) : 800;
    nHeight = h > 0 ? static_cast<uint32_t>(h) : 600;
}

void CGlBackend::DeleteObjects(const std::vector<uint32_t>& aTextures, const std::vector<uint32_t>& aBuffers)
{
    MakeCurrent();
    if (!aTextures.empty())
        glDeleteTextures(static_cast<GLsizei>(aTextures.size()), aTextures.data());
    if (!aBuffers.empty())
        m_Gl.DeleteBuffers(static_cast<GLsizei>(aBuffers.size()), aBuffers.data());
    // GL unbinds deleted objects; forget what the cache believes is bound.
    m_Cache.aTextures[0] = m_Cache.aTextures[1] = 0xFFFFFFFFu;
    // GL may also hand out a deleted name again; a stale entry here would then skip the bind of
    // the new object.
    m_Cache.nArrayBuffer = m_Cache.nElementBuffer = 0xFFFFFFFFu;
}
} // namespace

// Makes no GL call: the caller has to run Init on the result before drawing with it.
std::unique_ptr<CDeviceBackend> CreateGlBackend(CDevice& device)
{
    return std::make_unique<CGlBackend>(device);
}
