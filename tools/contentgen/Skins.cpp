// The two 256 x 256 GUI skin sheets. Every sprite is drawn inside its exact
// source rectangle as the GUI cuts it (nine-slice cuts, stacked states), and
// the texel row and column just past a rectangle repeat its edge wherever no
// other sprite lies there, because stretched slices sample one texel beyond.
#include "ContentGen.h"
#include "Canvas.h"
#include "Palette.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr float kPi = 3.14159265f;

struct Sheet {
    CCanvas canvas{256, 256};
    std::vector<uint8_t> used = std::vector<uint8_t>(256 * 256, 0);
    struct Rect {
        int x1, y1, x2, y2;
    };
    std::vector<Rect> rects;

    // Shades the rectangle with local coordinates (0..w, 0..h).
    void Sprite(int x1, int y1, int x2, int y2, const std::function<Rgba(float, float, float, float)>& shade)
    {
        const float w = float(x2 - x1), h = float(y2 - y1);
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                canvas.At(x, y) = shade(x - x1 + 0.5f, y - y1 + 0.5f, w, h);
                used[y * 256 + x] = 1;
            }
        rects.push_back({x1, y1, x2, y2});
    }

    void Gutters()
    {
        for (const Rect& r : rects) {
            if (r.x2 < 256)
                for (int y = r.y1; y < r.y2; ++y)
                    if (!used[y * 256 + r.x2])
                        canvas.At(r.x2, y) = canvas.At(r.x2 - 1, y);
            if (r.y2 < 256)
                for (int x = r.x1; x <= r.x2 && x < 256; ++x)
                    if (!used[r.y2 * 256 + x])
                        canvas.At(x, r.y2) = canvas.At(x, r.y2 - 1);
        }
    }
};

// "Over" of b on a.
Rgba Over(const Rgba& a, const Rgba& b)
{
    const float outA = b.a + a.a * (1 - b.a);
    if (outA <= 0)
        return {};
    return {(b.r * b.a + a.r * a.a * (1 - b.a)) / outA, (b.g * b.a + a.g * a.a * (1 - b.a)) / outA,
            (b.b * b.a + a.b * a.a * (1 - b.a)) / outA, outA};
}

Rgba WithAlpha(Rgba c, float a)
{
    c.a *= a;
    return c;
}

// A rounded panel: soft outer shadow, body gradient, light rim; sd is the body's distance.
Rgba Panel(float sd, float v, const Rgba& top, const Rgba& bottom, const Rgba& rim, float shadow)
{
    Rgba out{};
    if (shadow > 0 && sd > -1)
        out = MakeRgb(0x000000, shadow * std::pow(Clamp01(1 - sd / 6.0f), 2.0f));
    const float cover = Coverage(sd);
    if (cover > 0) {
        Rgba body = Mix(top, bottom, Clamp01(v));
        const float rimCover = Coverage(std::fabs(sd + 1.2f) - 0.9f);
        body = Mix(body, WithAlpha(rim, 1.0f), rimCover * rim.a);
        body.a *= cover;
        out = Over(out, body);
    }
    return out;
}

// The screen frame as a function of screen position, for a layout with the
// screen area at (256, 126) .. (x2, y2), x2 and y2 far away. Uniform wherever
// the GUI stretches a strip of it.
constexpr float kX1 = 256, kY1 = 126, kX2 = 4000, kY2 = 4000;
constexpr float kPageTop = kY1 - 38;  // just below the header band's foot (84)

