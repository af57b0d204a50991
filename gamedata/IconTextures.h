// The texture calls that level and pack icons need. The texture cache fills
// them in; until it does (and in tests) no icon is loaded and the entries keep
// only the icon's file name.
#pragma once

#include <cstddef>

class Texture;

struct IconTextureCalls {
    Texture* (*pfnLoadFile)(const char* szPath) = nullptr;
    Texture* (*pfnLoadMemory)(const char* szName, const void* pBytes, size_t size) = nullptr;
    void (*pfnRelease)(Texture* pTexture) = nullptr;
    void (*pfnSetEnabled)(Texture* pTexture, int bEnabled) = nullptr;
};

extern IconTextureCalls g_IconTextureCalls;
