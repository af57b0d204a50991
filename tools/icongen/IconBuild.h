// The icon build: the icon generator state run over the mounted packs on an
// offscreen OpenGL device with an 800 x 600 back buffer (the thumbnail's area
// of the screen is fixed at 800 x 425 from row 90), one level a frame, and
// the thumbnails it writes turned into the baseline JPEG files the level
// catalogue reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kIconScreenWidth = 800;
constexpr uint32_t kIconScreenHeight = 600;

struct IconRunResult {
    int nFrames = 0;           // frames drawn, the one that asked to end included
    bool bEnded = false;       // the generator asked the program to end
    std::vector<std::string> pictures;  // the thumbnails written, by level path
};

// Opens the offscreen window and the device, loads the game's shared
// resources from the mounted packs, runs the icon generator until it asks to
// end (at most maxFrames frames) and gives everything back. The pictures go
// to the working folder under the levels' own paths. False with a message in
// *pError when no OpenGL device can be made.
bool IconBuild_Run(int maxFrames, IconRunResult* pResult, std::string* pError);

// A 24-bit uncompressed TGA (bottom row first, as the thumbnail is written)
// as a baseline JPEG of the given quality; false with a message for a file
// that is no such picture.
bool IconBuild_EncodeJpeg(const std::vector<uint8_t>& tga, int quality, std::vector<uint8_t>* pJpeg,
                          std::string* pError);
