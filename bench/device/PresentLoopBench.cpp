// Frames per second of the present loop with one full-screen textured quad at
// 800 x 600: through the device layer, and the same frame written directly
// against OpenGL in the same run, each in a loop of its own and both in turn in
// one loop. The layer should cost at most 10 % over GL.
// Each frame ends with glFinish: offscreen swaps do not wait, and llvmpipe would
// otherwise queue frames without bound.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DWindowSetup.h"

namespace
{
// Two scene types draw the same quad with the same texels, one through the device layer and one
// with plain GL calls. Both offer Init, Frame and Release, so one template loop can time either of
// them. Frame needs an Init that succeeded, while Release also cleans up after one that failed.
// The alternating loop keeps both scenes alive at once, so there the current GL context has to be
// switched before each scene's frame.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;
constexpr uint32_t kTextureSize = 256;

std::vector<uint32_t> MakeTexels()
{
    std::vector<uint32_t> aTexels(kTextureSize * kTextureSize);
    // The product wraps at 32 bits and its low 24 bits become the colour under an opaque alpha:
    // texel 0 is 0xFF000000, texel 1 is 0xFF3779B1. The multiplier is odd and there are only 65536
    // texels, so no colour repeats.
    for (uint32_t i = 0; i < aTexels.size(); ++i)
        aTexels[i] = 0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu);
    return aTexels;
}

// The field order is the layout that vertex format 0x1C4 describes: transformed position (0x004),
// diffuse (0x040), specular (0x080) and one texture coordinate pair (0x100). The vertex is 32
// bytes, which is also the stride Frame passes, so a changed field needs a changed format.
struct SScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

// The device, its texture and its quad, with the states of 2D drawing.
struct SDeviceScene
{
    HWND hWnd = nullptr;
    CD3D* pD3D = nullptr;
    CD3DDevice* pDevice = nullptr;
    CD3DTexture* pTexture = nullptr;
    CD3DVertexBuffer* pQuad = nullptr;

    bool Init()
    {
        // Chosen before the interface is created. Frame calls glFinish itself, which needs the
        // layer to be running on GL.
        D3D_SetBackend(ED3DBackend::Gl);
        hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
        pD3D = hWnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
        D3DPRESENT_PARAMETERS params = D3DWindow_TestParams(kWidth, kHeight);
        if (!pD3D || FAILED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                               &pDevice)))
            return false;
        pDevice->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture);
        D3DLOCKED_RECT locked;
        pTexture->LockRect(0, &locked, nullptr, 0);
        const std::vector<uint32_t> aTexels = MakeTexels();
        // Copied row by row because the locked surface may have a pitch wider than the 1024 bytes
        // of a row. Row 2 starts at texel 512 in the source but at 2 * Pitch in the texture.
        for (uint32_t y = 0; y < kTextureSize; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &aTexels[y * kTextureSize],
                        kTextureSize * 4);
        pTexture->UnlockRect(0);
        pDevice->CreateVertexBuffer(4 * sizeof(SScreenVertex), D3DUSAGE_WRITEONLY, 0x1C4, D3DPOOL_MANAGED, &pQuad);
        uint8_t* pData = nullptr;
        pQuad->Lock(0, 0, &pData, 0);
        const float w = kWidth;
        const float h = kHeight;
        // Positions are pixels with y growing downwards, so y = h with v = 1 is the bottom edge.
        // The strip runs bottom left, bottom right, top left, top right, which is
        // counter-clockwise on screen and so survives the D3DCULL_CW set below; a clockwise order
        // would draw nothing.
        const SScreenVertex aQuad[4] = {{0, h, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 1},
                                        {w, h, 0, 1, 0xFFFFFFFF, 0xFF000000, 1, 1},
                                        {0, 0, 0, 1, 0xFFFFFFFF, 0xFF000000, 0, 0},
                                        {w, 0, 0, 1, 0xFFFFFFFF, 0xFF000000, 1, 0}};
        std::memcpy(pData, aQuad, sizeof aQuad);
        pQuad->Unlock();
        // The states the framework's restore pass sets for 2D drawing.
        pDevice->SetRenderState(D3DRS_LIGHTING, 0);
        pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        pDevice->SetRenderState(D3DRS_ZENABLE, 0);
        // The texture alone, as the GL loop draws it.
        pDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // SELECTARG1 passes on the first argument alone, by default the texture, so the vertex
        // colours do not enter the picture.
        pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        return true;
    }

    // The render and stage states from Init persist, so a frame only binds the texture, stream and
    // format again. The texture is unbound before EndScene, so each frame pays for two texture
    // changes and none stays bound when Release runs.
    void Frame()
    {
        pDevice->TestCooperativeLevel();
        pDevice->BeginScene();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pDevice->SetTexture(0, pTexture);
        pDevice->SetStreamSource(0, pQuad, sizeof(SScreenVertex));
        pDevice->SetVertexShader(0x1C4);
        pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        pDevice->SetTexture(0, nullptr);
        pDevice->EndScene();
        pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish(); // the device's context is current
    }

    // Undoes Init in reverse and checks each pointer, so it also fits an Init that stopped
    // halfway. The final reset leaves the pointers null, so no object is released twice.
    void Release()
    {
        if (pDevice)
        {
            // A Direct3D 8 device holds a reference to its bound stream, so the buffer is unbound
            // before it is released.
            pDevice->SetStreamSource(0, nullptr, 0);
            if (pQuad)
                pQuad->Release();
            if (pTexture)
                pTexture->Release();
            pDevice->Release();
        }
        if (pD3D)
            pD3D->Release();
        D3DWindow_DestroyTestWindow(hWnd);
        *this = SDeviceScene{};
    }
};

