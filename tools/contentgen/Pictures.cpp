// The game's pictures: playfield sprites, table materials, balls, backgrounds,
// logos, icons and digits. Every picture is drawn from shapes and noise in
// code, so the same build always gives the same files.
#include "ContentGen.h"
#include "Canvas.h"
#include "Palette.h"
#include "Text.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Single precision is enough here, as the angles end up in pixel shading; whole turns are written
// as multiples of it, such as kPi * 2.
constexpr float kPi = 3.14159265f;

// Collects the result of a whole run. A failed write is reported and clears ok, but the pictures
// after it are still tried, so one run lists each file that could not be written. BuildPictures
// returns ok at its end, and nothing sets it back to true.
struct Writer {
    std::string root;
    bool ok = true;
    void Put(const std::string& name, const CCanvas& canvas)
    {
        if (!WriteFile(root + "/" + name, canvas.EncodeTga())) {
            std::fprintf(stderr, "contentgen: cannot write %s\n", name.c_str());
            ok = false;
        }
    }
};

// A lit sphere of radius r at the centre of the canvas: diffuse, rim and a soft highlight.
CCanvas Ball(int size, const Rgba& base, float gloss, float pattern, uint32_t seed)
{
    CCanvas c(size, size);
    // The radius stays one pixel short of the half size, so the round edge has room inside the
    // canvas. A 128-pixel ball has its centre at 64 and a radius of 63.
    const float r = size * 0.5f - 1.0f, cx = size * 0.5f, cy = size * 0.5f;
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cy, r); },
              [&](float x, float y) {
                  const float nx = (x - cx) / r, ny = (y - cy) / r;
                  // Height of the sphere above the picture plane, from nx² + ny² + nz² = 1. The
                  // clamp matters for points at or just beyond the radius: without it the root of
                  // a negative number would give NaN, which would spread through the colour.
                  const float nz = std::sqrt(std::fmax(0.0f, 1 - nx * nx - ny * ny));
                  // Light from the upper left.
                  const float lx = -0.45f, ly = -0.55f, lz = 0.7f;
                  const float diffuse = std::fmax(0.0f, nx * lx + ny * ly + nz * lz);
                  // The half vector between the light and a viewer looking straight down at (0, 0,
                  // 1). It isn't of unit length, so the highlight divides by hl, about 1.84. The
                  // light itself is close enough to unit length (about 0.998) to be used as it is.
                  const float hx = lx, hy = ly, hz = lz + 1.0f;
                  const float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
                  // The power of 40 keeps the highlight small. A gloss above 1 doesn't make it
                  // whiter than white, because the value is clamped where it is mixed in; it makes
                  // the fully white spot larger, as with the steel ball's 1.4.
                  const float spec = std::pow(std::fmax(0.0f, (nx * hx + ny * hy + nz * hz) / hl), 40.0f) * gloss;
                  Rgba col = base;
                  // The noise is needed for patterned balls alone. With pattern 0 the seed has no
                  // effect, so the plain balls look alike whatever seed they are given.
                  if (pattern > 0) {
                      const float swirl = Fbm(nx * 3 + 5, ny * 3 + 5, seed, 4);
                      col = Mix(col, Scale(base, 0.6f), SmoothStep(0.45f, 0.6f, swirl) * pattern);
                  }
                  // The side away from the light keeps a quarter of its colour. Facing the light
                  // the factor reaches about 1.1, slightly brighter than the base colour.
                  const float shade = 0.25f + 0.85f * diffuse;
                  Rgba out = Scale(col, shade);
                  // nz is 1 in the middle and 0 at the outline, so the tint is absent in the
                  // middle and grows to 0.35 at the very edge. The cube keeps it close to the
                  // outline.
                  const float rim = std::pow(1 - nz, 3.0f) * 0.35f;
                  out = Mix(out, MakeRgb(kMist), rim);
                  out = Mix(out, MakeRgb(0xFFFFFF), Clamp01(spec));
                  out.a = 1;
                  return out;
              });
    return c;
}

// Turns a material function of u and v into a square picture. The functions see the range 0 to 1
// whatever the size, and alpha is forced to 1 here, so they need to care about colour only.
CCanvas Material(int size, const std::function<Rgba(float, float)>& shade)
{
    CCanvas c(size, size);
    c.Shade(0, 0, size, size, [&](float x, float y) {
        Rgba p = shade(x / size, y / size);
        p.a = 1;
        return p;
    });
    return c;
}

// The default table: a calm blue-grey slate with a fine engraved grid and a bright rim.
Rgba Slate(float u, float v)
{
    // The scale of 8 and the period of 8 belong together: the noise repeats after exactly one
    // picture width. Change one without the other and the two sides no longer meet. The other
    // materials pair their scales and periods in the same way.
    const float n = FbmTile(u * 8, v * 8, 8, 101, 5);
    Rgba c = Mix(MakeRgb(0x35586A), MakeRgb(0x50788A), n);
    // Distance from the middle of a grid cell, with ten cells each way: 0 in the middle and 0.5 on
    // a line. For u = 0.25 the sum is 102.5, its fraction 0.5 and gu 0, so there is no line. The
    // added 100 keeps the fmod argument positive. Lines start at 0.47, which is about 1.5 texels
    // on each side at 512 texels.
    const float gu = std::fabs(std::fmod(u * 10 + 100, 1.0f) - 0.5f), gv = std::fabs(std::fmod(v * 10 + 100, 1.0f) - 0.5f);
    const float line = std::fmax(SmoothStep(0.47f, 0.5f, gu), SmoothStep(0.47f, 0.5f, gv));
    c = Mix(c, MakeRgb(0x79A5B8), line * 0.5f);
    // Distance to the nearest side of the table. The dark tone is full at the border and gone at
    // 0.05, about 26 texels in at a size of 512. It goes on last, so it covers the grid as well.
    const float edge = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
    c = Mix(c, MakeRgb(0x1D3442), 1 - SmoothStep(0.0f, 0.05f, edge));
    return c;
}

// Eight planks across the table, each with its own shade, its grain running
// along the plank and one butt joint at its own place; tiles in u and v.
Rgba Wood(float u, float v)
{
    // The mask wraps the plank number: v = 1 gives 8, which becomes plank 0 again, and v just
    // below 0 gives plank 7. A plank's shade and offset depend on this number, so they agree on
    // both sides of the wrap.
    const int plank = int(std::floor(v * 8)) & 7;
    const float pv = v * 8 - std::floor(v * 8);
    const float offset = Noise2(float(plank) * 7.3f, 0.5f, 201);
    const float shade = 0.9f + 0.2f * Noise2(float(plank) * 3.1f, 2.5f, 204);
    // Each plank is shifted along u by its own offset and wrapped back to 0..1. The noise below
    // has whole periods in pu, so the wrap leaves no break in the grain. The joint sits at pu =
    // 0.5, and so lands at a different u from plank to plank.
    const float pu = u + offset - std::floor(u + offset);
    const float warp = FbmTile(pu * 2, v * 8, 2, 202, 4);
    // Across one plank pv alone makes 1.5 * 3 = 4.5 light and dark rings. The warp bends them by
    // up to several rings, which gives the wavy figure of sawn wood instead of straight stripes.
    const float rings = std::sin((pv * 1.5f + warp * 2.2f + float(plank)) * kPi * 2 * 3) * 0.5f + 0.5f;
    // Only 6 noise cells along the plank but 320 across all of them, so the cells are stretched
    // into fine fibres running in u.
    const float grain = FbmTile2(pu * 6, v * 320, 6, 320, 203, 2);
    Rgba c = Mix(MakeRgb(0x8A5A32), MakeRgb(0xC8915A), SmoothStep(0.2f, 0.9f, rings) * 0.65f + grain * 0.35f);
    c = Scale(c, shade);
    // The seams: a dark groove between planks and a fine joint across each one.
    const float seam = std::fmin(pv, 1 - pv) * 8 * 64;  // texels to the nearest plank edge (512 texels)
    c = Mix(c, MakeRgb(0x3E2412), (1 - SmoothStep(0.0f, 2.0f, seam)) * 0.85f);
    // Texels to the joint, for the 512-texel picture that BuildPictures asks for. With pu = 0.501
    // this is about 0.5, well inside the 1.5 texels over which the line fades.
    const float joint = std::fabs(pu - 0.5f) * 512;
    c = Mix(c, MakeRgb(0x4A2E18), (1 - SmoothStep(0.0f, 1.5f, joint)) * 0.7f);
    return c;
}

