// The libjpeg side of the decoder tests. libjpeg reports errors by a long jump;
// that stays inside the two small functions below, which hold no C++ objects.
#include "JpegReference.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace jpegref {

namespace {

// OnError receives only the jpeg_error_mgr pointer and casts it back to this type, so base must
// stay the first member.
struct ErrorManager
{
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. It must not return, because libjpeg
// does not expect to continue after a fatal error; control resumes at the setjmp of the function
// that owns the codec object.
void OnError(j_common_ptr pInfo)
{
    ErrorManager* pManager = reinterpret_cast<ErrorManager*>(pInfo->err);
    longjmp(pManager->jump, 1);
}

// Drops warnings and trace output, so a file that only causes warnings still counts as decoded.
void OnMessage(j_common_ptr, int) {}

uint32_t Next(uint32_t& state)
{
    // Unsigned wrap-around is the modulus here. The low bits of such a generator repeat after few
    // steps, so the lowest eight are dropped and 24 remain.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Returns the size of the compressed data in *pOut (malloc'd), 0 on failure.
unsigned long EncodeRaw(const Picture& picture, const EncodeOptions& options, unsigned char** pOut)
{
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    unsigned long size = 0;
    *pOut = nullptr;
    // setjmp returns 0 when called directly and 1 when OnError jumps back. It has to come before
    // the libjpeg calls that can fail, or the jump would have no valid target.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    // With a null pointer and size 0, libjpeg allocates the buffer itself. Pointer and size are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, pOut, &size);
    info.image_width = picture.nWidth;
    info.image_height = picture.nHeight;
    info.input_components = picture.nComponents;
    info.in_color_space = picture.nComponents == 1 ? JCS_GRAYSCALE : picture.nComponents == 4 ? JCS_CMYK : JCS_RGB;
    // Needs in_color_space, and overwrites the coding parameters, so every option is applied after
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.nQuality, TRUE);
    // Before the sampling factors: choosing the colour space resets them.
    if (options.bRgbColourSpace && picture.nComponents == 3)
        jpeg_set_colorspace(&info, JCS_RGB);
    // Grey and CMYK pictures keep the default sampling; the sampling options have no effect on
    // them.
    if (picture.nComponents == 3) {
        info.comp_info[0].h_samp_factor = options.nLumaH;
        info.comp_info[0].v_samp_factor = options.nLumaV;
        info.comp_info[1].h_samp_factor = info.comp_info[2].h_samp_factor = options.nChromaH;
        info.comp_info[1].v_samp_factor = info.comp_info[2].v_samp_factor = options.nChromaV;
    }
    if (options.bAdobeMarker)
        info.write_Adobe_marker = TRUE;
    if (options.bForceJfifMarker)
        info.write_JFIF_header = TRUE;
    // The scan script depends on the component count and the stored colour space, so this follows
    // jpeg_set_colorspace.
    if (options.bProgressive)
        jpeg_simple_progression(&info);
    info.restart_interval = options.nRestartInterval;
    info.arith_code = options.bArithmetic ? TRUE : FALSE;
    info.optimize_coding = options.bOptimiseHuffman ? TRUE : FALSE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    const int stride = picture.nWidth * picture.nComponents;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the source
    // row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return size;
}

// Decodes into pOut (width x height x components bytes, allocated by the caller
// after the header call). Returns 1 on success.
int DecodeRaw(const unsigned char* pData, unsigned long size, int* pWidth, int* pHeight, int* pComponents,
              unsigned char* (*allocate)(void* pContext, size_t bytes), void* pContext)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pData, size);
    // Fills in default decompression parameters, so the settings below must come after it and
    // before jpeg_start_decompress.
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_ISLOW;
    // Chroma samples are simply repeated rather than interpolated, and block smoothing stays off
    // so that missing progressive coefficients are not estimated. Both would change the pixels the
    // tests compare.
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    *pWidth = info.output_width;
    *pHeight = info.output_height;
    *pComponents = info.output_components;
    // The output size is known only after jpeg_start_decompress. The caller's picture owns the
    // memory, so an error jump from a later row leaves nothing to free here.
    unsigned char* pOut = allocate(pContext, size_t(info.output_width) * info.output_height * info.output_components);
    const size_t stride = size_t(info.output_width) * info.output_components;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pOut + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 1;
}