Rgba ScreenFrame(float X, float Y)
{
    Rgba base = MakeRgb(kNight, 0.9f);
    if (Y < 84) {  // header band: gradient, highlight line and accent at its foot
        base = Mix(MakeRgb(0x0D3550, 0.94f), MakeRgb(kNight, 0.92f), Y / 84);
        base = Mix(base, MakeRgb(kTeal, 1.0f), Coverage(std::fabs(Y - 81.5f) - 1.0f) * 0.7f);
        base = Mix(base, MakeRgb(kOrange, 1.0f), Coverage(std::fabs(Y - 83.5f) - 0.5f) * 0.8f);
        // The name bar under the player's name panel, from x1 + 108 to the right
        // edge; its round end lies wholly inside the piece drawn at its own size,
        // left of the strip that is stretched.
        const float sd = SdRoundRect(X, Y, kX1 + 108, 12, kX2 + 200, 76, 28);
        base = Over(base, Panel(sd, (Y - 12) / 64, MakeRgb(kTeal, 0.55f), MakeRgb(kDeep, 0.55f), MakeRgb(kSky, 0.8f), 0.0f));
        return base;
    }
    if (Y > kY2 + 30)
        base = Mix(base, MakeRgb(0x061018, 0.95f), Clamp01((Y - kY2 - 30) / 14));
    // The side panel's backing.
    {
        const float sd = SdRoundRect(X, Y, 10, 96, 228, kY2 + 32, 18);
        base = Over(base, Panel(sd, 0.5f, MakeRgb(0x123A52, 0.6f), MakeRgb(0x123A52, 0.6f), MakeRgb(kTeal, 0.6f), 0.4f));
    }
    // The page's window: clear inside, with a light rim and a soft shadow at its
    // left and top. It reaches from the header band's foot past the screen's
    // right and bottom edges, as far as a page's list does (36 px above the
    // screen area, 34 right of and below it, with the list's scroll bar at the
    // screen's right edge), so that nothing a page draws lies under the frame.
    // The side panel paints this frame after the page (it lies in front), so the
    // inside stays clear: any tint there would lie over the page's text.
    {
        const float sd = SdRoundRect(X, Y, kX1 - 8, kPageTop, kX2 + 200, kY2 + 200, 16);
        if (sd > -5) {
            base = Over(base, Panel(sd, 0.5f, MakeRgb(0x0C3348, 0.0f), MakeRgb(0x0C3348, 0.0f), MakeRgb(kSky, 0.9f), 0.6f));
        } else {
            base = MakeRgb(0x0C3348, 0.0f);  // the screen area's own background (also where it is sampled)
        }
    }
    return base;
}

void BuildScreenFrame(Sheet& s)
{
    s.Sprite(0, 0, 148, 230, [](float lx, float ly, float, float) {
        const int c = int(lx), r = int(ly);
        float X, Y;
        if (r < 84) {
            Y = float(r) + 0.5f;
            X = c < 78 ? float(c) : (c < 140 ? 332.0f + float(c - 78) : kX2 + 100);
            X += 0.5f;
        } else {
            Y = r < 126 ? float(r) : kY2 - 60 + float(r - 126);
            X = c < 34 ? float(c) : (c < 114 ? 176.0f + float(c - 34) : kX2 + float(c - 114));
            X += 0.5f;
            Y += 0.5f;
        }
        return ScreenFrame(X, Y);
    });
}

Rgba ButtonLook(float x, float y, float w, float h, int state, float radius)
{
    const float sd = SdRoundRect(x, y, 2, 2, w - 2, h - 3, radius);
    Rgba top, bottom, rim;
    if (state == 0) {
        top = MakeRgb(0x2A7C9C, 0.95f), bottom = MakeRgb(0x124A66, 0.95f), rim = MakeRgb(kSky, 0.9f);
    } else if (state == 1) {
        top = MakeRgb(0x3A9CC0, 0.97f), bottom = MakeRgb(0x1C6688, 0.97f), rim = MakeRgb(kGold, 1.0f);
    } else {
        top = MakeRgb(0xC9782F, 0.97f), bottom = MakeRgb(kOrange, 0.97f), rim = MakeRgb(0xFFE2B8, 1.0f);
    }
    Rgba out = Panel(sd, (y - 2) / (h - 5), top, bottom, rim, 0.5f);
    // Gloss on the upper half.
    if (sd < -2 && y < h * 0.45f)
        out = Mix(out, WithAlpha(MakeRgb(0xFFFFFF), out.a), 0.12f * (1 - y / (h * 0.45f)));
    return out;
}