// The veins are the places where the sine crosses zero. The power of 0.25 lifts all but the
// smallest values: 0.5 becomes 0.84 and 0.1 still 0.56, so the dark lines stay thin on a pale
// ground. The factors 3 and 2 are whole, so the absolute sine repeats from one side of the picture
// to the other.
Rgba Marble(float u, float v)
{
    const float n = FbmTile(u * 6, v * 6, 6, 303, 6);
    const float veins = std::pow(std::fabs(std::sin((u * 3 + v * 2 + n * 4) * kPi)), 0.25f);
    return Mix(MakeRgb(0x9BA7B0), MakeRgb(0xECEDEA), veins * 0.9f + n * 0.1f);
}

Rgba Felt(float u, float v)
{
    const float n = FbmTile(u * 64, v * 64, 64, 404, 3);
    Rgba c = Mix(MakeRgb(0x1E6B48), MakeRgb(0x2B8A5E), n);
    const float edge = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
    return Mix(c, MakeRgb(0x0F3A26), 1 - SmoothStep(0.0f, 0.08f, edge));
}

Rgba Ice(float u, float v)
{
    const float n = FbmTile(u * 5, v * 5, 5, 505, 5);
    // Cracks follow the contour where the noise equals 0.5. The edges are given high first, so the
    // result is 1 on the contour and falls to 0 at a difference of 0.02. Contours of smooth noise
    // are long, thin, winding lines, which is why they look like cracks.
    const float cracks = SmoothStep(0.02f, 0.0f, std::fabs(FbmTile(u * 3, v * 3, 3, 506, 4) - 0.5f));
    Rgba c = Mix(MakeRgb(0x8FC6DD), MakeRgb(0xE2F3F8), n);
    return Mix(c, MakeRgb(0xFFFFFF), cracks * 0.7f);
}

Rgba Sand(float u, float v)
{
    // Six waves across the picture, pushed sideways by up to about three waves of noise. The count
    // is whole and the noise has period 3, so the ripples join where the picture repeats.
    const float dunes = std::sin((u * 6 + FbmTile(u * 3, v * 3, 3, 606, 4) * 3) * kPi * 2) * 0.5f + 0.5f;
    const float grain = FbmTile(u * 128, v * 128, 128, 607, 2);
    return Mix(MakeRgb(0xC9A66B), MakeRgb(0xE8CF97), dunes * 0.5f + grain * 0.5f);
}

// Brushed copper with a soft sheen and a few small spots of patina.
Rgba Copper(float u, float v)
{
    const float n = FbmTile(u * 6, v * 6, 6, 707, 5);
    // As with the wood grain, few cells along u and many along v make long thin streaks, here for
    // the brush marks.
    const float brushed = FbmTile2(u * 3, v * 256, 3, 256, 708, 3);
    const float sheen = std::sin((u + v) * kPi * 2) * 0.5f + 0.5f;
    // The three weights add up to 1, so the mix stays between the two copper tones. When changing
    // one, take the difference from the others. The sheen makes one full wave over u + v, so it
    // repeats cleanly too.
    Rgba c = Mix(MakeRgb(0x9A5436), MakeRgb(0xDB9268), brushed * 0.45f + sheen * 0.35f + n * 0.2f);
    const float spots = FbmTile(u * 16, v * 16, 16, 709, 3);
    // Only the peaks of the noise pass 0.74, which keeps the spots few, and the tint stops at 0.3
    // so that the metal still shows through.
    return Mix(c, MakeRgb(0x4F9A88), SmoothStep(0.74f, 0.82f, spots) * 0.3f);
}

// Backgrounds: a dark sky gradient with soft glowing circles; 640 x 480, drawn to the screen.
CCanvas Background(uint32_t top, uint32_t bottom, uint32_t glow, uint32_t seed)
{
    CCanvas c(640, 480);
    c.Shade(0, 0, 640, 480, [&](float x, float y) {
        Rgba col = Mix(MakeRgb(top), MakeRgb(bottom), y / 480.0f);
        const float n = Fbm(x / 90.0f, y / 90.0f, seed, 5);
        col = Mix(col, MakeRgb(glow), SmoothStep(0.5f, 0.85f, n) * 0.35f);
        return col;
    });
    // Place and radius come from the noise, not from a random generator, so a seed gives the same
    // picture on each run. The seed offsets 9, 10 and 11 keep x, y and radius independent of each
    // other.
    for (int i = 0; i < 14; ++i) {
        const float px = Noise2(float(i) * 3.1f, 1.7f, seed + 9) * 640, py = Noise2(float(i) * 2.3f, 4.1f, seed + 10) * 480;
        const float r = 20 + Noise2(float(i), 7.7f, seed + 11) * 70;
        // Only the circle's bounding box is shaded, to save work. The centre may lie near a
        // border, so the box can begin below 0 or end past the canvas; this relies on Shade to cut
        // it to the picture.
        c.Shade(int(px - r), int(py - r), int(px + r + 1), int(py + r + 1), [&](float x, float y) {
            const float d = std::hypot(x - px, y - py) / r;
            Rgba g = MakeRgb(glow);
            // A soft disc with a slightly brighter rim, like an out-of-focus light.
            g.a = (SmoothStep(1.0f, 0.85f, d) * 0.16f + SmoothStep(0.75f, 0.95f, d) * SmoothStep(1.0f, 0.95f, d) * 0.08f);
            return g;
        });
    }
    // A gentle vignette draws the eye to the table in the middle.
    c.Shade(0, 0, 640, 480, [](float x, float y) {
        // Scaled so that the middle of each side lies at distance 1 and the corners at about 1.41.
        // Nothing darkens within 0.6, while the corners get nearly the full 0.45. This pass has to
        // come after the glowing circles, so that it dims them as well.
        const float dx = (x - 320) / 320, dy = (y - 240) / 240;
        return MakeRgb(0x000000, SmoothStep(0.6f, 1.45f, std::sqrt(dx * dx + dy * dy)) * 0.45f);
    });
    return c;
}