// The returned pointer is valid until the vector is resized again; DecodeRaw fills it before
// returning.
unsigned char* AllocatePicture(void* pContext, size_t bytes)
{
    Picture* pPicture = static_cast<Picture*>(pContext);
    pPicture->pixels.resize(bytes); // a picture decoded again keeps its buffer
    return pPicture->pixels.data();
}


// Value noise: random values on a lattice of cells nCell pixels wide, blended
// smoothly between them; 0 to 1.
float LatticeValue(int x, int y, uint32_t seed)
{
    // Mixes the lattice position and seed into one hash, so a lattice point has the same value
    // whichever pixel or cell asks for it.
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFF) / 65535.0f;
}

// Expects non-negative coordinates and a non-zero nCell. Adjacent cells share their corner values,
// so the field has no jumps at cell borders.
float ValueNoise(int x, int y, int nCell, uint32_t seed)
{
    const int cellX = x / nCell, cellY = y / nCell;
    float fx = float(x - cellX * nCell) / float(nCell);
    float fy = float(y - cellY * nCell) / float(nCell);
    // Eases the weight so the slope is zero at cell borders. With x = 10 and nCell = 8, fx is 0.25
    // and becomes 0.0625 * 2.5 = 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float top = LatticeValue(cellX, cellY, seed) * (1 - fx) + LatticeValue(cellX + 1, cellY, seed) * fx;
    const float bottom =
        LatticeValue(cellX, cellY + 1, seed) * (1 - fx) + LatticeValue(cellX + 1, cellY + 1, seed) * fx;
    return top * (1 - fy) + bottom * fy;
}

// A photograph-like pixel: lit, coloured shading over the whole picture; shapes
// whose soft edges run a pixel or two; fine texture where a slow field says so
// (foliage, fabric) and smooth areas elsewhere (sky, walls); sensor noise.
void PhotoPixel(int x, int y, int nWidth, int nHeight, uint32_t seed, uint32_t& state, int* pRgb)
{
    // The minimum of 64 keeps the smaller cells derived from it, such as scale / 4, well above
    // zero. Each field adds its own offset to the seed so that the fields differ.
    const int scale = std::max(64, std::max(nWidth, nHeight) / 4);
    const float light = 0.25f + 0.5f * ValueNoise(x, y, scale, seed) + 0.25f * ValueNoise(x, y, scale / 4, seed + 1);
    const float hueA = ValueNoise(x, y, scale, seed + 2) - 0.5f;
    const float hueB = ValueNoise(x, y, scale / 2, seed + 3) - 0.5f;
    // Shapes: where a field crosses one half, over about two pixels.
    const int shapeCell = std::max(16, scale / 3);
    const float shapeField = ValueNoise(x, y, shapeCell, seed + 4) - 0.5f;
    const float edge = std::min(1.0f, std::max(0.0f, shapeField * float(shapeCell) / 3.0f + 0.5f));
    // Fields up to 0.25 give no texture and those from 0.65 give full texture, with a linear ramp
    // between.
    const float texture = std::min(1.0f, std::max(0.0f, 2.5f * (ValueNoise(x, y, scale / 2, seed + 5) - 0.25f)));
    const float fine = (ValueNoise(x, y, 3, seed + 6) - 0.5f) * 0.40f + (ValueNoise(x, y, 8, seed + 7) - 0.5f) * 0.30f;
    float value = light * (0.7f + 0.3f * edge) + fine * texture;
    // Textured areas vary a little in colour too.
    const float tint = (ValueNoise(x, y, 5, seed + 8) - 0.5f) * 0.12f * texture;
    const float red = value + 0.35f * hueA + 0.10f * edge + tint;
    const float green = value - 0.15f * hueA + 0.20f * hueB;
    const float blue = value - 0.25f * hueB - 0.10f * edge - tint;
    const float channels[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        // Grain is -2 to 2, drawn separately for each channel and added before clamping to 0 to
        // 255.
        const int grain = int(Next(state) % 5) - 2;
        pRgb[c] = std::min(255, std::max(0, int(channels[c] * 255.0f) + grain));
    }
}

} // namespace

