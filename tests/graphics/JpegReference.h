// The reference codec for the decoder tests and benchmarks: pictures generated
// here, encoded and decoded by the system's libjpeg (never linked by the game).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jpegref {

// Photo: smooth shading, soft-edged shapes, textured areas and a little sensor
// noise, compressing about as a photograph does.
enum class Pattern { Gradient, Noise, Edges, Text, Mixed, Photo };

struct Picture
{
    int nWidth = 0;
    int nHeight = 0;
    int nComponents = 3; // 1 grey, 3 RGB or 4 CMYK (encode only)
    std::vector<uint8_t> pixels; // rows top-down, nComponents bytes per pixel
};

Picture MakePicture(Pattern pattern, int nWidth, int nHeight, int nComponents, uint32_t seed);

struct EncodeOptions
{
    int nQuality = 75;
    int nLumaH = 2; // luminance sampling factors (chroma stay 1 x 1)
    int nLumaV = 2;
    int nChromaH = 1; // chroma sampling factors (1 x 1 for every supported layout)
    int nChromaV = 1;
    bool bProgressive = false;
    int nRestartInterval = 0; // in MCUs
    bool bArithmetic = false;
    bool bOptimiseHuffman = false;
    bool bRgbColourSpace = false; // colour components stored as RGB, not YCbCr
    bool bAdobeMarker = false;    // an APP14 "Adobe" marker naming the colour transform
    bool bForceJfifMarker = false; // the APP0 "JFIF" marker even where libjpeg leaves it out (RGB)
};

std::vector<uint8_t> Encode(const Picture& picture, const EncodeOptions& options);

// Decodes with the accurate integer transform and no fancy upsampling; the result
// has the file's component count (RGB for colour). false for a file it refuses.
bool Decode(const std::vector<uint8_t>& file, Picture* pOut);

std::string Describe(const EncodeOptions& options);

} // namespace jpegref