// The finish spiral: bright arms winding out from the centre.
CCanvas FinishSpiral(int size)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, r = size * 0.5f - 1;
    c.Shade(0, 0, size, size, [&](float x, float y) {
        const float dx = (x - cx) / r, dy = (y - cx) / r;
        const float d = std::hypot(dx, dy);
        // Everything outside the disc is left fully transparent, so the square canvas doesn't show
        // on the table.
        if (d >= 1)
            return Rgba{};
        const float a = std::atan2(dy, dx);
        // Three arms, since the cosine goes round three times in one turn. The term d * 9 shifts
        // the phase towards the rim, so each arm winds through 3 radians, just under half a turn.
        // The jump of atan2 from pi to -pi changes the phase by three whole turns and so leaves no
        // seam.
        const float arm = std::cos(a * 3 - d * 9.0f) * 0.5f + 0.5f;
        const float body = SmoothStep(0.35f, 0.85f, arm) * (1 - SmoothStep(0.85f, 1.0f, d));
        const float ring = SmoothStep(0.06f, 0.0f, std::fabs(d - 0.93f));
        const float core = 1 - SmoothStep(0.0f, 0.2f, d);
        Rgba col = Mix(MakeRgb(kOrange), MakeRgb(kGold), d);
        col = Mix(col, MakeRgb(0xFFF6D8), core);
        // The arms, the ring at 0.93 of the radius and the bright core overlap, so their sum can
        // pass 1 and has to be clamped. The arms fade out from 0.85 on, which leaves the ring
        // standing clear of them.
        col.a = Clamp01(body * 0.85f + ring * 0.9f + core);
        return col;
    });
    return c;
}

// A round spot that is strongest in the middle and reaches 0 at the sides. The power sets its
// shape: halfway out, 1.6 leaves a third of the alpha and 0.6 still two thirds. The corners lie
// beyond the radius, and the clamp keeps them at 0; a negative base with such a power would give
// NaN.
CCanvas RadialGlow(int size, const Rgba& colour, float power)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f;
    c.Shade(0, 0, size, size, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cx) / cx;
        Rgba col = colour;
        col.a *= std::pow(Clamp01(1 - d), power);
        return col;
    });
    return c;
}

CCanvas Hole(int size)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, r = size * 0.5f - 1;
    c.Shade(0, 0, size, size, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cx) / r;
        if (d > 1.12f)
            return Rgba{};
        if (d > 1.0f) {  // soft lip around the opening
            // The shadow of the lip starts at 0.45 on the edge of the opening and reaches 0 at
            // 1.12 of the radius, the distance at which the test above gives up.
            Rgba lip = MakeRgb(0x000000, 0.45f * (1 - (d - 1) / 0.12f));
            return lip;
        }
        // The power keeps most of the hole dark: halfway out only about 0.18 of the lighter tone
        // is mixed in, and it brightens close to the rim. That makes a flat disc read as a deep
        // opening.
        const float depth = std::pow(d, 2.5f);
        Rgba col = Mix(MakeRgb(0x02080C), MakeRgb(0x2D5266), depth);
        // The far rim catches light.
        const float lit = Clamp01(-(y - cx) / r) * SmoothStep(0.8f, 1.0f, d);
        col = Mix(col, MakeRgb(kMist), lit * 0.6f);
        col.a = 1;
        return col;
    });
    return c;
}

CCanvas Magnet(int size, uint32_t colour, bool positive)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, r = size * 0.5f - 1;
    c.Shade(0, 0, size, size, [&](float x, float y) {
        const float d = std::hypot(x - cx, y - cx) / r;
        if (d >= 1)
            return Rgba{};
        // The cosine makes four waves between the centre and the edge, with crests at 0, 0.25, 0.5
        // and 0.75 of the radius. A thin tint of 0.08 fills the gaps between them, and the whole
        // field fades out from 0.7 on.
        const float rings = std::cos(d * kPi * 8) * 0.5f + 0.5f;
        Rgba col = MakeRgb(colour);
        col.a = (SmoothStep(0.6f, 0.95f, rings) * 0.35f + 0.08f) * (1 - SmoothStep(0.7f, 1.0f, d));
        return col;
    });
    // The pole in the middle with its sign.
    const float pr = size * 0.11f;
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cx, pr); }, MakeRgb(colour));
    // A lighter disc, two pixels smaller, over the first one leaves a two-pixel outline in the
    // full colour. The sign is drawn after both so that it lies on top.
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cx, pr - 2); },
              Mix(MakeRgb(colour), MakeRgb(0xFFFFFF), 0.3f));
    const float arm = pr * 0.55f, th = std::fmax(1.0f, pr * 0.14f);
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdSegment(x, y, cx - arm, cx, cx + arm, cx, th); },
              MakeRgb(0xFFFFFF));
    // The horizontal bar is already there as the minus sign; the vertical bar turns it into a
    // plus.
    if (positive)
        c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdSegment(x, y, cx, cx - arm, cx, cx + arm, th); },
                  MakeRgb(0xFFFFFF));
    return c;
}

// The magnet as a small icon: the field's rings drawn stronger and the pole
// larger than on the playfield sprite, so it reads at icon size.
CCanvas MagnetIcon(int size)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, r = size * 0.5f - 1;
    // Taking the absolute value of a distance and subtracting 1 turns a filled circle into a ring
    // two pixels wide. The radius is reduced by 1.5 so that the ring keeps inside the canvas.
    // Outlines further down are made the same way.
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return std::fabs(SdCircle(x, y, cx, cx, r - 1.5f)) - 1.0f; },
              MakeRgb(kRed, 0.55f));
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return std::fabs(SdCircle(x, y, cx, cx, r * 0.68f)) - 1.0f; },
              MakeRgb(kRed, 0.8f));
    const float pr = r * 0.42f;
    // The gradient runs over the pole's own height: 0 at its top, cx - pr, and 1 at its bottom, cx
    // + pr. The top is the lighter end, which makes the disc look rounded.
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cx, pr); },
              [&](float, float y) { return Mix(Mix(MakeRgb(kRed), MakeRgb(0xFFFFFF), 0.35f), MakeRgb(kRed), (y - cx + pr) / (2 * pr)); });
    const float arm = pr * 0.6f, th = 1.1f;
    c.FillSdf(0, 0, size, size, [&](float x, float y) {
        // The smaller of two distances is the union of two shapes, so both bars are filled in one
        // pass as a single plus.
        return std::fmin(SdSegment(x, y, cx - arm, cx, cx + arm, cx, th), SdSegment(x, y, cx, cx - arm, cx, cx + arm, th));
    }, MakeRgb(0xFFFFFF));
    return c;
}

CCanvas SpringCap(int size)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, r = size * 0.5f - 2;
    CCanvas body(size, size);
    body.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cx, r); },
                 [&](float x, float y) {
                     const float d = std::hypot(x - cx, y - cx) / r;
                     // The cosine is high at the centre and again at two thirds of the radius, so
                     // the cap gets an orange middle and one orange ring, with metal between them
                     // and at the rim. The narrow step from 0.4 to 0.6 makes the bands crisp.
                     const float band = std::cos(d * kPi * 3) * 0.5f + 0.5f;
                     Rgba col = Mix(MakeRgb(0xE8ECEE), MakeRgb(kOrange), SmoothStep(0.4f, 0.6f, band) * 0.8f);
                     // Runs from light at the upper left to dark at the lower right and is 0.5 at
                     // the centre, in line with the light on the balls.
                     const float lit = Clamp01(0.5f - (x - cx + y - cx) / (2 * r));
                     return Mix(Scale(col, 0.75f), col, lit);
                 });
    c.Draw(body, 0, 0);
    return c;
}

