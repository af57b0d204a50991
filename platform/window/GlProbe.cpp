// The graphics check of start-up: can an OpenGL 2.1 compatibility context be made?
#include "platform/window/PlatformWindow.h"

#include "platform/window/WindowLocal.h"

#include <SDL.h>

#include <cstdio>

// Finds out whether OpenGL works by making a hidden window and a context, reading the driver's
// renderer and version strings and taking everything down again. Each of the two creation steps
// has its own message, left with Window_SetVideoProblem for the user. The result is true only when
// a version could be read, and the output pointers, which may be null, are written only then.
bool Window_ProbeOpenGL(int* pMajor, int* pMinor)
{
    if (!Window_InitVideo())
        return false;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* pWindow = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!pWindow) {
        Window_SetVideoProblem("no OpenGL window could be made. Zenthar needs OpenGL 2.1; on Debian the Mesa drivers "
                               "give it: apt-get install libgl1-mesa-dri libegl-mesa0",
                               SDL_GetError());
        return false;
    }
    bool bOk = false;
    if (SDL_GLContext context = SDL_GL_CreateContext(pWindow)) {
        using GetStringProc = const unsigned char* (*)(unsigned int);
        // Looked up at run time through SDL; SDL_GL_CreateContext has just made the context
        // current, which glGetString needs.
        auto pfnGetString = reinterpret_cast<GetStringProc>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        constexpr unsigned int kGlVersion = 0x1F02;
        const unsigned char* szRenderer = pfnGetString ? pfnGetString(kGlRenderer) : nullptr;
        Window_NoteGlRenderer(reinterpret_cast<const char*>(szRenderer));
        const unsigned char* szVersion = pfnGetString ? pfnGetString(kGlVersion) : nullptr;
        int major = 0;
        int minor = 0;
        // The version string starts with the numbers and may go on with driver text: "2.1 Mesa"
        // gives 2 and 1.
        if (szVersion && std::sscanf(reinterpret_cast<const char*>(szVersion), "%d.%d", &major, &minor) == 2) {
            if (pMajor)
                *pMajor = major;
            if (pMinor)
                *pMinor = minor;
            bOk = true;
        }
        // The strings belong to the driver's context, so they are used before it goes; the context
        // goes before its window.
        SDL_GL_DeleteContext(context);
    } else {
        Window_SetVideoProblem("no OpenGL 2.1 context could be made. Zenthar needs OpenGL 2.1; on Debian the Mesa "
                               "drivers give it: apt-get install libgl1-mesa-dri libegl-mesa0",
                               SDL_GetError());
    }
    SDL_DestroyWindow(pWindow);
    return bOk;
}
