// The level and pack icons' texture calls: the game data layer names them, the
// texture layer makes them; the application joins the two at start-up.
#include "app/IconTextures.h"

#include "gamedata/IconTextures.h"
#include "graphics/resources/Texture.h"

void Main_InstallIconTextures()
{
    g_IconTextureCalls.pfnLoadFile = Texture_LoadPrivate;
    // The pack's folder name only names the icon in the log; the texture has none.
    g_IconTextureCalls.pfnLoadMemory = [](const char* /*szName*/, const void* pBytes, size_t size) {
        return Texture_CreatePrivateFromMemory(pBytes, size);
    };
    g_IconTextureCalls.pfnRelease = Texture_DestroyPrivate;
    g_IconTextureCalls.pfnSetEnabled = [](Texture* pTexture, int bEnabled) {
        if (pTexture)
            pTexture->SetEnabled(bEnabled);
    };
}
