// Shared by the window layer's own files only.
#pragma once

// Records why video or GL could not be had (see Window_GetVideoProblem);
// szSdlError, when given, is appended as what SDL said.
void Window_SetVideoProblem(const char* szWhat, const char* szSdlError);

// Called with the renderer's name once a GL context exists: a rasteriser
// thread count that Window_InitVideo chose for a software renderer is taken
// back when the renderer turns out to be another one.
void Window_NoteGlRenderer(const char* szRenderer);