// The digit has to be 0 to 9, because it becomes a single character counted from '0'. The layers
// go from back to front: a wide black blur, a tight dark outline and the white glyph. The outline
// is drawn twice because one pass of a blurred edge is too faint to stand out on a light table.
CCanvas Digit(int size, const CTypeface& face, int digit)
{
    CCanvas glyph(size, size);
    const std::string text(1, char('0' + digit));
    face.DrawTextCentred(glyph, size * 0.5f, size * 0.5f + face.Ascender() * 0.36f, text, MakeRgb(0xFFFFFF));
    CCanvas out = glyph.ShadowOf(3, MakeRgb(0x000000, 1.0f));
    CCanvas ring = glyph.ShadowOf(1, MakeRgb(kNight, 1.0f));
    out.Draw(ring, 0, 0);
    out.Draw(ring, 0, 0);
    out.Draw(glyph, 0, 0);
    return out;
}

// Opens the font at the largest pixel size up to maxSize at which the text
// fits the width, so that a label never runs off its picture.
bool OpenFitting(CTypeface& face, const std::string& path, int maxSize, const std::string& text, int width)
{
    // Each step opens the face again at a smaller size, so the face keeps the size that was tried
    // last. maxSize has to be 8 or more for the font to be opened at all; the callers pass 14 and
    // 18.
    for (int size = maxSize; size >= 8; --size) {
        if (!face.Open(path, size))
            return false;
        if (face.MeasureText(text) <= width)
            return true;
    }
    // Even size 8 was too wide. The face stays open at that size and the text may overrun; false
    // is kept for a font that cannot be opened.
    return true;
}

// Text with a soft dark shadow under it.
void ShadowText(CCanvas& canvas, const CTypeface& face, float cx, float baseline, const std::string& text,
                const Rgba& colour, int blur)
{
    // The text goes on a layer of its own because the shadow is made from everything on the canvas
    // it is taken from. On the target itself the picture behind the text would cast a shadow too.
    // The layer has the target's size, so the same coordinates hold for both.
    CCanvas layer(canvas.Width(), canvas.Height());
    face.DrawTextCentred(layer, cx, baseline, text, colour);
    CCanvas shadow = layer.ShadowOf(blur, MakeRgb(0x000000, 0.9f));
    canvas.Draw(shadow, 2, 3);
    canvas.Draw(layer, 0, 0);
}

// The product emblem: a tilted square table with a ball on a spiral.
void Emblem(CCanvas& c, float cx, float cy, float s)
{
    auto diamond = [&](float x, float y, float k) {
        // The sum of the two distances gives a diamond, and stretching y by 1.6 flattens it, as a
        // square table seen at an angle. The factor 0.7 brings the slope of this sum nearer to one
        // per pixel, which the edge and outline widths count on.
        const float dx = std::fabs(x - cx), dy = std::fabs(y - cy) * 1.6f;
        return (dx + dy - s * k) * 0.7f;
    };
    CCanvas layer(c.Width(), c.Height());
    layer.FillSdf(0, 0, c.Width(), c.Height(), [&](float x, float y) { return diamond(x, y, 1.0f); },
                  [&](float, float y) { return Mix(MakeRgb(kTeal), MakeRgb(kDeep), (y - cy + s) / (2 * s)); });
    layer.FillSdf(0, 0, c.Width(), c.Height(), [&](float x, float y) { return std::fabs(diamond(x, y, 1.0f) + 1.5f) - 1.2f; },
                  MakeRgb(kMist));
    layer.FillSdf(0, 0, c.Width(), c.Height(),
                  [&](float x, float y) {
                      const float dx = (x - cx) / s, dy = (y - cy) / s * 1.6f;
                      const float d = std::hypot(dx, dy), a = std::atan2(dy, dx);
                      // The angle as a fraction of a turn plus 2.2 turns per unit of distance
                      // gives the spiral; the band takes in fractions from 0.38 to 0.62. The 10
                      // keeps the fmod argument positive, and s * 0.25 turns the fraction into a
                      // rough pixel distance. Beyond d = 0.62 the added 100 puts every point
                      // outside, which ends the spiral within the diamond, whose inner circle has
                      // a radius of about 0.71 here.
                      return (std::fabs(std::fmod(a / (2 * kPi) + d * 2.2f + 10, 1.0f) - 0.5f) - 0.12f) * s * 0.25f +
                             (d > 0.62f ? 100.0f : 0.0f);
                  },
                  MakeRgb(kOrange));
    // Half the emblem's scale is the ball's full width: 22 pixels for the intro picture, 6 for the
    // small logo. It joins the layer before the shadow is taken, so table and ball cast one shadow
    // together.
    CCanvas ball = Ball(int(s * 0.5f), MakeRgb(kCream), 1.0f, 0, 1);
    layer.Draw(ball, int(cx + s * 0.15f), int(cy - s * 0.55f));
    c.Draw(layer.ShadowOf(4, MakeRgb(0, 0.8f)), 3, 4);
    c.Draw(layer, 0, 0);
}

CCanvas Arrow(int size, float angle, const Rgba& colour)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f, ca = std::cos(angle), sa = std::sin(angle);
    // Turns a pixel into the arrow's own frame, with u along the shaft and v across it, so the
    // shape is described once for all angles. As y grows downwards, angle 0 points right, -pi / 2
    // up and pi left.
    auto rot = [&](float x, float y, float& u, float& v) {
        const float dx = x - cx, dy = y - cx;
        u = dx * ca + dy * sa;
        v = -dx * sa + dy * ca;
    };
    c.FillSdf(0, 0, size, size, [&](float x, float y) {
        float u, v;
        rot(x, y, u, v);
        const float shaft = SdSegment(u, v, -size * 0.35f, 0, size * 0.1f, 0, size * 0.08f);
        // The head is a triangle: its half width shrinks by 0.9 per pixel until the tip at 0.38 of
        // the size, and the second term cuts it off flat at the back. The larger of two distances
        // is the intersection of the two shapes; the smaller one below joins head and shaft.
        const float head = std::fmax(std::fabs(v) - (size * 0.38f - u) * 0.9f, -(u - size * 0.02f));
        return std::fmin(shaft, std::fmax(head, u - size * 0.38f));
    }, colour);
    return c;
}

// Four arrows from the centre, one for each quarter turn. The shadow version uses the same
// geometry in half-transparent black and blurs it afterwards, so the two pictures match point for
// point when one is laid over the other.
CCanvas MoveIcon(int size, bool shadow)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f;
    const Rgba col = shadow ? MakeRgb(0x000000, 0.6f) : MakeRgb(0xFFFFFF);
    for (int k = 0; k < 4; ++k) {
        const float a = k * kPi * 0.5f, ux = std::cos(a), uy = std::sin(a);
        c.FillSdf(0, 0, size, size, [&](float x, float y) {
            const float u = (x - cx) * ux + (y - cx) * uy, v = -(x - cx) * uy + (y - cx) * ux;
            const float shaft = SdSegment(u, v, 0, 0, size * 0.32f, 0, 1.4f);
            const float head = std::fmax(std::fabs(v) - (size * 0.47f - u) * 0.8f, size * 0.3f - u);
            return std::fmin(shaft, head);
        }, col);
    }
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdCircle(x, y, cx, cx, 3.0f); }, col);
    if (shadow)
        c.BoxBlur(1);
    return c;
}

