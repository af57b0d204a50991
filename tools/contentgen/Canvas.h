// A floating-point RGBA picture with the few drawing operations the content
// generator needs: anti-aliased shapes from signed distances, "over"
// compositing, blur for soft shadows, value noise, and the 32-bit TGA writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba MakeRgb(uint32_t rgb, float alpha = 1.0f);
Rgba Mix(const Rgba& x, const Rgba& y, float t);
Rgba Scale(const Rgba& c, float k);  // colour only, alpha kept

class CCanvas {
public:
    CCanvas(int width, int height);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    Rgba& At(int x, int y) { return m_aPixels[size_t(y) * m_nWidth + x]; }
    const Rgba& At(int x, int y) const { return m_aPixels[size_t(y) * m_nWidth + x]; }

    // Composites a colour over the pixel with the given coverage.
    void Blend(int x, int y, const Rgba& c, float coverage);
    // Calls shade for every pixel centre in the rectangle; the result is blended over.
    void Shade(int x1, int y1, int x2, int y2, const std::function<Rgba(float, float)>& shade);
    // Fills where the signed distance (negative inside, pixels) says, anti-aliased over one pixel.
    void FillSdf(int x1, int y1, int x2, int y2, const std::function<float(float, float)>& sdf,
                 const std::function<Rgba(float, float)>& colour);
    void FillSdf(int x1, int y1, int x2, int y2, const std::function<float(float, float)>& sdf, const Rgba& colour);
    // Draws another canvas over this one at (x, y).
    void Draw(const CCanvas& src, int x, int y, float opacity = 1.0f);
    // A soft drop shadow of this picture's alpha: a blurred, tinted copy.
    CCanvas ShadowOf(int radius, const Rgba& colour) const;
    void BoxBlur(int radius);  // three passes, alpha and colour (premultiplied)
    void Clear(const Rgba& c);

    // 32-bit uncompressed TGA with alpha, rows bottom to top (origin lower left).
    std::vector<uint8_t> EncodeTga() const;

private:
    int m_nWidth, m_nHeight;
    std::vector<Rgba> m_aPixels;
};

// Signed distances (pixels; negative inside).
float SdCircle(float x, float y, float cx, float cy, float r);
float SdRoundRect(float x, float y, float x1, float y1, float x2, float y2, float radius);
float SdSegment(float x, float y, float ax, float ay, float bx, float by, float halfWidth);
float Coverage(float sd);  // 1 inside, 0 outside, smooth over one pixel

// Deterministic value noise in [0, 1] (hash lattice, smooth interpolation).
float Noise2(float x, float y, uint32_t seed);
float Fbm(float x, float y, uint32_t seed, int octaves);
// Tileable variant with period p (lattice units).
float NoiseTile(float x, float y, int period, uint32_t seed);
float FbmTile(float x, float y, int period, uint32_t seed, int octaves);
// Tileable with its own period along each axis, for grain that is fine one way
// and coarse the other.
float FbmTile2(float x, float y, int periodX, int periodY, uint32_t seed, int octaves);
float Clamp01(float v);
float SmoothStep(float e0, float e1, float v);

// Writes a whole file, creating its folders. False on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
