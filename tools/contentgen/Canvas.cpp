// Drawing operations of the content generator's picture type.
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

// Takes 0xRRGGBB: 0xFF8000 gives r = 1, g = 128/255 (about 0.502) and b = 0. Any bits above the
// low 24 are ignored; alpha comes only from the second argument.
Rgba MakeRgb(uint32_t rgb, float alpha)
{
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f, alpha};
}

// Interpolates alpha along with the colour. t is not clamped, so values outside 0 to 1
// extrapolate.
Rgba Mix(const Rgba& x, const Rgba& y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba Scale(const Rgba& c, float k)
{
    return {c.r * k, c.g * k, c.b * k, c.a};
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The edges must differ, as their distance is the divisor. With e0 = 2, e1 = 6 and v = 3, t is
// 0.25 and the result 0.15625. Passing e0 greater than e1 gives a falling ramp.
float SmoothStep(float e0, float e1, float v)
{
    const float t = Clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

CCanvas::CCanvas(int width, int height)
    : m_nWidth(width), m_nHeight(height), m_aPixels(size_t(width) * height)
{
}

void CCanvas::Clear(const Rgba& c)
{
    std::fill(m_aPixels.begin(), m_aPixels.end(), c);
}

// Pixels hold straight, not premultiplied, colour, so the weighted sum is divided by the new
// alpha. Half-opaque over half-opaque gives alpha 0.75, with the new colour weighing 2/3 and the
// old one 1/3. Positions outside the picture are ignored, which lets callers draw across the
// border.
void CCanvas::Blend(int x, int y, const Rgba& c, float coverage)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return;
    const float sa = Clamp01(c.a * coverage);
    if (sa <= 0)
        return;
    Rgba& d = At(x, y);
    const float outA = sa + d.a * (1 - sa);
    if (outA <= 0) {
        d = {};
        return;
    }
    d.r = (c.r * sa + d.r * d.a * (1 - sa)) / outA;
    d.g = (c.g * sa + d.g * d.a * (1 - sa)) / outA;
    d.b = (c.b * sa + d.b * d.a * (1 - sa)) / outA;
    d.a = outA;
}

// x2 and y2 are exclusive. Clipping trims only the loop: shade still receives coordinates of the
// whole canvas, so a pattern does not shift when its rectangle starts off the picture.
void CCanvas::Shade(int x1, int y1, int x2, int y2, const std::function<Rgba(float, float)>& shade)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_nWidth);
    y2 = std::min(y2, m_nHeight);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            Blend(x, y, shade(x + 0.5f, y + 0.5f), 1.0f);
}

float Coverage(float sd)
{
    return Clamp01(0.5f - sd);
}

// The rectangle only limits the work and should reach at least half a pixel past the shape, or its
// soft edge is cut off. The colour function is called just for pixels with some coverage.
void CCanvas::FillSdf(int x1, int y1, int x2, int y2, const std::function<float(float, float)>& sdf,
                      const std::function<Rgba(float, float)>& colour)
{
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_nWidth);
    y2 = std::min(y2, m_nHeight);
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
            const float cover = Coverage(sdf(x + 0.5f, y + 0.5f));
            if (cover > 0)
                Blend(x, y, colour(x + 0.5f, y + 0.5f), cover);
        }
}

void CCanvas::FillSdf(int x1, int y1, int x2, int y2, const std::function<float(float, float)>& sdf, const Rgba& colour)
{
    FillSdf(x1, y1, x2, y2, sdf, [&](float, float) { return colour; });
}

// Clipping is left to Blend, so x and y may be negative or place part of src outside.
void CCanvas::Draw(const CCanvas& src, int x, int y, float opacity)
{
    for (int sy = 0; sy < src.m_nHeight; ++sy)
        for (int sx = 0; sx < src.m_nWidth; ++sx)
            Blend(x + sx, y + sy, src.At(sx, sy), opacity);
}