void BuildGuiSheet(const std::string& path, bool& ok)
{
    Sheet s;
    BuildScreenFrame(s);
    // Big button, three states stacked: normal, hover, pressed.
    for (int st = 0; st < 3; ++st)
        s.Sprite(160, st * 52, 212, st * 52 + 52, [st](float x, float y, float w, float h) { return ButtonLook(x, y, w, h, st, 16); });
    // Small button, three states.
    for (int st = 0; st < 3; ++st)
        s.Sprite(212, st * 26, 238, st * 26 + 26, [st](float x, float y, float w, float h) { return ButtonLook(x, y, w, h, st, 8); });
    // Item slot behind the main menu's items: a recessed groove.
    s.Sprite(160, 156, 220, 204, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 1, w - 1, h - 1, 20);
        return Panel(sd, y / h, MakeRgb(0x041018, 0.6f), MakeRgb(0x0A2230, 0.45f), MakeRgb(0x2A5870, 0.7f), 0.0f);
    });
    // Scroll track and thumb of the menu lists.
    s.Sprite(226, 100, 256, 180, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 9, 4, w - 9, h - 4, 6);
        return Panel(sd, 0.5f, MakeRgb(0x041018, 0.6f), MakeRgb(0x041018, 0.6f), MakeRgb(0x2A5870, 0.8f), 0.0f);
    });
    s.Sprite(226, 180, 256, 244, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 7, 3, w - 7, h - 3, 8);
        return Panel(sd, x / w, MakeRgb(kSky, 0.95f), MakeRgb(kTeal, 0.95f), MakeRgb(kMist, 1.0f), 0.4f);
    });
    // Level-selection row box and its highlight. The row stretches the columns
    // 9 to 28 across its whole width, so they are alike from left to right: the
    // left end is rounded within its 9 columns, the right end and its rim within
    // the last 3 (the band samples column 28 too), and the soft foot shadow is
    // even along the row.
    for (int hl = 0; hl < 2; ++hl)
        s.Sprite(148 + hl * 32, 204, 180 + hl * 32, 256, [hl](float x, float y, float w, float h) {
            const float bottom = h - 9;
            const float sd = x < w * 0.5f ? SdRoundRect(x, y, 1, 1, w + 8, bottom, 6)
                                          : SdRoundRect(x, y, -8, 1, w - 0.5f, bottom, 2.5f);
            Rgba top = hl ? MakeRgb(0x2A7C9C, 0.85f) : MakeRgb(0x123A52, 0.75f);
            Rgba low = hl ? MakeRgb(0x1C5A78, 0.85f) : MakeRgb(0x0A2436, 0.75f);
            Rgba out = Panel(sd, y / bottom, top, low, hl ? MakeRgb(kGold, 1.0f) : MakeRgb(kTeal, 0.9f), 0.0f);
            if (y > bottom) {  // foot shadow, fading out only at the two ends
                const float ends = Clamp01((x - 2) / 7) * Clamp01((w - 1 - x) / 3);
                out = Over(out, MakeRgb(0x000000, 0.3f * (1 - (y - bottom) / 8) * ends));
            }
            return out;
        });
    // Scroll-bar track and thumb, progress-bar frame and fill.
    s.Sprite(0, 230, 28, 256, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 1, w - 1, h - 1, 11);
        return Panel(sd, y / h, MakeRgb(0x041018, 0.8f), MakeRgb(0x0A2230, 0.8f), MakeRgb(kSky, 0.8f), 0.0f);
    });
    s.Sprite(28, 230, 48, 256, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 2, 2, w - 2, h - 2, 7);
        return Panel(sd, y / h, MakeRgb(kMist, 1.0f), MakeRgb(kSky, 1.0f), MakeRgb(0xFFFFFF, 1.0f), 0.3f);
    });
    s.Sprite(70, 230, 88, 248, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 1, w - 1, h - 1, 7);
        return Panel(sd, y / h, MakeRgb(kGold, 1.0f), MakeRgb(kOrange, 1.0f), MakeRgb(0xFFE8C0, 0.8f), 0.0f);
    });
    // Chart grid line (vertical) and list separator (horizontal).
    s.Sprite(50, 230, 54, 246, [](float x, float y, float w, float h) {
        const float fade = Clamp01(std::fmin(y, h - y) / 8);
        return MakeRgb(kSky, 0.5f * fade * Clamp01(1 - std::fabs(x - w * 0.5f) / 2));
    });
    s.Sprite(54, 230, 70, 234, [](float x, float y, float w, float h) {
        const float fade = Clamp01(std::fmin(x, w - x) / 8);
        return MakeRgb(kSky, 0.7f * fade * Clamp01(1 - std::fabs(y - h * 0.5f) / 2));
    });
    s.Gutters();
    ok = WriteFile(path, s.canvas.EncodeTga()) && ok;
}