// Two opposite arrows on the horizontal axis. Mirroring u alone is enough, because the arrow is
// the same above and below its shaft. The hollow ring in the middle sets this icon apart from the
// filled dot of MoveIcon.
CCanvas ScaleIcon(int size, bool shadow)
{
    CCanvas c(size, size);
    const float cx = size * 0.5f;
    const Rgba col = shadow ? MakeRgb(0x000000, 0.6f) : MakeRgb(0xFFFFFF);
    for (int k = 0; k < 2; ++k) {
        const float sgn = k ? 1.0f : -1.0f;
        c.FillSdf(0, 0, size, size, [&](float x, float y) {
            const float u = (x - cx) * sgn, v = y - cx;
            const float shaft = SdSegment(u, v, 0, 0, size * 0.32f, 0, 1.4f);
            const float head = std::fmax(std::fabs(v) - (size * 0.47f - u) * 0.8f, size * 0.3f - u);
            return std::fmin(shaft, head);
        }, col);
    }
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return std::fabs(SdCircle(x, y, cx, cx, 4.0f)) - 1.0f; }, col);
    if (shadow)
        c.BoxBlur(1);
    return c;
}

CCanvas Folder(bool back, const CTypeface& label)
{
    CCanvas c(128, 64);
    CCanvas art(128, 64);
    // The tab comes first so that the front covers its lower part, and the outline follows the
    // front. Everything lies in the left two thirds of the picture, around x = 42, where the arrow
    // and the letter are centred as well.
    art.FillSdf(0, 0, 128, 64, [](float x, float y) { return SdRoundRect(x, y, 8, 8, 40, 20, 4); }, MakeRgb(0xC9822F));
    art.FillSdf(0, 0, 128, 64, [](float x, float y) { return SdRoundRect(x, y, 8, 14, 76, 58, 5); },
                [](float, float y) { return Mix(MakeRgb(kGold), MakeRgb(kOrange), (y - 14) / 44); });
    art.FillSdf(0, 0, 128, 64, [](float x, float y) { return std::fabs(SdRoundRect(x, y, 8, 14, 76, 58, 5)) - 0.6f; },
                MakeRgb(0x8A4E16));
    if (back) {
        CCanvas arrow = Arrow(36, kPi, MakeRgb(0xFFFFFF));
        art.Draw(arrow, 24, 20);
    } else {
        label.DrawTextCentred(art, 42, 46, "Z", MakeRgb(0xFFFFFF, 0.85f));
    }
    c.Draw(art.ShadowOf(2, MakeRgb(0, 0.6f)), 2, 3);
    c.Draw(art, 0, 0);
    return c;
}

CCanvas Padlock()
{
    CCanvas c(128, 64);
    CCanvas art(128, 64);
    // A dark veil over the whole picture, not only behind the lock, so whatever lies under it
    // appears dimmed.
    art.Shade(0, 0, 128, 64, [](float, float) { return MakeRgb(0x000000, 0.45f); });
    art.FillSdf(0, 0, 128, 64, [](float x, float y) { return std::fabs(SdRoundRect(x, y, 52, 8, 76, 36, 11)) - 3.0f; },
                MakeRgb(0xC8D0D4));
    // The body is drawn over the closed ring of the shackle and hides its lower end from y = 26
    // down. What stays visible is the arch above.
    art.FillSdf(0, 0, 128, 64, [](float x, float y) { return SdRoundRect(x, y, 46, 26, 82, 56, 5); },
                [](float, float y) { return Mix(MakeRgb(kGold), MakeRgb(0xB07A22), (y - 26) / 30); });
    art.FillSdf(0, 0, 128, 64, [](float x, float y) {
        return std::fmin(SdCircle(x, y, 64, 38, 4), SdSegment(x, y, 64, 38, 64, 48, 2));
    }, MakeRgb(0x3A2A10));
    c.Draw(art, 0, 0);
    return c;
}

CCanvas HelpIcons()
{
    CCanvas c(64, 256);
    // Ball, finish, hole, spring, magnet, one 64 x 32 cell each.
    c.Draw(Ball(28, MakeRgb(kCream), 1.0f, 0, 3), 18, 2);
    CCanvas finish = FinishSpiral(30);
    c.Draw(finish, 17, 33);
    CCanvas hole = Hole(28);
    c.Draw(hole, 18, 66);
    CCanvas spring = SpringCap(28);
    c.Draw(spring, 18, 98);
    CCanvas magnet = MagnetIcon(30);
    c.Draw(magnet, 17, 129);
    return c;
}

CCanvas TableSketch(int w, int h, float tilt, float pitch)
{
    // A small table seen from a camera: a quad in perspective with a ball.
    CCanvas c(w, h);
    const float cx = w * 0.5f, cy = h * 0.55f;
    // Maps table coordinates from -1 to 1 to pixels, with y = 1 at the far side. Depth grows with
    // y, so far points move closer together. With pitch 0.55 and a width of 58 the half width is
    // about 13 pixels at the far edge and 46 at the near one; with pitch 0 it is 21 at both, a
    // plain view from above. The pitch has to stay below 1, or the depth at the near edge would
    // reach 0.
    auto project = [&](float x, float y, float& sx, float& sy) {
        const float depth = 1.0f + (y * pitch);
        sx = cx + x * w * 0.36f / depth + tilt * y * w * 0.05f;
        sy = cy - y * h * 0.32f * (1 - pitch * 0.6f) / depth;
    };
    float ax, ay, bx, by, qx, qy, dx, dy;
    project(-1, -1, ax, ay);
    project(1, -1, bx, by);
    project(1, 1, qx, qy);
    project(-1, 1, dx, dy);
    // Distance to the quad (negative inside) from its four edges, whichever way
    // round the projection lists the corners.
    const float area = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
    // Twice the signed area of the triangle of three corners tells the winding. Here the far
    // corner lies higher on the screen, so its y is smaller, the area is negative and orient
    // becomes -1. For the near edge the distance then comes to py - y0: negative above it, which
    // is inside.
    const float orient = area < 0 ? -1.0f : 1.0f;
    auto edge = [orient](float px, float py, float x0, float y0, float x1, float y1) {
        const float ex = x1 - x0, ey = y1 - y0;
        return orient * ((px - x0) * ey - (py - y0) * ex) / std::hypot(ex, ey);
    };
    auto quad = [&](float x, float y) {
        // A point is inside if it is inside all four edges, so the largest of the four distances
        // decides.
        return std::fmax(std::fmax(edge(x, y, ax, ay, bx, by), edge(x, y, bx, by, qx, qy)),
                         std::fmax(edge(x, y, qx, qy, dx, dy), edge(x, y, dx, dy, ax, ay)));
    };
    const float top = std::fmin(dy, qy), bottom = std::fmax(ay, by);
    CCanvas table(w, h);
    table.FillSdf(0, 0, w, h, quad, [&](float, float y) {
        // The divisor is at least 1, so a table squeezed to no height cannot cause a division by
        // zero.
        return Mix(MakeRgb(0x6A94A8), MakeRgb(0x35586A), Clamp01((y - top) / std::fmax(1.0f, bottom - top)));
    });
    table.FillSdf(0, 0, w, h, [&](float x, float y) { return std::fabs(quad(x, y) + 0.8f) - 0.8f; }, MakeRgb(kMist));
    c.Draw(table.ShadowOf(2, MakeRgb(0, 0.6f)), 1, 2);
    c.Draw(table, 0, 0);
    // The finish far right, the ball near left with its shadow.
    float fsx, fsy, bsx, bsy;
    project(0.5f, 0.35f, fsx, fsy);
    // The spiral shrinks by the same depth as the point it stands on: 1 + 0.35 * pitch. For a
    // height of 50 it is 15 pixels at pitch 0 and 13 at pitch 0.55. The lower limit of 8 keeps its
    // arms visible in small sketches.
    const int finishSize = std::max(8, int(std::lround(h * 0.3f / (1.0f + 0.35f * pitch))));
    c.Draw(FinishSpiral(finishSize), int(fsx) - finishSize / 2, int(fsy) - finishSize / 2);
    project(-0.4f, -0.3f, bsx, bsy);
    // The shadow has to be drawn before the ball. It sits a little lower and to the right of the
    // ball's foot, so its edge shows from under it.
    c.Draw(RadialGlow(14, MakeRgb(0x000000, 0.6f), 1.4f), int(bsx) - 6, int(bsy) - 5);
    CCanvas ball = Ball(12, MakeRgb(kCream), 1.0f, 0, 2);
    c.Draw(ball, int(bsx - 6), int(bsy - 9));
    return c;
}

