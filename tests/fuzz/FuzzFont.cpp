// A ".fnt" file: the checks, then the metrics taken for textures of several
// widths and texts measured with every alignment and scale, which walk the
// glyph rectangles the way drawing does.
#include "tests/fuzz/FuzzTarget.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "graphics/resources/Font.h"

int FuzzOneInput(const uint8_t* data, size_t size)
{
    FontFileData file;
    const char* szWhy = nullptr;
    if (!ParseFontFile(data, size, file, &szWhy)) {
        if (!szWhy)
            __builtin_trap();
        return 0;
    }
    static CFont font;
    static const char* const kTexts[] = {"Zenthar\n\tLevel 12: 1:23.45", "abc ABC \x01\x7f\x80\xff\r\n\n", ""};
    for (uint32_t width : {1u, 64u, file.nTextureWidth, 16384u}) {
        font.SetMetrics(file, width);
        for (uint32_t align = 0; align < 3; ++align)
            for (float scale : {1.0f, 0.5f, 3.0f}) {
                font.SetAlign(align);
                font.SetScale(scale);
                for (const char* szText : kTexts) {
                    int32_t size2[2] = {-1, -1};
                    font.MeasureText(szText, size2);
                    // Checked metrics and glyphs keep every measure finite and whole.
                    if (size2[0] < 0 || size2[1] < 0 || !std::isfinite(font.GetLineWidth(szText)))
                        __builtin_trap();
                }
            }
    }
    return 0;
}
