// Frames per second of the present loop with one full-screen textured quad at
// 800 x 600: through the device layer, and the same frame written directly
// against OpenGL in the same run. The layer should cost at most 10 % over GL.
// Each frame ends with glFinish: offscreen swaps do not wait, and llvmpipe would
// otherwise queue frames without bound.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <vector>

#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DWindowSetup.h"

namespace
{
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;
constexpr uint32_t kTextureSize = 256;

std::vector<uint32_t> MakeTexels()
{
    std::vector<uint32_t> aTexels(kTextureSize * kTextureSize);
    for (uint32_t i = 0; i < aTexels.size(); ++i)
        aTexels[i] = 0xFF000000u | ((i * 2654435761u) & 0x00FFFFFFu);
    return aTexels;
}

struct SScreenVertex
{
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u, v;
};

void DeviceLoop(benchmark::State& state)
{
    D3D_SetBackend(ED3DBackend::Gl);
    HWND hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
    CD3D* pD3D = hWnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    CD3DDevice* pDevice = nullptr;
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!pD3D || FAILED(pD3D->CreateDevice(0, D3DDEVTYPE_HAL, hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                           &pDevice)))
    {
        state.SkipWithError("no device");
        return;
    }
    CD3DTexture* pTexture = nullptr;
    pDevice->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture);
    D3DLOCKED_RECT locked;
    pTexture->LockRect(0, &locked, nullptr, 0);
    const std::vector<uint32_t> aTexels = MakeTexels();
    for (uint32_t y = 0; y < kTextureSize; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &aTexels[y * kTextureSize],
                    kTextureSize * 4);
    pTexture->UnlockRect(0);
    CD3DVertexBuffer* pQuad = nullptr;
    pDevice->CreateVertexBuffer(4 * sizeof(SScreenVertex), D3DUSAGE_WRITEONLY, 0x1C4, D3DPOOL_MANAGED, &pQuad);
    uint8_t* pData = nullptr;
    pQuad->Lock(0, 0, &pData, 0);
    const float w = kWidth;
    const float h = kHeight;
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
    pDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    pDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    for (auto _ : state)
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
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    pDevice->SetStreamSource(0, nullptr, 0);
    pQuad->Release();
    pTexture->Release();
    pDevice->Release();
    pD3D->Release();
    D3DWindow_DestroyTestWindow(hWnd);
}
BENCHMARK(DeviceLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

template <typename T>
T Proc(const char* szName)
{
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(szName));
}

// The same frame straight on GL: one program, one buffer, one texture.
void DirectGlLoop(benchmark::State& state)
{
    HWND hWnd = D3DWindow_CreateTestWindow(kWidth, kHeight);
    SDL_Window* pWindow = hWnd ? static_cast<SDL_Window*>(hWnd->pNativeWindow) : nullptr;
    SDL_GLContext context = pWindow ? SDL_GL_CreateContext(pWindow) : nullptr;
    if (!context)
    {
        state.SkipWithError("no GL context");
        D3DWindow_DestroyTestWindow(hWnd);
        return;
    }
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
    bindAttribLocation(nProgram, 0, "aPosition");
    bindAttribLocation(nProgram, 1, "aTex");
    linkProgram(nProgram);
    useProgram(nProgram);
    const std::vector<uint32_t> aTexels = MakeTexels();
    GLuint nTexture = 0;
    glGenTextures(1, &nTexture);
    glBindTexture(GL_TEXTURE_2D, nTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 aTexels.data());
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
    for (auto _ : state)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(pWindow);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    SDL_GL_DeleteContext(context);
    D3DWindow_DestroyTestWindow(hWnd);
}
BENCHMARK(DirectGlLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
