// SDL video start-up with the GL attributes a device window needs, and the hidden
// test window with its device parameters.
#include "platform/d3d8/D3DWindowSetup.h"

#include <SDL.h>

// Brings up SDL video with the GL attributes in place, and wraps a hidden OpenGL window in a
// heap-allocated WindowHandle for code that needs a device but has no window layer. Creating the
// window starts video and destroying it quits video again, so the two calls must be paired. The
// parameters at the end describe a back buffer that a window of the same size can hold.
bool D3DWindow_InitVideo()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    return true;
}

void D3DWindow_QuitVideo()
{
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

HWND D3DWindow_CreateTestWindow(uint32_t nWidth, uint32_t nHeight)
{
    if (!D3DWindow_InitVideo())
        return nullptr;
    SDL_Window* pWindow = SDL_CreateWindow("Zenthar test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                           static_cast<int>(nWidth), static_cast<int>(nHeight),
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!pWindow)
    {
        // Undoes the start above, so that a failed creation leaves SDL's video count as it was.
        D3DWindow_QuitVideo();
        return nullptr;
    }
    auto* hWnd = new WindowHandle;
    hWnd->pNativeWindow = pWindow;
    return hWnd;
}

void D3DWindow_DestroyTestWindow(HWND hWnd)
{
    if (!hWnd)
        return;
    // The window goes before video is quit, since quitting can shut down the system that owns it.
    SDL_DestroyWindow(static_cast<SDL_Window*>(hWnd->pNativeWindow));
    delete hWnd;
    D3DWindow_QuitVideo();
}

D3DPRESENT_PARAMETERS D3DWindow_TestParams(uint32_t nWidth, uint32_t nHeight)
{
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = nWidth;
    params.BackBufferHeight = nHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    return params;
}
