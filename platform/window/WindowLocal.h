// Shared by the window layer's own files only.
#pragma once

// Records why video or GL could not be had (see Window_GetVideoProblem);
// szSdlError, when given, is appended as what SDL said.
void Window_SetVideoProblem(const char* szWhat, const char* szSdlError);

// Asked of the X server where SDL's view can be wrong (X11 video driver only;
// elsewhere each returns false, and WindowX11_HasWindowManager true).
struct SDL_Window;
struct SDL_Rect;
// The pointer's position on the screen.
bool WindowX11_QueryPointer(SDL_Window* pWindow, int* pX, int* pY);
// The window's real place on the screen and size.
bool WindowX11_GetFrame(SDL_Window* pWindow, SDL_Rect* pRect);
// Whether a window manager runs (one that names itself on the root window).
bool WindowX11_HasWindowManager(SDL_Window* pWindow);
// Moves and sizes the window itself and raises it, as no window manager will.
bool WindowX11_PlaceWindow(SDL_Window* pWindow, const SDL_Rect& rect);

// Called with the renderer's name once a GL context exists: a rasteriser
// thread count that Window_InitVideo chose for a software renderer is taken
// back when the renderer turns out to be another one.
void Window_NoteGlRenderer(const char* szRenderer);
