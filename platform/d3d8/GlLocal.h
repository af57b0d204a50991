// Inside of the gl backend: the GL entry points beyond 1.1 (loaded through SDL),
// and the fixed-function program generator with its cache.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "platform/d3d8/D3DLocal.h"

struct SGlFunctions
{
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM1FPROC Uniform1f = nullptr;
    PFNGLUNIFORM2FPROC Uniform2f = nullptr;
    PFNGLUNIFORM3FPROC Uniform3f = nullptr;
    PFNGLUNIFORM4FPROC Uniform4f = nullptr;
    PFNGLUNIFORM3FVPROC Uniform3fv = nullptr;
    PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
    PFNGLUNIFORMMATRIX3FVPROC UniformMatrix3fv = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
    // Optional: the window origin and depth range (absent before GL 4.5 without the extension).
    void(APIENTRY* ClipControl)(GLenum origin, GLenum depth) = nullptr;

    // Loads every entry point from the current context; false when one is missing.
    bool Load();
};

// Vertex attribute locations shared by every generated program.
constexpr GLuint kAttribPosition = 0;
constexpr GLuint kAttribNormal = 1;
constexpr GLuint kAttribDiffuse = 2;
constexpr GLuint kAttribSpecular = 3;
constexpr GLuint kAttribTex0 = 4; // sets 0..7 at 4..11

// The state that selects a generated program. Everything a program's code depends
// on is in here; everything else goes in as uniforms.
struct SProgramKey
{
    std::array<uint32_t, 40> a{};
    bool operator<(const SProgramKey& other) const { return a < other.a; }
};

// Field positions inside SProgramKey.
enum EKeyField : uint32_t
{
    kKeyFvf,
    kKeyLighting,      // 1 when lit
    kKeyLightTypes,    // 2 bits per enabled light (D3DLIGHTTYPE), light k at bits 2k
    kKeyLightCount,
    kKeyLocalViewer,
    kKeyNormalize,
    kKeyMaterialSources, // diffuse | specular << 2 | ambient << 4 | emissive << 6 (effective D3DMCS)
    kKeySpecularAdd,
    kKeyAlphaFunc,     // 0: no alpha test
    kKeyFogMode,       // D3DFOGMODE, 0 none
    kKeyFogSource,     // 0 table (per pixel), 1 vertex, 2 specular alpha
    kKeyFogRange,
    kKeyOpaqueAlpha,   // 1: write alpha 1 (a back buffer without alpha, no blending)
    kKeyStage0,        // per stage 8 fields from here: colour op, args 0 1 2, alpha op, args 0 1 2
    kKeyStageExtra = kKeyStage0 + 16, // per stage: texture present | texcoord set << 1 | result temp << 5
    kKeyUpperLeft = kKeyStageExtra + 2, // 1: the context's window origin is its upper left (no nudge, y not flipped)
    kKeyCount,
};
static_assert(kKeyCount <= 40, "program key too small");

struct SGlProgram
{
    GLuint nProgram = 0;
    GLint uWorldView = -1;
    GLint uProj = -1;
    GLint uNormalMat = -1;
    GLint uScreen = -1;
    GLint uHalfPixel = -1;
    GLint uTFactor = -1;
    GLint uAlphaRef = -1;
    GLint uFogColor = -1;
    GLint uFogParams = -1;
    GLint uAmbient = -1;
    GLint uMatDiffuse = -1;
    GLint uMatAmbient = -1;
    GLint uMatSpecular = -1;
    GLint uMatEmissive = -1;
    GLint uMatPower = -1;
    GLint uLightDiffuse = -1;
    GLint uLightSpecular = -1;
    GLint uLightAmbient = -1;
    GLint uLightPosition = -1;
    GLint uLightDirection = -1;
    GLint uLightAttenuation = -1;
    GLint uLightSpot = -1;
};

// Builds and links the program of a key; 0 in nProgram when GL refuses it (the
// compiler's message goes to standard error once).
SGlProgram BuildProgram(const SGlFunctions& gl, const SProgramKey& key);
// GLSL sources of a key (exposed for the program's own diagnostics).
std::string VertexShaderSource(const SProgramKey& key);
std::string FragmentShaderSource(const SProgramKey& key);