CCanvas HelpCameras(const CTypeface& face)
{
    // One strip of the four camera views: the help page leaves it the room of
    // about three text lines between the controls and the next heading.
    CCanvas c(256, 64);
    // From the strongest perspective to none at all: view 1 is the most slanted and view 4 looks
    // straight down.
    const float pitches[4] = {0.55f, 0.35f, 0.15f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const int x = i * 64;
        // The sketch of 58 x 50 fits inside the dark plate of 60 x 60 and leaves the top rows to
        // the number. The plate is shaded first and the number last, so neither covers the sketch
        // or is covered by it.
        CCanvas cell = TableSketch(58, 50, 0, pitches[i]);
        c.Shade(x + 2, 2, x + 62, 62, [](float, float) { return MakeRgb(kNight, 0.6f); });
        c.Draw(cell, x + 3, 10);
        face.DrawText(c, float(x + 6), 18.0f, std::to_string(i + 1), MakeRgb(kGold));
    }
    return c;
}

CCanvas EdgeTexture(int size, uint32_t fill, float fillAlpha, uint32_t light, uint32_t dark, float bevel)
{
    CCanvas c(size, size);
    const float e = float(size);
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdRoundRect(x, y, 0.5f, 0.5f, e - 0.5f, e - 0.5f, e * 0.25f); },
              [&](float x, float y) {
                  const float edgeDist = std::fmin(std::fmin(x, e - x), std::fmin(y, e - y));
                  Rgba col = MakeRgb(fill, fillAlpha);
                  if (edgeDist < bevel) {
                      // The diagonal divides the frame: the top and left sides take the first
                      // colour, the bottom and right sides the second. A light first colour looks
                      // raised, a dark one sunken, and two equal colours give a flat line. The
                      // tint is 0.75 at the border and fades to 0 at the bevel's width.
                      const bool upperLeft = (x + y) < e;
                      col = Mix(col, MakeRgb(upperLeft ? light : dark, 1.0f), 0.75f * (1 - edgeDist / bevel));
                  }
                  return col;
              });
    return c;
}

CCanvas WindowEdge(int size)
{
    // Title area on top (the upper 0.7 of the texture maps to the top border).
    CCanvas c(size, size);
    const float e = float(size);
    c.FillSdf(0, 0, size, size, [&](float x, float y) { return SdRoundRect(x, y, 0.5f, 0.5f, e - 0.5f, e - 0.5f, e * 0.2f); },
              [&](float x, float y) {
                  Rgba col = Mix(MakeRgb(kTeal), MakeRgb(kDeep), Clamp01(y / (e * 0.7f)));
                  // Below the title area the gradient is replaced by the flat, slightly
                  // transparent window colour. For size 32 the change comes at 22.4 pixels. The
                  // border line is mixed in after this, so it runs round both parts.
                  if (y > e * 0.7f)
                      col = MakeRgb(0x0E3047, 0.92f);
                  const float edgeDist = std::fmin(std::fmin(x, e - x), std::fmin(y, e - y));
                  col = Mix(col, MakeRgb(kSky), Clamp01(1.5f - edgeDist) * 0.8f);
                  return col;
              });
    return c;
}

// Draws one card of the tutorial: 0 shows a ball heading for the finish, 1 a wall between two
// balls, and any other value a ball caught in a hole. The card, scene and caption are all drawn on
// one layer, and the shadow is taken from that layer at the end, so the card casts it as a whole.
CCanvas TutorialPicture(int which, const CTypeface& face)
{
    CCanvas c(256, 256);
    CCanvas art(256, 256);
    art.FillSdf(0, 0, 256, 256, [](float x, float y) { return SdRoundRect(x, y, 16, 24, 240, 232, 18); },
                [](float, float y) { return Mix(MakeRgb(0x50788A), MakeRgb(0x2E4C5C), y / 256); });
    art.FillSdf(0, 0, 256, 256, [](float x, float y) { return std::fabs(SdRoundRect(x, y, 16, 24, 240, 232, 18)) - 2; },
                MakeRgb(kMist));
    if (which == 0) {
        CCanvas spiral = FinishSpiral(84);
        art.Draw(spiral, 140, 50);
        CCanvas ball = Ball(40, MakeRgb(kCream), 1.0f, 0, 4);
        art.Draw(ball, 50, 150);
        // The negative angle points up and to the right, from the ball at the lower left towards
        // the spiral.
        CCanvas arrow = Arrow(70, -0.75f, MakeRgb(kGold));
        art.Draw(arrow, 90, 100);
    } else if (which == 1) {
        art.FillSdf(0, 0, 256, 256, [](float x, float y) { return SdSegment(x, y, 50, 150, 200, 150, 6); },
                    MakeRgb(kCream));
        CCanvas ball = Ball(36, MakeRgb(kCream), 1.0f, 0, 5);
        art.Draw(ball, 100, 156);
        CCanvas ball2 = Ball(36, MakeRgb(kGold), 1.0f, 0, 6);
        art.Draw(ball2, 60, 60);
        CCanvas spiral = FinishSpiral(70);
        art.Draw(spiral, 150, 50);
        CCanvas arrow = Arrow(56, 0.0f, MakeRgb(kOrange));
        art.Draw(arrow, 92, 66);
    } else {
        CCanvas hole = Hole(64);
        art.Draw(hole, 40, 140);
        CCanvas ball = Ball(34, MakeRgb(kCream), 1.0f, 0, 7);
        // The ball's centre falls on the hole's centre: 40 + 32 and 55 + 17 are both 72, and in
        // the same way both are 172 down. Move the two together.
        art.Draw(ball, 55, 155);
        CCanvas spiral = FinishSpiral(80);
        art.Draw(spiral, 142, 52);
        CCanvas ball2 = Ball(34, MakeRgb(kGold), 1.0f, 0, 8);
        art.Draw(ball2, 90, 60);
        CCanvas arrow = Arrow(48, 0.0f, MakeRgb(kOrange));
        art.Draw(arrow, 116, 50);
    }
    face.DrawTextCentred(art, 128, 222, which == 0 ? "tilt to roll" : which == 1 ? "walls hold" : "holes keep", MakeRgb(kCream));
    c.Draw(art.ShadowOf(5, MakeRgb(0, 0.7f)), 4, 6);
    c.Draw(art, 0, 0);
    return c;
}

}  // namespace

