// Shared by the window layer's own files only.
#pragma once

// Records why video or GL could not be had (see Window_GetVideoProblem);
// szSdlError, when given, is appended as what SDL said.
void Window_SetVideoProblem(const char* szWhat, const char* szSdlError);
