// Two developer states that nothing in the program enters: the icon
// generator, which draws every level of the catalogue from a fixed camera and
// writes its thumbnail beside the level file, one level a frame, then ends
// the program; and the input test screen. Build tools and tests enter them.
// Thread: main.
#pragma once

#include "app/State.h"

#include <cstdint>
#include <string>

class gsIcons : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t Render() override;
};

class gsTest : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t Render() override;
};

extern gsIcons g_Icons;
extern gsTest g_Test;
extern int32_t g_nIconLevel;  // the catalogue index of the next level drawn

// The thumbnail's path for a level file: the path without its extension
// followed by "Icon.tga", with '/' as the separator. False (and nothing
// written) for a path that climbs with "..", starts at a root or a drive, or
// does not fit 259 characters: catalogue paths come from pack entry names.
bool IconPathForLevel(const char* szLevelPath, std::string* pOut);

// Creates every folder along the path (each prefix that ends before a
// separator, then the whole path); failures are ignored. Up to 259 characters.
void CreateFolderPath(const char* szPath);

// The input test screen's three lines, as the debug font would print them.
std::string InputTest_Text();
