// The fixed-function pipeline as small GLSL 1.20 programs: one per combination
// of vertex format, lighting, texture-stage operations, alpha test, fog and
// specular. The formulas are the classic device's: lights in view space with
// global ambient from the ambient render state and any specular power, stage
// operations with their argument modifiers, specular added after texturing,
// alpha compared in 0..255, and pixel centres on integer coordinates.
#include "platform/d3d8/GlLocal.h"

#include <cstdio>

namespace
{
// The pointer type is deduced from the struct member, so one helper serves every entry point. The
// member is overwritten even on failure, which leaves it null; Load relies on that to tell callers
// that the optional ClipControl is absent.
template <typename T>
bool LoadOne(T& pFunction, const char* szName)
{
    pFunction = reinterpret_cast<T>(SDL_GL_GetProcAddress(szName));
    return pFunction != nullptr;
}

// The attribute has the compiler check the arguments against the format string, so a %u given
// something other than an unsigned int is warned about at the call.
std::string Format(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a result is cut at 1023 characters without any sign of it. Keep
// each formatted piece short and join longer text with string concatenation, as the generators
// below do.
std::string Format(const char* szFormat, ...)
{
    char szBuffer[1024];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szBuffer, sizeof szBuffer, szFormat, args);
    va_end(args);
    return szBuffer;
}

// The stage fields lie one after another, eight to a stage: stage 1, field 4 (its alpha operation)
// is slot 13 + 8 + 4 = 25. Only stages 0 and 1 have room; a stage index of 2 would land in the
// kKeyStageExtra slots.
uint32_t StageField(const SProgramKey& key, uint32_t nStage, uint32_t nField)
{
    return key.a[kKeyStage0 + nStage * 8 + nField];
}

// The count is a number packed into the vertex format, not one flag per set: D3DFVF_TEX2 is 0x200
// and gives 2.
uint32_t TexSetCount(uint32_t dwFvf)
{
    return (dwFvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

// A stage argument as a vec4 expression.
std::string ArgVec4(uint32_t dwArg)
{
    std::string strSource;
    switch (dwArg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE: strSource = "diffuse"; break;
    case D3DTA_CURRENT: strSource = "current"; break;
    case D3DTA_TEXTURE: strSource = "tex"; break;
    case D3DTA_TFACTOR: strSource = "uTFactor"; break;
    case D3DTA_SPECULAR: strSource = "specular"; break;
    case D3DTA_TEMP: strSource = "temp"; break;
    default: strSource = "current"; break;
    }
    // The order of the modifiers matters: the alpha is replicated first and the complement is
    // taken of that. A texture argument with both becomes (vec4(1.0) - vec4(tex.a)). Each result
    // is a name, a call or a bracketed expression, so Operation can append a swizzle and use it as
    // an operand without more brackets.
    if (dwArg & D3DTA_ALPHAREPLICATE)
        strSource = "vec4(" + strSource + ".a)";
    if (dwArg & D3DTA_COMPLEMENT)
        strSource = "(vec4(1.0) - " + strSource + ")";
    return strSource;
}

// One stage operation on the selected components (".rgb" or ".a").
std::string Operation(uint32_t dwOp, uint32_t dwArg0, uint32_t dwArg1, uint32_t dwArg2, const char* szSwizzle,
                      bool bAlpha)
{
    // The arguments come out already swizzled, so one formula serves as a vec3 for colour and as a
    // float for alpha. The result is neither bracketed nor clamped; the caller wraps it in
    // clamp(), and anyone who puts it inside a larger expression has to add brackets.
    const std::string a0 = ArgVec4(dwArg0) + szSwizzle;
    const std::string a1 = ArgVec4(dwArg1) + szSwizzle;
    const std::string a2 = ArgVec4(dwArg2) + szSwizzle;
    const char* szOne = bAlpha ? "1.0" : "vec3(1.0)";
    switch (dwOp)
    {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // GLSL's mix(x, y, t) gives y at t = 1, so argument 2 goes first: an alpha of 1 selects
    // argument 1 and an alpha of 0 selects argument 2. The other blends and LERP follow the same
    // order.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    // These four mixed operations combine colour with an alpha, which has no meaning in the alpha
    // channel; there they reduce to argument 1. The alpha they mix in is taken from the whole
    // argument through ArgVec4, because a1 has already been cut down to .rgb.
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
        return bAlpha ? a1 : a1 + " + " + ArgVec4(dwArg1) + ".a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
        return bAlpha ? a1 : a1 + " * " + a2 + " + " + ArgVec4(dwArg1) + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        return bAlpha ? a1 : "(1.0 - " + ArgVec4(dwArg1) + ".a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
        return bAlpha ? a1 : "(" + std::string(szOne) + " - " + a1 + ") * " + a2 + " + " + ArgVec4(dwArg1) + ".a";
    case D3DTOP_DOTPRODUCT3:
    {
        // Both arguments are expanded from 0..1 to -1..1 before the dot product, so a colour of
        // (1.0, 0.5, 0.5) stands for the vector (1, 0, 0). The .rgb is fixed here, whatever
        // swizzle was asked for, since the product needs three components even for alpha.
        const std::string strDot =
            "dot((" + ArgVec4(dwArg1) + ".rgb - 0.5) * 2.0, (" + ArgVec4(dwArg2) + ".rgb - 0.5) * 2.0)";
        return bAlpha ? strDot : "vec3(" + strDot + ")";
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    case D3DTOP_PREMODULATE:
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE:
    // Operations without a formula here hand on the current colour, so the stage still yields
    // valid GLSL and behaves as if it were not there.
    default: return ArgVec4(D3DTA_CURRENT) + szSwizzle;
    }
}

// Tells whether an operation reads the texture, looking only at the arguments that the operation
// uses. SELECTARG1 with a texture left in argument 2 does not count. The two texture-alpha blends
// count whatever their arguments are, because their formulas name tex.a themselves.
bool UsesTexture(uint32_t dwOp, uint32_t dwArg0, uint32_t dwArg1, uint32_t dwArg2)
{
    auto isTexture = [](uint32_t dwArg) { return (dwArg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    switch (dwOp)
    {
    case D3DTOP_DISABLE: return false;
    case D3DTOP_SELECTARG1: return isTexture(dwArg1);
    case D3DTOP_SELECTARG2: return isTexture(dwArg2);
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return true;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return isTexture(dwArg0) || isTexture(dwArg1) || isTexture(dwArg2);
    default: return isTexture(dwArg1) || isTexture(dwArg2);
    }
}

// Which varyings a key's fragment program reads; the rest are not interpolated
// (llvmpipe pays per pixel for each one).
struct SVaryings
{
    bool bSpecular = false;
    bool bFog = false;
    bool abTex[2] = {false, false};
};

// The declarations of the varyings both programs of a key share, after vDiffuse.
void AppendVaryings(std::string& s, const SVaryings& varyings)
{
    // A varying read by the fragment shader must be declared with the same type in the vertex
    // shader or the program does not link. Both generators therefore call this with the result of
    // NeededVaryings for the same key.
    if (varyings.bSpecular)
        s += "varying vec4 vSpecular;\n";
    if (varyings.bFog)
        s += "varying float vFog;\n";
    for (uint32_t i = 0; i < 2; ++i)
        if (varyings.abTex[i])
            s += Format("varying vec2 vTex%u;\n", i);
}

// The first stage whose colour operation is off ends the cascade, so a stage is active only when
// all stages before it are too. An operation of 0, as in a key slot never filled in, counts as
// off.
bool StageActive(const SProgramKey& key, uint32_t nStage)
{
    for (uint32_t i = 0; i <= nStage; ++i)
    {
        const uint32_t dwColorOp = StageField(key, i, 0);
        if (dwColorOp == D3DTOP_DISABLE || dwColorOp == 0)
            return false;
    }
    return true;
}

// Colour and alpha are checked separately, because the alpha operation can read the texture when
// the colour operation does not.
bool StageUsesTexture(const SProgramKey& key, uint32_t nStage)
{
    return UsesTexture(StageField(key, nStage, 0), StageField(key, nStage, 1), StageField(key, nStage, 2),
                       StageField(key, nStage, 3)) ||
           UsesTexture(StageField(key, nStage, 4), StageField(key, nStage, 5), StageField(key, nStage, 6),
                       StageField(key, nStage, 7));
}

// This repeats the decisions of FragmentShaderSource about fog, specular and which stages are
// emitted or skipped. Change the two together: a varying missing here leaves the fragment shader
// with an undeclared name, and a needless one costs interpolation.
SVaryings NeededVaryings(const SProgramKey& key)
{
    SVaryings varyings;
    varyings.bFog = key.a[kKeyFogMode] != D3DFOG_NONE || key.a[kKeyFogSource] == 2;
    varyings.bSpecular = key.a[kKeySpecularAdd] != 0;
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
    {
        if (!StageActive(key, nStage))
            break;
        const bool bHasTexture = (key.a[kKeyStageExtra + nStage] & 1u) != 0;
        const bool bUses = StageUsesTexture(key, nStage);
        // The fragment shader emits nothing for such a stage, so its arguments must not ask for
        // specular either.
        if (bUses && !bHasTexture)
            continue; // the stage passes its input through
        // The test is whether a texture is present, not whether it is read, because
        // FragmentShaderSource samples a present texture in each stage it emits.
        varyings.abTex[nStage] = bHasTexture;
        // Fields 1 to 3 are the colour arguments and 5 to 7 the alpha arguments; 0 and 4 are the
        // operations and are not argument values. An argument counts even if its operation ignores
        // it, which at worst interpolates a varying too many.
        for (uint32_t nField : {1u, 2u, 3u, 5u, 6u, 7u})
            if ((StageField(key, nStage, nField) & D3DTA_SELECTMASK) == D3DTA_SPECULAR)
                varyings.bSpecular = true;
    }
    return varyings;
}

// Gives the condition for keeping a pixel; the caller negates it to discard. The names a255 and
// uAlphaRef must exist where the text is inserted, and both are on the 0..255 scale.
const char* CompareOp(uint32_t dwFunc)
{
    switch (dwFunc)
    {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a255 < uAlphaRef";
    case D3DCMP_EQUAL: return "a255 == uAlphaRef";
    case D3DCMP_LESSEQUAL: return "a255 <= uAlphaRef";
    case D3DCMP_GREATER: return "a255 > uAlphaRef";
    case D3DCMP_NOTEQUAL: return "a255 != uAlphaRef";
    case D3DCMP_GREATEREQUAL: return "a255 >= uAlphaRef";
    default: return "true";
    }
}

// The fog factor (1 clear, 0 fully fogged) of a distance d in GLSL.
std::string FogFactor(uint32_t dwMode, const char* szDistance)
{
    // uFogParams holds the start in x, the end in y and the density in z. With linear fog from 10
    // to 20, a distance of 15 gives (20 - 15) / (20 - 10) = 0.5. The distance is pasted in without
    // brackets, so pass a plain name and not a sum.
    switch (dwMode)
    {
    case D3DFOG_LINEAR:
        return Format("clamp((uFogParams.y - %s) / (uFogParams.y - uFogParams.x), 0.0, 1.0)", szDistance);
    case D3DFOG_EXP: return Format("clamp(exp(-uFogParams.z * %s), 0.0, 1.0)", szDistance);
    case D3DFOG_EXP2: return Format("clamp(exp(-pow(uFogParams.z * %s, 2.0)), 0.0, 1.0)", szDistance);
    default: return "1.0";
    }
}

// Returns a shader that the caller owns, or 0 after printing GL's log together with the generated
// source, without which the log's line numbers would mean little.
GLuint Compile(const SGlFunctions& gl, GLenum type, const std::string& strSource)
{
    GLuint nShader = gl.CreateShader(type);
    const char* szSource = strSource.c_str();
    gl.ShaderSource(nShader, 1, &szSource, nullptr);
    gl.CompileShader(nShader);
    GLint nOk = 0;
    gl.GetShaderiv(nShader, GL_COMPILE_STATUS, &nOk);
    if (!nOk)
    {
        char szLog[2048] = {};
        gl.GetShaderInfoLog(nShader, sizeof szLog, nullptr, szLog);
        std::fprintf(stderr, "d3d8/gl: shader does not compile: %s\n%s\n", szLog, szSource);
        gl.DeleteShader(nShader);
        return 0;
    }
    return nShader;
}
} // namespace

bool SGlFunctions::Load()
{
    // The results are gathered with &=, which does not stop at the first failure, so each pointer
    // is attempted even when an earlier one is missing. ClipControl is loaded outside this sum,
    // since its absence must not fail the load.
    bool bOk = true;
    bOk &= LoadOne(ActiveTexture, "glActiveTexture");
    bOk &= LoadOne(BlendEquation, "glBlendEquation");
    bOk &= LoadOne(BlendFuncSeparate, "glBlendFuncSeparate");
    bOk &= LoadOne(CreateShader, "glCreateShader");
    bOk &= LoadOne(ShaderSource, "glShaderSource");
    bOk &= LoadOne(CompileShader, "glCompileShader");
    bOk &= LoadOne(GetShaderiv, "glGetShaderiv");
    bOk &= LoadOne(GetShaderInfoLog, "glGetShaderInfoLog");
    bOk &= LoadOne(DeleteShader, "glDeleteShader");
    bOk &= LoadOne(CreateProgram, "glCreateProgram");
    bOk &= LoadOne(AttachShader, "glAttachShader");
    bOk &= LoadOne(BindAttribLocation, "glBindAttribLocation");
    bOk &= LoadOne(LinkProgram, "glLinkProgram");
    bOk &= LoadOne(GetProgramiv, "glGetProgramiv");
    bOk &= LoadOne(GetProgramInfoLog, "glGetProgramInfoLog");
    bOk &= LoadOne(DeleteProgram, "glDeleteProgram");
    bOk &= LoadOne(UseProgram, "glUseProgram");
    bOk &= LoadOne(GetUniformLocation, "glGetUniformLocation");
    bOk &= LoadOne(Uniform1i, "glUniform1i");
    bOk &= LoadOne(Uniform1f, "glUniform1f");
    bOk &= LoadOne(Uniform2f, "glUniform2f");
    bOk &= LoadOne(Uniform3f, "glUniform3f");
    bOk &= LoadOne(Uniform4f, "glUniform4f");
    bOk &= LoadOne(Uniform3fv, "glUniform3fv");
    bOk &= LoadOne(Uniform4fv, "glUniform4fv");
    bOk &= LoadOne(UniformMatrix3fv, "glUniformMatrix3fv");
    bOk &= LoadOne(UniformMatrix4fv, "glUniformMatrix4fv");
    bOk &= LoadOne(VertexAttribPointer, "glVertexAttribPointer");
    bOk &= LoadOne(EnableVertexAttribArray, "glEnableVertexAttribArray");
    bOk &= LoadOne(DisableVertexAttribArray, "glDisableVertexAttribArray");
    bOk &= LoadOne(GenBuffers, "glGenBuffers");
    bOk &= LoadOne(BindBuffer, "glBindBuffer");
    bOk &= LoadOne(BufferData, "glBufferData");
    bOk &= LoadOne(DeleteBuffers, "glDeleteBuffers");
    bOk &= LoadOne(GenFramebuffers, "glGenFramebuffers");
    bOk &= LoadOne(BindFramebuffer, "glBindFramebuffer");
    bOk &= LoadOne(DeleteFramebuffers, "glDeleteFramebuffers");
    bOk &= LoadOne(FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    bOk &= LoadOne(CheckFramebufferStatus, "glCheckFramebufferStatus");
    bOk &= LoadOne(GenRenderbuffers, "glGenRenderbuffers");
    bOk &= LoadOne(BindRenderbuffer, "glBindRenderbuffer");
    bOk &= LoadOne(RenderbufferStorage, "glRenderbufferStorage");
    bOk &= LoadOne(DeleteRenderbuffers, "glDeleteRenderbuffers");
    bOk &= LoadOne(BlitFramebuffer, "glBlitFramebuffer");
    (void)LoadOne(ClipControl, "glClipControl");
    return bOk;
}

// Writes the shader as text in one pass: the attributes the vertex format has, the uniforms, the
// varyings, then a body that sets position, colours, texture coordinates and fog. Choices are made
// here from the key, so the GLSL itself branches only on values that vary per vertex.
std::string VertexShaderSource(const SProgramKey& key)
{
    const uint32_t dwFvf = key.a[kKeyFvf];
    const bool bPretransformed = (dwFvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    const bool bNormal = (dwFvf & D3DFVF_NORMAL) != 0;
    const bool bDiffuse = (dwFvf & D3DFVF_DIFFUSE) != 0;
    const bool bSpecular = (dwFvf & D3DFVF_SPECULAR) != 0;
    const bool bLighting = key.a[kKeyLighting] != 0;
    const uint32_t nLights = key.a[kKeyLightCount];
    const uint32_t nTexSets = TexSetCount(dwFvf);

    std::string s = "#version 120\n";
    s += bPretransformed ? "attribute vec4 aPosition;\n" : "attribute vec3 aPosition;\n";
    if (bNormal)
        s += "attribute vec3 aNormal;\n";
    if (bDiffuse)
        s += "attribute vec4 aDiffuse;\n";
    if (bSpecular)
        s += "attribute vec4 aSpecular;\n";
    for (uint32_t i = 0; i < nTexSets; ++i)
        s += Format("attribute vec2 aTex%u;\n", i);
    s += "uniform mat4 uWorldView;\nuniform mat4 uProj;\nuniform mat3 uNormalMat;\n"
         "uniform vec4 uScreen;\nuniform vec2 uHalfPixel;\nuniform vec3 uFogParams;\n";
    if (bLighting)
    {
        s += "uniform vec4 uAmbient;\nuniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\n"
             "uniform vec4 uMatSpecular;\nuniform vec4 uMatEmissive;\nuniform float uMatPower;\n";
        // GLSL does not allow arrays of size zero, so a lit key without lights declares none; the
        // light loop below is then empty as well and nothing refers to them.
        if (nLights > 0)
            s += Format("uniform vec4 uLightDiffuse[%u];\nuniform vec4 uLightSpecular[%u];\n"
                        "uniform vec4 uLightAmbient[%u];\nuniform vec3 uLightPosition[%u];\n"
                        "uniform vec3 uLightDirection[%u];\nuniform vec4 uLightAttenuation[%u];\n"
                        "uniform vec4 uLightSpot[%u];\n",
                        nLights, nLights, nLights, nLights, nLights, nLights, nLights);
    }
    const SVaryings varyings = NeededVaryings(key);
    s += "varying vec4 vDiffuse;\n";
    AppendVaryings(s, varyings);
    s += "void main()\n{\n";
    // Vertex colours arrive as bytes B, G, R, A.
    s += bDiffuse ? "    vec4 diffuseIn = aDiffuse.zyxw;\n" : "    vec4 diffuseIn = vec4(1.0);\n";
    // A vertex without colours gets white diffuse and black specular with alpha 0. That alpha is
    // also the fog factor when fog comes from the specular alpha.
    s += bSpecular ? "    vec4 specularIn = aSpecular.zyxw;\n" : "    vec4 specularIn = vec4(0.0);\n";
    s += "    float eyeDepth;\n";
    // The fourth component is 1/w. Multiplying the finished position by w is undone by GL's own
    // division, so the vertex stays at its pixel while the varyings are interpolated with
    // perspective. On a 640 wide screen starting at 0, x = 319.5 gives 2 * 320 / 640 - 1 = 0, the
    // centre. A component of 0 is taken as w = 1 to avoid dividing by zero.
    if (bPretransformed)
    {
        // Screen pixels with centres on integer coordinates; GL's are at +0.5.
        s += "    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "    gl_Position = vec4(2.0 * (aPosition.x + 0.5 - uScreen.x) / uScreen.z - 1.0,\n"
             "                       1.0 - 2.0 * (aPosition.y + 0.5 - uScreen.y) / uScreen.w + uHalfPixel.y,\n"
             "                       2.0 * aPosition.z - 1.0, 1.0) * w;\n"
             "    eyeDepth = w;\n"
             "    vec3 viewPos = vec3(0.0);\n";
    }
    else
    {
        // Row vectors: the matrices go in untransposed, so M * v here is v x M there.
        // Clip z runs 0..w and becomes GL's -w..w; the half-pixel shift puts pixel
        // centres on integer coordinates.
        s += "    vec4 pv = uWorldView * vec4(aPosition, 1.0);\n"
             "    vec4 c = uProj * pv;\n"
             "    gl_Position = vec4(c.x + uHalfPixel.x * c.w, c.y + (uHalfPixel.y - 1.0 / uScreen.w) * c.w,\n"
             "                       2.0 * c.z - c.w, c.w);\n"
             "    eyeDepth = pv.z;\n"
             "    vec3 viewPos = pv.xyz;\n";
    }
    // With the window origin at the upper left GL flips y itself, and its fill
    // rule then keeps the top edges' pixels as the classic device does.
    if (key.a[kKeyUpperLeft])
        s += "    gl_Position.y = -gl_Position.y;\n";
    if (bLighting)
    {
        // Two bits per colour choose between the material and a vertex colour. A value of 0x11 has
        // 1 at shifts 0 and 4, so diffuse and ambient come from the vertex's diffuse colour while
        // specular and emissive stay with the material.
        const uint32_t dwSources = key.a[kKeyMaterialSources];
        auto source = [&](uint32_t nShift, const char* szMaterial) -> std::string {
            switch ((dwSources >> nShift) & 3u)
            {
            case D3DMCS_COLOR1: return "diffuseIn";
            case D3DMCS_COLOR2: return "specularIn";
            default: return szMaterial;
            }
        };
        s += "    vec4 md = " + source(0, "uMatDiffuse") + ";\n";
        s += "    vec4 ms = " + source(2, "uMatSpecular") + ";\n";
        s += "    vec4 ma = " + source(4, "uMatAmbient") + ";\n";
        s += "    vec4 me = " + source(6, "uMatEmissive") + ";\n";
        // Without a normal, n is zero, so every dot product with a light is 0 and the nl > 0.0
        // test fails: only ambient and emissive light remain.
        if (bNormal)
            s += key.a[kKeyNormalize] ? "    vec3 n = normalize(uNormalMat * aNormal);\n"
                                      : "    vec3 n = uNormalMat * aNormal;\n";
        else
            s += "    vec3 n = vec3(0.0);\n";
        // The eye sits at the origin of view space looking along +z, so the direction towards it
        // is minus the position. Without a local viewer the same -z direction serves for all
        // vertices, which saves a normalisation.
        s += key.a[kKeyLocalViewer] ? "    vec3 toEye = -normalize(viewPos);\n"
                                    : "    vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
        s += "    vec3 ambient = uAmbient.rgb;\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = vec3(0.0);\n";
        // The loop is unrolled into the source, one block per light with its type decided here.
        // Light types of 0xD, binary 11 01, mean that light 0 is a point light (1) and light 1 a
        // directional one (3).
        for (uint32_t i = 0; i < nLights; ++i)
        {
            const uint32_t dwType = (key.a[kKeyLightTypes] >> (2 * i)) & 3u;
            // Each light gets its own scope, because l, atten, d and k are declared anew in every
            // block.
            s += "    {\n";
            if (dwType == D3DLIGHT_DIRECTIONAL)
                s += Format("        vec3 l = -normalize(uLightDirection[%u]);\n        float atten = 1.0;\n", i);
            else
            {
                // The attenuation factors are in x, y and z and the range in w; beyond the range
                // the light adds nothing. With factors 1, 0.1 and 0, a distance of 10 gives 1 / (1
                // + 1) = 0.5. The max() keeps three zero factors from dividing by zero, and a
                // vertex exactly at the light takes a fixed direction instead of normalising a
                // zero vector.
                s += Format("        vec3 toLight = uLightPosition[%u] - viewPos;\n"
                            "        float d = length(toLight);\n"
                            "        vec3 l = d > 0.0 ? toLight / d : vec3(0.0, 0.0, -1.0);\n"
                            "        vec4 k = uLightAttenuation[%u];\n"
                            "        float atten = d > k.w ? 0.0 : 1.0 / max(k.x + k.y * d + k.z * d * d, 1e-6);\n",
                            i, i);
                // rho is the cosine between the light's axis and the ray to the vertex, so larger
                // means nearer the axis. Above spot.x the light is full, at or below spot.y it is
                // dark, and between them it falls off with the power spot.z: limits 0.9 and 0.7
                // with rho 0.8 and power 1 give 0.5.
                if (dwType == D3DLIGHT_SPOT)
                    s += Format("        vec4 spot = uLightSpot[%u];\n"
                                "        float rho = dot(-l, normalize(uLightDirection[%u]));\n"
                                "        atten *= rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 :\n"
                                "            pow(clamp((rho - spot.y) / max(spot.x - spot.y, 1e-6), 0.0, 1.0), spot.z));\n",
                                i, i);
            }
            // The light's ambient part is added before the facing test, so it also reaches
            // vertices turned away from the light; diffuse and specular need nl above 0.
            s += Format("        float nl = dot(n, l);\n"
                        "        ambient += atten * uLightAmbient[%u].rgb;\n"
                        "        if (nl > 0.0)\n        {\n"
                        "            diffuse += atten * nl * uLightDiffuse[%u].rgb;\n",
                        i, i);
            if (key.a[kKeySpecularAdd])
                s += Format("            float nh = dot(n, normalize(toEye + l));\n"
                            "            if (nh > 0.0)\n"
                            "                specular += atten * pow(nh, uMatPower) * uLightSpecular[%u].rgb;\n",
                            i);
            s += "        }\n    }\n";
        }
        // Light is summed first and clamped once at the end, so several dim lights add up
        // correctly. The alpha comes from the diffuse source alone and no light changes it.
        s += "    vDiffuse = vec4(clamp(me.rgb + ma.rgb * ambient + md.rgb * diffuse, 0.0, 1.0), md.a);\n";
        // When only a stage argument asks for specular and the specular add is off, the sum was
        // never filled, so the colour passed on is black. The alpha is that of the vertex, not of
        // the material.
        if (varyings.bSpecular)
            s += "    vSpecular = vec4(clamp(ms.rgb * specular, 0.0, 1.0), specularIn.a);\n";
    }
    else
    {
        s += "    vDiffuse = diffuseIn;\n";
        if (varyings.bSpecular)
            s += "    vSpecular = specularIn;\n";
    }
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
    {
        if (!varyings.abTex[nStage])
            continue;
        // The varying is numbered by stage and the attribute by coordinate set. An extra field of
        // 3 on stage 0 means a texture is present and set 1 is used, giving vTex0 = aTex1. A set
        // the vertex format lacks has no attribute to name, so zero is written instead.
        const uint32_t nSet = (key.a[kKeyStageExtra + nStage] >> 1) & 0xFu;
        if (nSet < nTexSets)
            s += Format("    vTex%u = aTex%u;\n", nStage, nSet);
        else
            s += Format("    vTex%u = vec2(0.0);\n", nStage);
    }
    // The value 3 matches no case and stands for no fog. What vFog carries depends on the source:
    // a finished factor for vertex fog and specular alpha, but a plain depth for table fog, which
    // the fragment shader turns into a factor per pixel.
    switch (varyings.bFog ? key.a[kKeyFogSource] : 3u)
    {
    case 1:
        s += key.a[kKeyFogRange] ? "    float fogDistance = length(viewPos);\n" : "    float fogDistance = eyeDepth;\n";
        s += "    vFog = " + FogFactor(key.a[kKeyFogMode], "fogDistance") + ";\n";
        break;
    case 2: s += "    vFog = specularIn.a;\n"; break;
    case 0: s += "    vFog = eyeDepth;\n"; break;
    default: break;
    }
    s += "}\n";
    return s;
}

std::string FragmentShaderSource(const SProgramKey& key)
{
    const SVaryings varyings = NeededVaryings(key);
    std::string s = "#version 120\n"
                    "uniform sampler2D uTex0;\nuniform sampler2D uTex1;\nuniform vec4 uTFactor;\n"
                    "uniform float uAlphaRef;\nuniform vec3 uFogColor;\nuniform vec3 uFogParams;\n"
                    "varying vec4 vDiffuse;\n"
                    "const float kNudge = 1.0 / 256.0;\n";
    AppendVaryings(s, varyings);
    s += "void main()\n{\n    vec4 diffuse = vDiffuse;\n";
    s += varyings.bSpecular ? "    vec4 specular = vSpecular;\n" : "    vec4 specular = vec4(0.0);\n";
    // The first stage finds the diffuse colour in current, so with no active stage the pixel is
    // simply the diffuse colour.
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex = vec4(1.0);\n";
    for (uint32_t nStage = 0; nStage < 2; ++nStage)
    {
        const uint32_t dwColorOp = StageField(key, nStage, 0);
        if (dwColorOp == D3DTOP_DISABLE || dwColorOp == 0)
            break;
        const uint32_t dwAlphaOp = StageField(key, nStage, 4);
        const uint32_t dwExtra = key.a[kKeyStageExtra + nStage];
        const bool bHasTexture = (dwExtra & 1u) != 0;
        const bool bUsesTexture = StageUsesTexture(key, nStage);
        // A stage that reads a texture it does not have passes its input through.
        if (bUsesTexture && !bHasTexture)
            continue;
        // Only current reaches the final colour; a result sent to temp shows only if a later stage
        // reads it as an argument.
        const char* szResult = (dwExtra >> 5) & 1u ? "temp" : "current";
        s += "    {\n";
        // Where GL's window origin is at the lower left, the coordinate is moved by 1/256 of its
        // change from one pixel row to the next. A coordinate that advances by 0.5 per row moves
        // by about 0.002.
        if (bHasTexture && key.a[kKeyUpperLeft])
            s += Format("        tex = texture2D(uTex%u, vTex%u);\n", nStage, nStage);
        else if (bHasTexture)
            s += Format("        tex = texture2D(uTex%u, vTex%u + kNudge * dFdy(vTex%u));\n", nStage, nStage,
                        nStage);
        // Each stage is clamped before the next one sees it, so 0.8 * 0.9 * 2.0 = 1.44 goes on as
        // 1.0. Clamping only at the end would change the results of two-stage setups.
        s += "        vec3 c = clamp(" +
             Operation(dwColorOp, StageField(key, nStage, 1), StageField(key, nStage, 2), StageField(key, nStage, 3),
                       ".rgb", false) +
             ", 0.0, 1.0);\n";
        // A dot product fills alpha as well and overrides the stage's alpha operation. With the
        // alpha operation off, the alpha of current is kept, even when the result goes to temp.
        if (dwColorOp == D3DTOP_DOTPRODUCT3)
            s += "        float a = c.r;\n";
        else if (dwAlphaOp == D3DTOP_DISABLE || dwAlphaOp == 0)
            s += "        float a = current.a;\n";
        else
            s += "        float a = clamp(" +
                 Operation(dwAlphaOp, StageField(key, nStage, 5), StageField(key, nStage, 6),
                           StageField(key, nStage, 7), ".a", true) +
                 ", 0.0, 1.0);\n";
        // Colour and alpha are both worked out before this assignment, so the alpha formula still
        // reads the stage's input and not its new colour.
        s += Format("        %s = vec4(c, a);\n    }\n", szResult);
    }
    s += "    vec4 color = current;\n";
    if (key.a[kKeySpecularAdd])
        s += "    color.rgb = min(color.rgb + specular.rgb, 1.0);\n";
    // Fog comes after the specular add, so highlights fade with distance too. This condition has
    // to stay the same as the one for bFog in NeededVaryings, or vFog would be read without being
    // declared.
    if (key.a[kKeyFogMode] != D3DFOG_NONE || key.a[kKeyFogSource] == 2)
    {
        if (key.a[kKeyFogSource] == 0)
            s += "    float fog = " + FogFactor(key.a[kKeyFogMode], "vFog") + ";\n";
        else
            s += "    float fog = clamp(vFog, 0.0, 1.0);\n";
        s += "    color.rgb = mix(uFogColor, color.rgb, fog);\n";
    }
    // Rounding to a whole number first makes the equality tests meaningful: an alpha of 0.5
    // becomes floor(127.5 + 0.5) = 128. The test must stay ahead of the opaque alpha below, which
    // would otherwise hide the real value.
    if (key.a[kKeyAlphaFunc] != 0)
        s += Format("    float a255 = floor(color.a * 255.0 + 0.5);\n    if (!(%s))\n        discard;\n",
                    CompareOp(key.a[kKeyAlphaFunc]));
    if (key.a[kKeyOpaqueAlpha])
        s += "    color.a = 1.0;\n";
    s += "    gl_FragColor = color;\n}\n";
    return s;
}

SGlProgram BuildProgram(const SGlFunctions& gl, const SProgramKey& key)
{
    SGlProgram program;
    // Both shaders are compiled before either result is checked, so errors in both are reported
    // together and whichever did compile is deleted.
    const GLuint nVertex = Compile(gl, GL_VERTEX_SHADER, VertexShaderSource(key));
    const GLuint nFragment = Compile(gl, GL_FRAGMENT_SHADER, FragmentShaderSource(key));
    if (!nVertex || !nFragment)
    {
        if (nVertex)
            gl.DeleteShader(nVertex);
        if (nFragment)
            gl.DeleteShader(nFragment);
        return program;
    }
    const GLuint nProgram = gl.CreateProgram();
    gl.AttachShader(nProgram, nVertex);
    gl.AttachShader(nProgram, nFragment);
    // Locations take effect only at linking, so these calls must come before LinkProgram. Fixed
    // locations let one vertex setup serve all programs. Binding a name that the shader does not
    // declare is allowed, which is why no check of the vertex format is needed.
    gl.BindAttribLocation(nProgram, kAttribPosition, "aPosition");
    gl.BindAttribLocation(nProgram, kAttribNormal, "aNormal");
    gl.BindAttribLocation(nProgram, kAttribDiffuse, "aDiffuse");
    gl.BindAttribLocation(nProgram, kAttribSpecular, "aSpecular");
    for (uint32_t i = 0; i < 8; ++i)
        gl.BindAttribLocation(nProgram, kAttribTex0 + i, Format("aTex%u", i).c_str());
    gl.LinkProgram(nProgram);
    // An attached shader is only marked for deletion here and goes away with its program, so
    // deleting the program later is enough, on the failure path too.
    gl.DeleteShader(nVertex);
    gl.DeleteShader(nFragment);
    GLint nOk = 0;
    gl.GetProgramiv(nProgram, GL_LINK_STATUS, &nOk);
    if (!nOk)
    {
        char szLog[2048] = {};
        gl.GetProgramInfoLog(nProgram, sizeof szLog, nullptr, szLog);
        std::fprintf(stderr, "d3d8/gl: program does not link: %s\n", szLog);
        gl.DeleteProgram(nProgram);
        return program;
    }
    program.nProgram = nProgram;
    // GL gives -1 for a uniform that the program does not use, and setting location -1 is silently
    // ignored, so callers need not know which uniforms a key has. For the light arrays this is the
    // location of the first element.
    auto location = [&gl, nProgram](const char* szName) { return gl.GetUniformLocation(nProgram, szName); };
    program.uWorldView = location("uWorldView");
    program.uProj = location("uProj");
    program.uNormalMat = location("uNormalMat");
    program.uScreen = location("uScreen");
    program.uHalfPixel = location("uHalfPixel");
    program.uTFactor = location("uTFactor");
    program.uAlphaRef = location("uAlphaRef");
    program.uFogColor = location("uFogColor");
    program.uFogParams = location("uFogParams");
    program.uAmbient = location("uAmbient");
    program.uMatDiffuse = location("uMatDiffuse");
    program.uMatAmbient = location("uMatAmbient");
    program.uMatSpecular = location("uMatSpecular");
    program.uMatEmissive = location("uMatEmissive");
    program.uMatPower = location("uMatPower");
    program.uLightDiffuse = location("uLightDiffuse");
    program.uLightSpecular = location("uLightSpecular");
    program.uLightAmbient = location("uLightAmbient");
    program.uLightPosition = location("uLightPosition");
    program.uLightDirection = location("uLightDirection");
    program.uLightAttenuation = location("uLightAttenuation");
    program.uLightSpot = location("uLightSpot");
    // Uniform1i acts on the program in use, so it must be made current first. The samplers keep
    // texture units 0 and 1 from then on. The new program is still current on return, which
    // matters to a caller that remembers which program is bound.
    gl.UseProgram(nProgram);
    gl.Uniform1i(location("uTex0"), 0);
    gl.Uniform1i(location("uTex1"), 1);
    return program;
}