// Three box passes come close to a Gaussian. Each pass spreads by radius, so a radius of 2
// averages 5 pixels at a time and reaches 6 pixels in all. The work per pixel grows with the
// radius.
void CCanvas::BoxBlur(int radius)
{
    if (radius <= 0)
        return;
    // Premultiply, blur rows and columns three times, unpremultiply.
    std::vector<Rgba> buf(m_aPixels.size());
    // Weighting colour by alpha keeps the colour of transparent pixels from bleeding into visible
    // ones.
    for (auto& p : m_aPixels) {
        p.r *= p.a;
        p.g *= p.a;
        p.b *= p.a;
    }
    const float inv = 1.0f / float(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        // Rows go from the picture into buf and columns from buf back into the picture, so no sum
        // reads a value already blurred in the same direction.
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x) {
                Rgba s{};
                for (int k = -radius; k <= radius; ++k) {
                    // Past the border the edge pixel is repeated, so the weights still add up to 1
                    // and the border does not fade.
                    const int xx = std::clamp(x + k, 0, m_nWidth - 1);
                    const Rgba& p = At(xx, y);
                    s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
                }
                buf[size_t(y) * m_nWidth + x] = {s.r * inv, s.g * inv, s.b * inv, s.a * inv};
            }
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x) {
                Rgba s{};
                for (int k = -radius; k <= radius; ++k) {
                    const int yy = std::clamp(y + k, 0, m_nHeight - 1);
                    const Rgba& p = buf[size_t(yy) * m_nWidth + x];
                    s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
                }
                At(x, y) = {s.r * inv, s.g * inv, s.b * inv, s.a * inv};
            }
    }
    for (auto& p : m_aPixels)
        if (p.a > 1e-6f) {
            p.r /= p.a;
            p.g /= p.a;
            p.b /= p.a;
        } else {
            p = {};
        }
}

// The result has the size of this picture and no offset; the caller shifts it when drawing.
// Content needs a clear margin of about three times the radius, or the soft edge is cut at the
// border.
CCanvas CCanvas::ShadowOf(int radius, const Rgba& colour) const
{
    CCanvas out(m_nWidth, m_nHeight);
    // The colour is the same everywhere, even where alpha is 0, so the blur changes only alpha.
    for (size_t i = 0; i < m_aPixels.size(); ++i)
        out.m_aPixels[i] = {colour.r, colour.g, colour.b, m_aPixels[i].a * colour.a};
    out.BoxBlur(radius);
    return out;
}

namespace {

// Rounds to the nearest byte: 0.5 becomes 127.5 and then 128. Clamping first keeps the cast in
// range.
uint8_t ToByte(float v)
{
    return uint8_t(std::lround(Clamp01(v) * 255.0f));
}

// Sizes are stored as 16-bit little-endian numbers, so each must be at most 65535: a width of 300
// becomes 0x2C, 0x01.
std::vector<uint8_t> TgaHeader(int width, int height, int bits, uint8_t descriptor)
{
    std::vector<uint8_t> h(18, 0);
    h[2] = 2;  // uncompressed true colour
    h[12] = uint8_t(width & 0xFF);
    h[13] = uint8_t(width >> 8);
    h[14] = uint8_t(height & 0xFF);
    h[15] = uint8_t(height >> 8);
    h[16] = uint8_t(bits);
    h[17] = descriptor;
    return h;
}

}  // namespace

std::vector<uint8_t> CCanvas::EncodeTga() const
{
    // Pixels as they will be stored; fully transparent ones take the colour of
    // their visible neighbours, a few pixels out, so that filtering at a
    // sprite's edge blends towards the sprite's own colour rather than a dark
    // fringe. Further out they stay black. Rows and neighbours are walked in a
    // fixed order, so the bytes never vary.
    const int w = m_nWidth, h = m_nHeight;
    std::vector<uint8_t> bgra(size_t(w) * h * 4, 0);
    std::vector<uint8_t> known(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba& p = At(x, y);
            const uint8_t a = ToByte(Clamp01(p.a));
            uint8_t* q = &bgra[(size_t(y) * w + x) * 4];
            q[3] = a;
            // Judged on the stored byte, so an alpha that rounds to 0 counts as fully transparent
            // and its own colour is dropped.
            if (a > 0) {
                q[0] = ToByte(p.b), q[1] = ToByte(p.g), q[2] = ToByte(p.r);
                known[size_t(y) * w + x] = 1;
            }
        }
    for (int pass = 0; pass < 3; ++pass) {
        // Pixels filled in this pass are marked only in the copy. Marking them in known at once
        // would let a colour run along the whole row in scan order instead of one pixel per pass.
        std::vector<uint8_t> next = known;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (known[size_t(y) * w + x])
                    continue;
                int sum[3] = {0, 0, 0}, count = 0;
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h || !known[size_t(ny[k]) * w + nx[k]])
                        continue;
                    const uint8_t* n = &bgra[(size_t(ny[k]) * w + nx[k]) * 4];
                    sum[0] += n[0], sum[1] += n[1], sum[2] += n[2];
                    ++count;
                }
                if (count == 0)
                    continue;
                uint8_t* q = &bgra[(size_t(y) * w + x) * 4];
                // Adding half the count rounds to nearest: 10 and 13 give (23 + 1) / 2 = 12. Alpha
                // is left at 0, so the pixel stays invisible.
                for (int c = 0; c < 3; ++c)
                    q[c] = uint8_t((sum[c] + count / 2) / count);
                next[size_t(y) * w + x] = 1;
            }
        known.swap(next);
    }
    std::vector<uint8_t> out = TgaHeader(w, h, 32, 8);  // 8 alpha bits, bottom-left origin
    out.reserve(out.size() + bgra.size());
    // The last row is written first, to match the bottom-left origin given in the header.
    for (int y = h - 1; y >= 0; --y)
        out.insert(out.end(), bgra.begin() + ptrdiff_t(size_t(y) * w * 4), bgra.begin() + ptrdiff_t(size_t(y + 1) * w * 4));
    return out;
}