// Equal arguments give equal pictures. The generator state runs through the pixels row by row, so
// changing the visiting order or the number of draws changes the later noise and grain.
Picture MakePicture(Pattern pattern, int nWidth, int nHeight, int nComponents, uint32_t seed)
{
    Picture picture;
    picture.nWidth = nWidth;
    picture.nHeight = nHeight;
    picture.nComponents = nComponents;
    picture.pixels.resize(size_t(nWidth) * nHeight * nComponents);
    uint32_t state = seed;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            uint8_t* p = &picture.pixels[(size_t(y) * nWidth + x) * nComponents];
            int rgb[3];
            Pattern kind = pattern;
            // Mixed uses 24-pixel tiles and picks one of the first four enumerators, so their
            // order matters. At x = 50, y = 30 the tile sum is 2 + 1 = 3, which is Text.
            if (pattern == Pattern::Mixed)
                kind = static_cast<Pattern>(((x / 24) + (y / 24)) % 4);
            switch (kind) {
            case Pattern::Photo:
                PhotoPixel(x, y, nWidth, nHeight, seed, state, rgb);
                break;
            case Pattern::Gradient:
                // Spans 0 to 255 across the width; a one-pixel width divides by 1 and gives 0.
                rgb[0] = (x * 255) / (nWidth > 1 ? nWidth - 1 : 1);
                rgb[1] = (y * 255) / (nHeight > 1 ? nHeight - 1 : 1);
                rgb[2] = ((x + y) * 127) / (nWidth + nHeight) + 64;
                break;
            case Pattern::Noise:
                rgb[0] = Next(state) & 255;
                rgb[1] = Next(state) & 255;
                rgb[2] = Next(state) & 255;
                break;
            case Pattern::Edges: {
                // The parity of the two cell numbers makes a checkerboard of 5 x 7 pixel cells,
                // whose edges do not line up with 8 x 8 blocks.
                const bool on = ((x / 5) ^ (y / 7)) & 1;
                rgb[0] = on ? 250 : 5;
                rgb[1] = on ? 30 : 220;
                rgb[2] = ((x / 3) & 1) ? 255 : 0;
                break;
            }
            default: { // text-like: thin dark strokes on a light background
                const bool stroke = (x % 9 == 2) || (y % 11 == 4 && (x / 9) % 3 != 1) || ((x + 2 * y) % 13 == 0);
                rgb[0] = stroke ? 20 : 235;
                rgb[1] = stroke ? 20 : 230;
                rgb[2] = stroke ? 60 : 210;
                break;
            }
            }
            if (nComponents == 4) {
                p[0] = static_cast<uint8_t>(rgb[0]);
                p[1] = static_cast<uint8_t>(rgb[1]);
                p[2] = static_cast<uint8_t>(rgb[2]);
                p[3] = static_cast<uint8_t>(x ^ y);
            } else if (nComponents == 1) {
                // The weights add up to 256, so white stays 255 after the shift.
                p[0] = static_cast<uint8_t>((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8);
            } else {
                p[0] = static_cast<uint8_t>(rgb[0]);
                p[1] = static_cast<uint8_t>(rgb[1]);
                p[2] = static_cast<uint8_t>(rgb[2]);
            }
        }
    return picture;
}

// Returns an empty vector when encoding fails, since EncodeRaw then reports size 0.
std::vector<uint8_t> Encode(const Picture& picture, const EncodeOptions& options)
{
    unsigned char* pData = nullptr;
    const unsigned long size = EncodeRaw(picture, options, &pData);
    std::vector<uint8_t> file(pData, pData + size);
    // The buffer came from libjpeg's malloc, so it is released with free once copied.
    std::free(pData);
    return file;
}

// On failure the dimensions in pOut are left alone, but its pixels may already have been resized
// or partly written.
bool Decode(const std::vector<uint8_t>& file, Picture* pOut)
{
    int width = 0, height = 0, components = 0;
    if (!DecodeRaw(file.data(), file.size(), &width, &height, &components, AllocatePicture, pOut))
        return false;
    pOut->nWidth = width;
    pOut->nHeight = height;
    pOut->nComponents = components;
    return true;
}

// Chroma sampling and the forced JFIF marker are not included, so options differing only there
// give the same text. The defaults give "q75 2x2 rst0".
std::string Describe(const EncodeOptions& options)
{
    char text[128];
    std::snprintf(text, sizeof(text), "q%d %dx%d%s%s%s%s%s rst%d", options.nQuality, options.nLumaH, options.nLumaV,
                  options.bProgressive ? " progressive" : "", options.bArithmetic ? " arithmetic" : "",
                  options.bOptimiseHuffman ? " optimised" : "", options.bRgbColourSpace ? " rgb" : "",
                  options.bAdobeMarker ? " adobe" : "", options.nRestartInterval);
    return text;
}

} // namespace jpegref