void BuildGuiSheet2(const std::string& path, bool& ok)
{
    Sheet s;
    // Dialog frame.
    s.Sprite(0, 0, 72, 72, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 6, 5, w - 6, h - 7, 20);
        return Panel(sd, y / h, MakeRgb(0x123E58, 0.94f), MakeRgb(0x0A2436, 0.94f), MakeRgb(kSky, 1.0f), 0.7f);
    });
    // Timeline: bar frame, tick, fill, knob.
    s.Sprite(72, 0, 104, 16, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 2, w - 1, h - 2, 6);
        return Panel(sd, y / h, MakeRgb(0x041018, 0.85f), MakeRgb(0x0A2230, 0.85f), MakeRgb(kSky, 0.9f), 0.0f);
    });
    s.Sprite(104, 0, 107, 10, [](float x, float y, float w, float h) {
        (void)w;
        return MakeRgb(kMist, 0.9f * Clamp01(1 - std::fabs(x - 1.5f) / 1.5f) * Clamp01(y / 2) * Clamp01((h - y) / 2));
    });
    s.Sprite(107, 0, 115, 10, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 0.5f, 1, w - 0.5f, h - 1, 3.5f);
        return Panel(sd, y / h, MakeRgb(kGold, 1.0f), MakeRgb(kOrange, 1.0f), MakeRgb(kGold, 0.0f), 0.0f);
    });
    s.Sprite(115, 0, 150, 15, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 10, 1, w - 10, h - 1, 6);
        return Panel(sd, y / h, MakeRgb(kCream, 1.0f), MakeRgb(kMist, 1.0f), MakeRgb(0xFFFFFF, 1.0f), 0.4f);
    });
    // Chart tabs: the shown one bright, the others dim; rounded at the top.
    for (int t = 0; t < 2; ++t)
        s.Sprite(72 + t * 64, 16, 136 + t * 64, 66, [t](float x, float y, float w, float h) {
            const float sd = SdRoundRect(x, y, 2, 2, w - 2, h + 20, 14);
            const Rgba top = t == 0 ? MakeRgb(0x2A7C9C, 0.95f) : MakeRgb(0x123A52, 0.8f);
            const Rgba bottom = t == 0 ? MakeRgb(0x124A66, 0.95f) : MakeRgb(0x0A2436, 0.8f);
            return Panel(sd, y / h, top, bottom, t == 0 ? MakeRgb(kGold, 1.0f) : MakeRgb(kTeal, 0.8f), 0.0f);
        });
    // Highlighted chart row.
    s.Sprite(200, 16, 232, 48, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 1, w - 1, h - 1, 10);
        return Panel(sd, y / h, MakeRgb(kOrange, 0.35f), MakeRgb(kOrange, 0.25f), MakeRgb(kGold, 0.9f), 0.0f);
    });
    // Tooltip frame and its two pointers (down, up).
    const Rgba tipFill = MakeRgb(0x08202E, 0.95f), tipRim = MakeRgb(kGold, 1.0f);
    s.Sprite(148, 66, 180, 98, [&](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 1, 1, w - 1, h - 1, 9);
        return Panel(sd, 0.5f, tipFill, tipFill, tipRim, 0.0f);
    });
    auto pointer = [&](bool down) {
        return [=](float x, float y, float, float) {
            // A right triangle with its point near (3, 25) (down) or (3, 7) (up).
            const float tipY = down ? 25.0f : 7.0f, baseY = down ? 12.0f : 20.0f;
            const float t = (y - baseY) / (tipY - baseY);
            if (t < -0.2f || t > 1.0f)
                return Rgba{};
            const float left = 3.0f, right = 3.0f + 14.0f * (1 - Clamp01(t));
            const float sdx = std::fmax(left - x, x - right);
            const float sd = std::fmax(sdx, -t * 14.0f);
            const float rim = Coverage(std::fabs(x - right) - 0.9f) * (t > 0.05f ? 1.0f : 0.0f);
            Rgba body = tipFill;
            body = Mix(body, tipRim, rim);
            body.a *= Coverage(sd);
            return body;
        };
    };
    s.Sprite(180, 66, 212, 98, pointer(true));
    s.Sprite(212, 66, 244, 98, pointer(false));
    // Finished mark: a check in a green disc.
    s.Sprite(176, 98, 204, 126, [](float x, float y, float w, float h) {
        const float sd = SdCircle(x, y, w * 0.5f, h * 0.5f, 11);
        Rgba out = Panel(sd, y / h, MakeRgb(0x7FD184, 1.0f), MakeRgb(0x3E9C48, 1.0f), MakeRgb(0xE0FFE0, 1.0f), 0.5f);
        const float check = std::fmin(SdSegment(x, y, 8, 14, 12.5f, 19, 1.6f), SdSegment(x, y, 12.5f, 19, 20, 9, 1.6f));
        return Over(out, MakeRgb(0xFFFFFF, Coverage(check)));
    });
    // Label-button arrow.
    s.Sprite(204, 98, 226, 126, [](float x, float y, float w, float h) {
        const float cy = h * 0.5f;
        const float sd = std::fmax(std::fabs(y - cy) - (w - 6 - x) * 0.6f, 6 - x);
        Rgba c = MakeRgb(kGold, Coverage(sd));
        return c;
    });
    // Panel frame; its left half is the time panel, its right half the name panel.
    s.Sprite(32, 72, 116, 130, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 3, 2, w - 3, h - 6, 22);
        return Panel(sd, y / h, MakeRgb(0x1A5676, 0.9f), MakeRgb(0x0B2A3E, 0.9f), MakeRgb(kSky, 1.0f), 0.6f);
    });
    // Name panel highlight: an orange glow with a round left end.
    s.Sprite(116, 66, 148, 139, [](float x, float y, float w, float h) {
        const float sd = SdRoundRect(x, y, 2, 3, w + 40, h - 3, 30);
        return Panel(sd, y / h, MakeRgb(kOrange, 0.3f), MakeRgb(kOrange, 0.15f), MakeRgb(kGold, 1.0f), 0.0f);
    });
    // Tutorial title bar.
    s.Sprite(0, 146, 16, 194, [](float, float y, float, float h) {
        Rgba c = Mix(MakeRgb(0x123E58, 0.9f), MakeRgb(0x0A2436, 0.9f), y / h);
        c = Mix(c, MakeRgb(kOrange, 1.0f), Coverage(std::fabs(y - (h - 2.5f)) - 1.0f));
        return c;
    });
    // The mouse picture: a mouse with arrows to all four sides.
    s.Sprite(16, 146, 196, 226, [](float x, float y, float w, float h) {
        const float cx = w * 0.5f, cy = h * 0.5f;
        Rgba out{};
        const float body = SdRoundRect(x, y, cx - 13, cy - 21, cx + 13, cy + 21, 12);
        out = Over(out, Panel(body, (y - cy + 21) / 42, MakeRgb(kCream, 1.0f), MakeRgb(0xA9B8BF, 1.0f), MakeRgb(0xFFFFFF, 1.0f), 0.5f));
        out = Over(out, MakeRgb(0x506570, Coverage(SdSegment(x, y, cx, cy - 20, cx, cy - 6, 0.8f))));
        out = Over(out, MakeRgb(0x506570, Coverage(SdSegment(x, y, cx - 12, cy - 6, cx + 12, cy - 6, 0.8f))));
        // Arrows to all four sides, clear of the mouse: long ones left and right,
        // short ones in the room above and below it.
        for (int k = 0; k < 4; ++k) {
            const float a = k * kPi * 0.5f, ux = std::cos(a), uy = std::sin(a);
            const bool vertical = k % 2 != 0;
            const float reach = vertical ? 39.0f : 70.0f, from = vertical ? 26.0f : 44.0f;
            const float u = (x - cx) * ux + (y - cy) * uy, v = -(x - cx) * uy + (y - cy) * ux;
            const float shaft = SdSegment(u, v, from, 0, reach - 8, 0, 2.5f);
            const float head = std::fmax(std::fabs(v) - (reach - u) * 0.7f, reach - (vertical ? 10 : 12) - u);
            const float sd = std::fmin(shaft, std::fmax(head, u - reach));
            out = Over(out, MakeRgb(kGold, Coverage(sd)));
        }
        return out;
    });
    // Tilt dot.
    s.Sprite(200, 146, 228, 200, [](float x, float y, float w, float h) {
        const float sd = SdCircle(x, y, w * 0.5f, h * 0.5f, 9);
        Rgba glow = MakeRgb(kGold, 0.5f * std::pow(Clamp01(1 - (sd + 9) / 14), 2.0f));
        return Over(glow, Panel(sd, y / h, MakeRgb(0xFFF2C8, 1.0f), MakeRgb(kOrange, 1.0f), MakeRgb(0xFFFFFF, 1.0f), 0.0f));
    });
    s.Gutters();
    ok = WriteFile(path, s.canvas.EncodeTga()) && ok;
}

}  // namespace

bool BuildSkins(const std::string& outFolder, const std::string& fontFolder)
{
    (void)fontFolder;
    bool ok = true;
    BuildGuiSheet(outFolder + "/tmap/GUIbk.tga", ok);
    BuildGuiSheet2(outFolder + "/tmap/GUIbk2.tga", ok);
    if (!ok)
        std::fprintf(stderr, "contentgen: cannot write the skin sheets\n");
    return ok;
}