// T must be the exact function pointer type, as the cast checks nothing. Call it with a context
// current, since on some platforms the address depends on the context.
template <typename T>
T Proc(const char* szName)
{
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(szName));
}

// The same frame straight on GL: one program, one buffer, one texture.
struct SGlScene
{
    HWND hWnd = nullptr;
    SDL_Window* pWindow = nullptr;
    SDL_GLContext context = nullptr;

    bool Init()
    {
        hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
        pWindow = hWnd ? static_cast<SDL_Window*>(hWnd->pNativeWindow) : nullptr;
        // Creating the context also makes it current, so the GL calls that follow go to it.
        context = pWindow ? SDL_GL_CreateContext(pWindow) : nullptr;
        if (!context)
            return false;
        // Applies to the current context, so it follows the creation. With interval 0 the swap
        // does not wait for the display, which would otherwise cap the frame rate.
        SDL_GL_SetSwapInterval(0);
        auto createShader = Proc<PFNGLCREATESHADERPROC>("glCreateShader");
        auto shaderSource = Proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
        auto compileShader = Proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
        auto createProgram = Proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
        auto attachShader = Proc<PFNGLATTACHSHADERPROC>("glAttachShader");
        auto bindAttribLocation = Proc<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation");
        auto linkProgram = Proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
        auto useProgram = Proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
        auto genBuffers = Proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
        auto bindBuffer = Proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
        auto bufferData = Proc<PFNGLBUFFERDATAPROC>("glBufferData");
        auto vertexAttribPointer = Proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
        auto enableVertexAttribArray = Proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
        const char* szVertex = "#version 120\nattribute vec2 aPosition;\nattribute vec2 aTex;\nvarying vec2 vTex;\n"
                               "void main() { vTex = aTex; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
        const char* szFragment = "#version 120\nuniform sampler2D uTex;\nvarying vec2 vTex;\n"
                                 "void main() { gl_FragColor = texture2D(uTex, vTex); }\n";
        GLuint nVertex = createShader(GL_VERTEX_SHADER);
        shaderSource(nVertex, 1, &szVertex, nullptr);
        compileShader(nVertex);
        GLuint nFragment = createShader(GL_FRAGMENT_SHADER);
        shaderSource(nFragment, 1, &szFragment, nullptr);
        compileShader(nFragment);
        GLuint nProgram = createProgram();
        attachShader(nProgram, nVertex);
        attachShader(nProgram, nFragment);
        // Attribute locations take effect only at the next link, so they are bound before
        // linkProgram. They match the indices 0 and 1 of the vertex pointers below.
        bindAttribLocation(nProgram, 0, "aPosition");
        bindAttribLocation(nProgram, 1, "aTex");
        linkProgram(nProgram);
        // The sampler uTex is never set and keeps its initial value 0, the texture unit that is
        // active when the texture is bound.
        useProgram(nProgram);
        const std::vector<uint32_t> aTexels = MakeTexels();
        GLuint nTexture = 0;
        glGenTextures(1, &nTexture);
        glBindTexture(GL_TEXTURE_2D, nTexture);
        // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave
        // the texture incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // BGRA with the reversed packed type reads each 32-bit word as 0xAARRGGBB, the same layout
        // as D3DFMT_A8R8G8B8, so both scenes show the same colours.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     aTexels.data());
        // Four floats a vertex, x, y, u, v, hence the stride of 16 and the texture offset of 8.
        // The corners come in the device quad's order, already in clip space, where y grows
        // upwards: v = 0 goes with y = 1, the top.
        const float aVertices[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
        GLuint nBuffer = 0;
        genBuffers(1, &nBuffer);
        bindBuffer(GL_ARRAY_BUFFER, nBuffer);
        bufferData(GL_ARRAY_BUFFER, sizeof aVertices, aVertices, GL_STATIC_DRAW);
        vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        enableVertexAttribArray(0);
        enableVertexAttribArray(1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_DITHER);
        glViewport(0, 0, kWidth, kHeight);
        return true;
    }

    void Frame()
    {
        // In both loops the context is already current here, so the timed frame normally pays only
        // for the query.
        if (SDL_GL_GetCurrentContext() != context)
            SDL_GL_MakeCurrent(pWindow, context);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(pWindow);
        glFinish();
    }

    // The program, buffer and texture belong to the context and go with it, so they are not
    // deleted singly. The context is detached before it is deleted, and the window goes last.
    void Release()
    {
        if (context)
        {
            SDL_GL_MakeCurrent(pWindow, nullptr);
            SDL_GL_DeleteContext(context);
        }
        D3DWindow_DestroyTestWindow(hWnd);
        *this = SGlScene{};
    }
};

// Frames of one scene in a loop of their own; szMissing when the scene cannot be made.
template <class TScene>
void SceneLoop(benchmark::State& state, const char* szMissing)
{
    TScene scene;
    if (!scene.Init())
    {
        // The benchmark loop must not be entered after this, hence the return; Release still frees
        // what Init had made.
        state.SkipWithError(szMissing);
        scene.Release();
        return;
    }
    for (auto _ : state)
        scene.Frame();
    // A rate counter is divided by the elapsed time, which is wall time under UseRealTime: 900
    // frames in 1.5 s give 600 fps.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    scene.Release();
}

void DeviceLoop(benchmark::State& state)
{
    SceneLoop<SDeviceScene>(state, "no device");
}
// Wall time is used because the driver may rasterise on threads of its own, which the CPU time of
// this thread would miss.
BENCHMARK(DeviceLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void DirectGlLoop(benchmark::State& state)
{
    SceneLoop<SGlScene>(state, "no GL context");
}
BENCHMARK(DirectGlLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

// Both loops in one, a device frame and a GL frame in turn, each timed on its own
// (the switch to its context is not timed):
// a machine whose load changes during the run slows both alike, so the ratio
// holds where the two separate loops above can disagree by more than the layer costs.
void AlternatingFrames(benchmark::State& state)
{
    SDeviceScene device;
    SGlScene direct;
    const bool bDevice = device.Init();
    // The device's context, current after its creation: the switches between the
    // two contexts stay outside the timed frames.
    SDL_GLContext deviceContext = SDL_GL_GetCurrentContext();
    SDL_Window* pDeviceWindow = device.hWnd ? static_cast<SDL_Window*>(device.hWnd->pNativeWindow) : nullptr;
    // The tests short-circuit, so the GL scene is not created when the device failed. Both scenes
    // are released either way.
    if (!bDevice || !deviceContext || !direct.Init())
    {
        state.SkipWithError("no device or no GL context");
        direct.Release();
        device.Release();
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration deviceTime{};
    Clock::duration directTime{};
    for (auto _ : state)
    {
        SDL_GL_MakeCurrent(pDeviceWindow, deviceContext);
        const Clock::time_point deviceStart = Clock::now();
        device.Frame();
        // Each Frame ends with glFinish, so neither scene's drawing spills into the other's
        // interval. The end is read before the context switch and the next start after it, which
        // keeps the switch out of both sums.
        const Clock::time_point deviceEnd = Clock::now();
        SDL_GL_MakeCurrent(direct.pWindow, direct.context);
        const Clock::time_point directStart = Clock::now();
        direct.Frame();
        const Clock::time_point directEnd = Clock::now();
        deviceTime += deviceEnd - deviceStart;
        directTime += directEnd - directStart;
    }
    const double fDevice = std::chrono::duration<double>(deviceTime).count();
    const double fDirect = std::chrono::duration<double>(directTime).count();
    const double fFrames = static_cast<double>(state.iterations());
    if (fDevice > 0 && fDirect > 0)
    {
        state.counters["device_fps"] = fFrames / fDevice;
        state.counters["gl_fps"] = fFrames / fDirect;
        // Extra time of a device frame over a GL frame: 2.2 s against 2.0 s gives 10 %. A negative
        // figure means the device frames were faster.
        state.counters["layer_cost_pct"] = (fDevice / fDirect - 1.0) * 100.0;
    }
    direct.Release();
    device.Release();
}
// The time reported per iteration covers two frames and two context switches, so the layer's cost
// is to be read from the counters.
BENCHMARK(AlternatingFrames)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