// Writes the whole set under outFolder. The fonts are opened first, so a wrong font folder ends
// the run before any picture is written. A failed write lets the run go on and makes the result
// false; a failed font in the logo part returns at once, with the earlier pictures already
// written.
bool BuildPictures(const std::string& outFolder, const std::string& fontFolder)
{
    Writer out{outFolder};
    CTypeface bold, boldLarge, regular, small, huge, logoFace;
    if (!bold.Open(fontFolder + "/DejaVuSans-Bold.ttf", 18) || !boldLarge.Open(fontFolder + "/DejaVuSans-Bold.ttf", 44) ||
        !regular.Open(fontFolder + "/DejaVuSans.ttf", 14) || !small.Open(fontFolder + "/DejaVuSans.ttf", 12) ||
        !huge.Open(fontFolder + "/DejaVuSans-Bold.ttf", 72) ||
        !logoFace.Open(fontFolder + "/DejaVuSans-Bold.ttf", 32)) {
        std::fprintf(stderr, "contentgen: cannot open the DejaVu fonts in %s\n", fontFolder.c_str());
        return false;
    }

    // Playfield sprites.
    out.Put("tmap/finish.tga", FinishSpiral(128));
    {
        CCanvas helper(16, 64);  // the table frame: v 0 inner edge, v 1 outer edge
        helper.Shade(0, 0, 16, 64, [](float, float y) {
            const float v = y / 64;
            Rgba c = Mix(MakeRgb(0x9FC3D2), MakeRgb(0x24475A), SmoothStep(0.0f, 0.35f, v));
            c = Mix(c, MakeRgb(0x112633), SmoothStep(0.7f, 1.0f, v));
            c.a = 1;
            return c;
        });
        out.Put("tmap/helper.tga", helper);
    }
    out.Put("tmap/ballShadow.tga", RadialGlow(64, MakeRgb(0x000000, 0.7f), 1.6f));
    out.Put("tmap/hole.tga", Hole(64));
    {
        CCanvas line(16, 16);  // across the line in v
        line.Shade(0, 0, 16, 16, [](float, float y) {
            // 0 along the middle of the line and 1 at its two sides. The alpha is cut at 1, so the
            // line is solid up to d = 0.41; at d = 0.5 it is 0.9 and at the sides 0. That gives a
            // full core with soft edges.
            const float d = std::fabs(y / 16 - 0.5f) * 2;
            return MakeRgb(0xFFFFFF, Clamp01(1.2f - d * d * 1.2f));
        });
        out.Put("tmap/line.tga", line);
    }
    out.Put("tmap/magnet1.tga", Magnet(128, kRed, true));
    out.Put("tmap/magnet2.tga", Magnet(128, kBlue, false));
    out.Put("tmap/spring.tga", SpringCap(64));
    for (int d = 1; d <= 9; ++d)
        out.Put("tmap/num" + std::to_string(d) + ".tga", Digit(64, boldLarge, d));
    {
        CCanvas r(32, 32);
        r.FillSdf(0, 0, 32, 32, [](float x, float y) { return SdCircle(x, y, 16, 16, 14); }, MakeRgb(kRed));
        r.FillSdf(0, 0, 32, 32, [](float x, float y) { return std::fabs(SdCircle(x, y, 16, 16, 13)) - 1; }, MakeRgb(0xFFFFFF));
        bold.DrawTextCentred(r, 16.5f, 23, "R", MakeRgb(0xFFFFFF));
        out.Put("tmap/r.tga", r);
    }
    {
        CCanvas title(512, 128);  // drawn additively: black is transparent
        title.Clear(MakeRgb(0x000000));
        CCanvas text(512, 128);
        huge.DrawTextCentred(text, 256, 88, "COMPLETE!", MakeRgb(kGold));
        // The same call that makes dark shadows makes the glow here, with a bright colour, a wide
        // blur and no offset. It fades into the black ground, which adds nothing on the screen.
        // The text has its own canvas because the opaque ground would otherwise cast the glow.
        CCanvas glow = text.ShadowOf(8, MakeRgb(kOrange, 1.0f));
        title.Draw(glow, 0, 0);
        title.Draw(text, 0, 0);
        out.Put("tmap/levelComplete.tga", title);
        CCanvas go(256, 128);
        go.Clear(MakeRgb(0x000000));
        CCanvas goText(256, 128);
        huge.DrawTextCentred(goText, 128, 92, "GO!", MakeRgb(kGreen));
        go.Draw(goText.ShadowOf(8, MakeRgb(0x9CF0A0, 1.0f)), 0, 0);
        go.Draw(goText, 0, 0);
        out.Put("tmap/go.tga", go);
    }

    // Logos.
    {
        CCanvas logo(256, 64);
        // With its centre at 30 and a scale of 26 the emblem reaches from x = 4 to 56, clear of
        // the text that begins at 64.
        Emblem(logo, 30, 32, 26);
        CCanvas text(256, 64);
        logoFace.DrawText(text, 64, 44, "ZENTHAR", MakeRgb(kCream));
        logo.Draw(text.ShadowOf(3, MakeRgb(0, 0.9f)), 2, 3);
        logo.Draw(text, 0, 0);
        out.Put("tmap/zentharLogo.tga", logo);

        // Inside this block the name stands for the canvas and hides the typeface of the same
        // name, which the hint further down still uses.
        CCanvas small(128, 32);
        Emblem(small, 14, 16, 12);
        CTypeface smallFace;
        // The text begins at x = 32, so a width of 94 leaves 2 pixels free on the right. A face of
        // its own is needed, because the fitting changes the size it is opened at.
        if (!OpenFitting(smallFace, fontFolder + "/DejaVuSans.ttf", 14, "Zenthar Team", 128 - 34))
            return false;
        smallFace.DrawText(small, 32, 21, "Zenthar Team", MakeRgb(kMist, 0.9f));
        out.Put("tmap/smallneruxlogo.tga", small);

        CCanvas intro(256, 128);
        Emblem(intro, 128, 50, 44);
        CTypeface introFace;
        if (!OpenFitting(introFace, fontFolder + "/DejaVuSans-Bold.ttf", 18, "ZENTHAR TEAM PRESENTS", 256 - 16))
            return false;
        ShadowText(intro, introFace, 128, 116, "ZENTHAR TEAM PRESENTS", MakeRgb(kCream), 2);
        out.Put("tmap/neruxAngle.tga", intro);
    }

    // Menu and GUI pictures.
    {
        CCanvas records(64, 64);  // two 32 x 64 cells: normal, hover
        for (int s = 0; s < 2; ++s) {
            const float x0 = s * 32.0f;
            const Rgba bar = s ? MakeRgb(kGold) : MakeRgb(kSky);
            for (int b = 0; b < 3; ++b) {
                // The bars are 12, 21 and 30 pixels high and share the bottom edge at y = 50, two
                // pixels above the line they stand on.
                const float h = 12.0f + b * 9.0f;
                const float bx = x0 + 5 + b * 8;
                records.FillSdf(0, 0, 64, 64, [&](float x, float y) { return SdRoundRect(x, y, bx, 50 - h, bx + 6, 50, 1.5f); },
                                bar);
            }
            records.FillSdf(0, 0, 64, 64, [&](float x, float y) { return SdSegment(x, y, x0 + 3, 52, x0 + 29, 52, 1); },
                            MakeRgb(kCream));
        }
        out.Put("tmap/GUIRecordsIcon.tga", records);
    }
    out.Put("tmap/folder.tga", Folder(false, bold));
    out.Put("tmap/folderBack.tga", Folder(true, bold));
    {
        CCanvas sync(32, 32);
        for (int k = 0; k < 2; ++k) {
            const float off = k * kPi;
            sync.FillSdf(0, 0, 32, 32, [&](float x, float y) {
                const float a = std::atan2(y - 16, x - 16) - off;
                // The angle measured from the start of this arc, brought into the range 0 to 2 pi;
                // the added 4 pi keeps the fmod argument positive. Each arc covers 2.4 radians of
                // its half turn and leaves a gap of about 0.74 before the next one. Points in the
                // gap get a large distance and stay unpainted.
                const float wrapped = std::fmod(a + 4 * kPi, 2 * kPi);
                const float ring = std::fabs(std::hypot(x - 16, y - 16) - 10) - 2.2f;
                return wrapped < 2.4f ? ring : 100.0f;
            }, MakeRgb(kCream));
            // The end of the arc, at the same 2.4 radians and radius 10 as above. If the arc's
            // length changes, this has to change with it.
            const float hx = 16 + 10 * std::cos(off + 2.4f), hy = 16 + 10 * std::sin(off + 2.4f);
            CCanvas head(32, 32);
            head.FillSdf(0, 0, 32, 32, [&](float x, float y) { return SdCircle(x, y, hx, hy, 4.5f); }, MakeRgb(kOrange));
            sync.Draw(head, 0, 0);
        }
        out.Put("tmap/netsync.tga", sync);
    }
    {
        // Drawn 60 pixels above the screen area, pointing up at the player's
        // name: it has to end before the pages' titles and first rows, which
        // begin about 25 pixels above the area, so one 32-pixel strip holds it.
        CCanvas hint(256, 32);
        CCanvas arrow = Arrow(18, -kPi * 0.5f, MakeRgb(kGold));
        hint.Draw(arrow, 119, 0);
        ShadowText(hint, small, 128, 28, "click here to change the player", MakeRgb(kCream), 1);
        out.Put("tmap/clickHere.tga", hint);
    }
    // The three frames differ in bevel and tone: equal colours for the flat one, dark over light
    // for the sunken one and light over dark for the raised one.
    out.Put("tmap/clientEdge.tga", EdgeTexture(32, 0x0E3047, 0.85f, 0x3C7F9C, 0x3C7F9C, 2.0f));
    out.Put("tmap/clientEdgeIn.tga", EdgeTexture(32, 0x0A2436, 0.95f, 0x061520, 0x6090AC, 3.0f));
    out.Put("tmap/clientEdgeOut.tga", EdgeTexture(32, 0x1F5F7A, 0.95f, 0x8FC0D4, 0x0A2436, 3.0f));
    out.Put("tmap/winEdge.tga", WindowEdge(32));
    out.Put("tmap/winEdgeSh.tga", RadialGlow(32, MakeRgb(0x000000, 0.55f), 0.6f));
    out.Put("tmap/locked.tga", Padlock());
    out.Put("tmap/helpIcons.tga", HelpIcons());
    out.Put("tmap/helpCameras.tga", HelpCameras(bold));
    {
        CCanvas back(512, 512);  // the menu background, drawn square behind the screen area
        back.Shade(0, 0, 512, 512, [](float x, float y) {
            // 362 is about half the diagonal of the picture, so d reaches 1 in the corners.
            const float d = std::hypot(x - 256, y - 256) / 362;
            Rgba c = Mix(MakeRgb(0x0F5A85), MakeRgb(kDeep), d);
            const float n = Fbm(x / 70, y / 70, 77, 5);
            c = Mix(c, MakeRgb(kTeal), SmoothStep(0.5f, 0.8f, n) * 0.4f);
            const float a = std::atan2(y - 256, x - 256), r = std::hypot(x - 256, y - 256) / 256;
            // The same three arms and the same winding as in FinishSpiral, here as a faint pattern
            // that is gone at the sides.
            const float arm = std::cos(a * 3 - r * 9) * 0.5f + 0.5f;
            c = Mix(c, MakeRgb(0x2A88B0), SmoothStep(0.7f, 0.95f, arm) * (1 - SmoothStep(0.3f, 1.0f, r)) * 0.35f);
            // Towards its border the picture becomes the clear colour around it,
            // so the square shows no edge.
            const float edge = std::fmax(std::fabs(x - 256), std::fabs(y - 256)) / 256;
            c = Mix(c, MakeRgb(kDeep), SmoothStep(0.6f, 0.97f, edge));
            c.a = 1;
            return c;
        });
        out.Put("tmap/GUIBackTex.tga", back);
    }
    out.Put("tmap/iconMove.tga", MoveIcon(32, false));
    out.Put("tmap/iconMoveSh.tga", MoveIcon(32, true));
    out.Put("tmap/iconScalar.tga", ScaleIcon(32, false));
    out.Put("tmap/iconScalarSh.tga", ScaleIcon(32, true));

    // Level assets: materials, balls and backgrounds in "Levels" (where the level
    // loader finds them) and again in the editor's picker folders.
    struct NamedMaterial {
        const char* name;
        Rgba (*shade)(float, float);
    };
    const NamedMaterial materials[] = {{"map1", Slate}, {"tex1", Slate}, {"wood", Wood}, {"marble", Marble},
                                       {"felt", Felt}, {"ice", Ice}, {"sand", Sand}, {"copper", Copper}};
    for (const NamedMaterial& m : materials) {
        const CCanvas picture = Material(512, m.shade);
        out.Put(std::string("Levels/") + m.name + ".tga", picture);
        // This name repeats the slate of "map1". It is written for the levels, but left out of the
        // picker, where the same picture would appear twice.
        if (std::string(m.name) != "tex1")
            out.Put(std::string("Textures/Materials/") + m.name + ".tga", picture);
    }
    struct NamedBall {
        const char* name;
        uint32_t colour;
        float gloss, pattern;
    };
    const NamedBall balls[] = {{"ballSprite", kCream, 1.0f, 0.0f}, {"ballSteel", 0xA8B4BC, 1.4f, 0.0f},
                               {"ballAmber", 0xE0922E, 1.0f, 0.5f}, {"ballJade", 0x3FA37A, 1.0f, 0.5f}};
    for (const NamedBall& b : balls) {
        // The shared seed gives the two patterned balls the same swirls in different colours.
        const CCanvas picture = Ball(128, MakeRgb(b.colour), b.gloss, b.pattern, 31);
        out.Put(std::string("Levels/") + b.name + ".tga", picture);
        out.Put(std::string("Textures/Balls/") + b.name + ".tga", picture);
    }
    {
        // The mirror image under the glass-like table: darker and bluer.
        CCanvas mirror = Ball(128, Mix(MakeRgb(kCream), MakeRgb(kDeep), 0.5f), 0.4f, 0.0f, 31);
        out.Put("Levels/ballMirror.tga", mirror);
    }
    struct NamedBack {
        const char* name;
        uint32_t top, bottom, glow, seed;
    };
    const NamedBack backs[] = {{"zentharBack1", 0x06283D, 0x0B4A63, 0x2A9CC0, 41},
                               {"back2", 0x1A1233, 0x3A2350, 0xC070D0, 42},
                               {"back3", 0x102A18, 0x23502E, 0x9FD07A, 43},
                               {"back4", 0x2E1608, 0x5A3014, 0xF0A050, 44}};
    // Each background has its own seed, so the clouds and circles differ as well as the colours.
    for (const NamedBack& b : backs) {
        const CCanvas picture = Background(b.top, b.bottom, b.glow, b.seed);
        out.Put(std::string("Levels/") + b.name + ".tga", picture);
        out.Put(std::string("Textures/Backgrounds/") + b.name + ".tga", picture);
    }
    for (int t = 0; t < 3; ++t)
        out.Put("Levels/tuti0" + std::to_string(t + 1) + ".tga", TutorialPicture(t, bold));
    return out.ok;
}