float SdCircle(float x, float y, float cx, float cy, float r)
{
    return std::hypot(x - cx, y - cy) - r;
}

// Measures to a rectangle shrunk by radius, then subtracts radius to round the corners. For 0,0 to
// 20,10 with radius 2 the half sizes are 8 and 3; at (20, 5) qx is 2 and qy is -3, so the result
// is 2 + 0 - 2 = 0, on the edge. The radius should not exceed half the shorter side.
float SdRoundRect(float x, float y, float x1, float y1, float x2, float y2, float radius)
{
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const float hx = (x2 - x1) * 0.5f - radius, hy = (y2 - y1) * 0.5f - radius;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdSegment(float x, float y, float ax, float ay, float bx, float by, float halfWidth)
{
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // Clamping t to the ends gives the line round caps. A segment of zero length uses t = 0 and
    // becomes a circle around its start.
    const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

namespace {

// Unsigned arithmetic wraps by definition, so negative coordinates are fine and the result is the
// same on every platform. Changing a constant changes all the noise built on it.
uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// 24 bits fit a float exactly, so the value covers 0 to 1 with both ends included.
float Lattice(int x, int y, uint32_t seed)
{
    return float(Hash(x, y, seed) & 0xFFFFFF) / float(0xFFFFFF);
}

// The slope is zero at 0 and 1, which hides the creases between lattice cells.
float Fade(float t)
{
    return t * t * (3 - 2 * t);
}

}  // namespace

float Noise2(float x, float y, uint32_t seed)
{
    // floor, not a plain cast, keeps cells continuous below zero: -0.25 falls in cell -1 with a
    // fraction of 0.75.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = Fade(x - float(ix)), fy = Fade(y - float(iy));
    const float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each octave doubles the frequency and halves the weight. Dividing by the total weight, 0.875 for
// three octaves, keeps the result in 0 to 1. octaves must be at least 1, or this divides zero by
// zero.
float Fbm(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // A separate seed per octave keeps the layers from repeating the same lattice at different
        // scales.
        sum += Noise2(x, y, seed + uint32_t(i) * 7919u) * amp;
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        amp *= 0.5f;
    }
    return sum / norm;
}

float NoiseTile(float x, float y, int period, uint32_t seed)
{
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = Fade(x - float(ix)), fy = Fade(y - float(iy));
    // The second modulo handles negative cells: with period 4, -1 becomes 3. The period must be at
    // least 1.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    const float a = Lattice(wrap(ix), wrap(iy), seed), b = Lattice(wrap(ix + 1), wrap(iy), seed);
    const float c = Lattice(wrap(ix), wrap(iy + 1), seed), d = Lattice(wrap(ix + 1), wrap(iy + 1), seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float FbmTile(float x, float y, int period, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += NoiseTile(x, y, period, seed + uint32_t(i) * 7919u) * amp;
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        // The period grows with the coordinates, so every octave repeats over the same original
        // distance: with period 4, x = 4 is cell 8 of 8 in the second octave and wraps to 0.
        period *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code ec;
    // The error code is not examined; a folder that could not be made shows up when fopen fails.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && ok;
}

// Does the work of FbmTile with a separate wrap per axis. Both periods must be at least 1 and
// double with each octave, so the seams meet on both axes.
float FbmTile2(float x, float y, int periodX, int periodY, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const float fx = Fade(x - float(ix)), fy = Fade(y - float(iy));
        auto wx = [periodX](int v) { return ((v % periodX) + periodX) % periodX; };
        auto wy = [periodY](int v) { return ((v % periodY) + periodY) % periodY; };
        const uint32_t octaveSeed = seed + uint32_t(i) * 7919u;
        const float a = Lattice(wx(ix), wy(iy), octaveSeed), b = Lattice(wx(ix + 1), wy(iy), octaveSeed);
        const float c = Lattice(wx(ix), wy(iy + 1), octaveSeed), d = Lattice(wx(ix + 1), wy(iy + 1), octaveSeed);
        sum += ((a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy) * amp;
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        periodX *= 2;
        periodY *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}
