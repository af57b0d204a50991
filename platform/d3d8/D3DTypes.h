// The numbers and records of the fixed-function device: formats, pools, usages,
// lock flags, vertex-format bits, primitive types, render and texture-stage states
// and their values, caps bits, and the plain records passed to the device.
// Values are those the graphics code is written against; the names are the ones
// that code uses. Pure data: no SDL or GL type appears here.
#pragma once

#include <cstdint>

#include "platform/window/WindowHandle.h"

using D3DCOLOR = uint32_t; // 0xAARRGGBB

// Each channel keeps only its low 8 bits, so 256 becomes 0 rather than 255; callers clamp
// beforehand. For example (255, 16, 32, 64) gives 0xFF102040.
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'D','X','T','1' gives 0x31545844.
constexpr uint32_t MakeFourCC(char c0, char c1, char c2, char c3)
{
    // The step through uint8_t keeps a negative char from being sign-extended and filling the
    // upper bytes with ones.
    return static_cast<uint32_t>(static_cast<uint8_t>(c0)) | (static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 24);
}

// The SDK version Direct3DCreate8 expects.
constexpr uint32_t D3D_SDK_VERSION = 220;

// ---- Formats ----------------------------------------------------------------
enum D3DFORMAT : uint32_t
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,   // 3 bytes: blue, green, red
    // Names list the channels from the highest bits to the lowest. A pixel has the same layout as
    // D3DCOLOR, and its little-endian bytes run blue, green, red, alpha.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22, // the X byte is ignored: sampled alpha is 1
    // Green has the extra bit: red is in bits 15 to 11, green in 10 to 5, blue in 4 to 0, so full
    // green is 0x07E0.
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    // Alpha is the single top bit, so a pixel is either opaque or clear: opaque red is 0xFC00,
    // clear red 0x7C00.
    D3DFMT_A1R5G5B5 = 25,
    // Four bits per channel: opaque red is 0xFF00.
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A8P8 = 40,
    // Each byte is an index into a palette, not a colour.
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_W11V11U10 = 65,
    // Two neighbouring pixels share four bytes and one pair of colour values, so a single pixel
    // cannot be addressed alone.
    D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y'),
    D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2'),
    // The DXT formats store blocks of 4x4 pixels, 8 bytes a block for DXT1 and 16 for the others.
    // Sizes and pitches therefore count blocks, not pixels.
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    // Depth takes 24 bits and stencil the other 8 of one 32-bit value.
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    // Not a pixel format: a vertex buffer reports it in its description, while the vertex layout
    // is given by the FVF code.
    D3DFMT_VERTEXDATA = 100,
    // Two bytes per index, so the largest index is 65535; INDEX32 takes four bytes.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

// ---- Pools, usages, resource types, lock flags -----------------------------
enum D3DPOOL : uint32_t
{
    D3DPOOL_DEFAULT = 0,   // lost on reset; a live object of this pool refuses Reset
    D3DPOOL_MANAGED = 1,   // survives resets
    D3DPOOL_SYSTEMMEM = 2, // survives resets
    D3DPOOL_SCRATCH = 3,
};

// Usage values are single bits and may be combined, unlike the pool values above, which are plain
// numbers.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DONOTCLIP = 0x20;
constexpr uint32_t D3DUSAGE_POINTS = 0x40;
constexpr uint32_t D3DUSAGE_RTPATCHES = 0x80;
constexpr uint32_t D3DUSAGE_NPATCHES = 0x100;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;

// Tells the owner of a description record what it describes. A single texture level reports itself
// as a surface.
enum D3DRESOURCETYPE : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// For textures and back buffers this lock leads to no upload or write-back at unlock. Vertex and
// index buffers count every unlock as a change, even with this flag.
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
// The caller promises not to touch data that earlier draws may still be using.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
// The caller gives up the old contents and must write everything it will draw from.
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// ---- Vertex format (FVF) bits -----------------------------------------------
// Used by the program: 0x1C4 = XYZRHW | DIFFUSE | SPECULAR | TEX1 (screen vertex),
// 0x1C6 = XYZB1 | DIFFUSE | SPECULAR | TEX1 (table vertex), 0x112 = XYZ | NORMAL | TEX1 (mesh vertex).
constexpr uint32_t D3DFVF_XYZ = 0x002;
// The position is already in screen space, with a fourth float for 1/w, so such vertices skip
// transform and lighting.
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
// From here to XYZB5 each code adds one blend weight after x, y and z, so XYZB1 has four floats,
// 16 bytes.
constexpr uint32_t D3DFVF_XYZB1 = 0x006;
constexpr uint32_t D3DFVF_XYZB2 = 0x008;
constexpr uint32_t D3DFVF_XYZB3 = 0x00A;
constexpr uint32_t D3DFVF_XYZB4 = 0x00C;
constexpr uint32_t D3DFVF_XYZB5 = 0x00E;
// The position codes are numbers, not independent bits: XYZB1 (6) contains the bits of both XYZ
// (2) and XYZRHW (4). Mask first and then compare for equality: 0x1C6 & 0x00E is 6, which is XYZB1
// only.
constexpr uint32_t D3DFVF_POSITION_MASK = 0x00E;
constexpr uint32_t D3DFVF_NORMAL = 0x010;
constexpr uint32_t D3DFVF_PSIZE = 0x020;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_SPECULAR = 0x080;
// The number of texture coordinate sets sits in bits 8 to 11. With 2D sets, a 0x1C4 vertex takes
// 16 bytes of position, 4 and 4 of colours and 8 of coordinates, 32 in all.
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
// Shift after masking to get the count: (0x1C4 & 0xF00) >> 8 is 1.
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_TEX0 = 0x000;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEX2 = 0x200;
constexpr uint32_t D3DFVF_TEX3 = 0x300;
constexpr uint32_t D3DFVF_TEX4 = 0x400;

// Byte size of one vertex of an FVF code (2D texture coordinates only); 0 for an invalid code.
uint32_t D3DFvfVertexSize(uint32_t dwFvf);

// ---- Primitive types --------------------------------------------------------
enum D3DPRIMITIVETYPE : uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    // Three vertices for each triangle, none shared.
    D3DPT_TRIANGLELIST = 4,
    // n triangles need n + 2 vertices. Every second triangle has its winding turned round, which
    // culling has to allow for.
    D3DPT_TRIANGLESTRIP = 5,
    // Also n + 2 vertices, but all triangles share the first one.
    D3DPT_TRIANGLEFAN = 6,
};

// ---- Render states ----------------------------------------------------------
enum D3DRENDERSTATETYPE : uint32_t
{
    // Takes a D3DZBUFFERTYPE value, of which 0 and 1 also work as plain off and on.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // An integer from 0 to 255 against which pixel alpha is compared, not a float.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,   // float bits
    D3DRS_FOGEND = 37,     // float bits
    D3DRS_FOGDENSITY = 38, // float bits
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    // Reference and stored stencil value are both ANDed with STENCILMASK before they are compared;
    // STENCILWRITEMASK limits only which bits are written.
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    // The eight wrap states are consecutive, so the one for coordinate set n is D3DRS_WRAP0 + n.
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    // The four material source states take D3DMATERIALCOLORSOURCE values.
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    D3DRS_POINTSIZE = 154,     // float bits
    D3DRS_POINTSIZE_MIN = 155, // float bits
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    // The three scale factors are floats as well and travel as their bits.
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_PATCHSEGMENTS = 164,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166, // float bits
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // Takes a combination of the D3DCOLORWRITEENABLE bits.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_POSITIONORDER = 172,
    D3DRS_NORMALORDER = 173,
};
// Render-state numbers are below this bound (the device keeps one table of them).
constexpr uint32_t kD3DRenderStateCount = 256;

enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
// The value names the winding that is thrown away, not the one that is kept: CCW drops
// counter-clockwise faces.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Serves both the table and the vertex fog state. Linear fog keeps (end - d) / (end - start) of
// the colour: with start 10, end 50 and distance 20, that is 0.75.
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
// COLOR1 is the vertex's diffuse colour and COLOR2 its specular colour.
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Numbering starts at 1, so a zeroed state is not a valid factor. SRCALPHA with INVSRCALPHA is the
// usual transparency: at alpha 0.25 the result is 0.25 of the source plus 0.75 of the destination.
enum D3DBLEND : uint32_t
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    // Given as the source factor, this and the next one set both factors at once and override the
    // destination factor.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};

enum D3DBLENDOP : uint32_t
{
    D3DBLENDOP_ADD = 1,
    // Source minus destination; REVSUBTRACT is destination minus source.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// The new value stands on the left: LESS passes a depth of 0.3 over a stored 0.5. The code minus 1
// is a bit set of less 1, equal 2 and greater 4, so LESSEQUAL is 3 + 1 = 4.
enum D3DCMPFUNC : uint32_t
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSTENCILOP : uint32_t
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    // The SAT forms stop at the ends of the range, while INCR and DECR wrap: from 255 in 8 bits,
    // INCRSAT stays at 255 and INCR gives 0.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

// Bits to be combined; all four together, 0xF, write the whole pixel, and 0 writes no colour at
// all.
constexpr uint32_t D3DCOLORWRITEENABLE_RED = 0x1;
constexpr uint32_t D3DCOLORWRITEENABLE_GREEN = 0x2;
constexpr uint32_t D3DCOLORWRITEENABLE_BLUE = 0x4;
constexpr uint32_t D3DCOLORWRITEENABLE_ALPHA = 0x8;

// ---- Texture-stage states ---------------------------------------------------
enum D3DTEXTURESTAGESTATETYPE : uint32_t
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // The low bits choose the vertex coordinate set a stage reads, so two stages can share one
    // set.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    D3DTSS_MIPMAPLODBIAS = 19, // float bits
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
// Stages 0..7 keep their states; the gl backend blends with the first two.
constexpr uint32_t kD3DTextureStageCount = 8;
// An exclusive bound on the state numbers above, the highest of which is 28, for tables indexed by
// stage and state.
constexpr uint32_t kD3DTextureStageStateCount = 32;

enum D3DTEXTUREOP : uint32_t
{
    // Ends the chain: this stage and all later ones are skipped.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // The product is doubled and then clamped to 1, so 0.5 and 0.5 give 0.5, and texture values
    // above one half can brighten.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds and takes off 0.5, so an argument below 0.5 darkens: 0.75 with 0.25 gives 0.5.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    // Gives a + b - a*b, which cannot exceed 1 for inputs in range: 0.5 and 0.5 give 0.75.
    D3DTOP_ADDSMOOTH = 11,
    // The BLEND operations mix arg1 by alpha and arg2 by 1 - alpha; they differ in where that
    // alpha comes from.
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    // The texture colour is taken as already multiplied by its alpha, so only arg2 is scaled, by 1
    // - alpha.
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
    // This and LERP are the operations that read a third argument, from COLORARG0 or ALPHAARG0.
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};

// Texture-stage arguments: a source in the low bits, modifiers above.
constexpr uint32_t D3DTA_SELECTMASK = 0x0F;
// The source is a number and diffuse is 0, so it cannot be tested as a bit: mask with
// D3DTA_SELECTMASK and compare.
constexpr uint32_t D3DTA_DIFFUSE = 0x00;
// The result of the stage before; in stage 0 it stands for the diffuse colour.
constexpr uint32_t D3DTA_CURRENT = 0x01;
constexpr uint32_t D3DTA_TEXTURE = 0x02;
constexpr uint32_t D3DTA_TFACTOR = 0x03;
constexpr uint32_t D3DTA_SPECULAR = 0x04;
constexpr uint32_t D3DTA_TEMP = 0x05;
// Replaces x by 1 - x. Combined by OR with a source: 0x12 is the inverted texture value.
constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTUREFILTERTYPE : uint32_t
{
    // Meaningful as the mip filter, where it turns mipmapping off.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_FLATCUBIC = 4,
    D3DTEXF_GAUSSIANCUBIC = 5,
};

// Decides what a coordinate outside 0 to 1 reads: 1.25 becomes 0.25 with WRAP, 0.75 with MIRROR
// and 1 with CLAMP, while BORDER gives the border colour.
enum D3DTEXTUREADDRESS : uint32_t
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

constexpr uint32_t D3DTTFF_DISABLE = 0;
constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0;

// ---- Transforms, lights, material, viewport ---------------------------------
enum D3DTRANSFORMSTATETYPE : uint32_t
{
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // The texture matrix of stage n is D3DTS_TEXTURE0 + n, up to 23 for stage 7.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE7 = 23,
    // Lies far outside the other numbers, so a table indexed directly by this type needs more than
    // 256 entries.
    D3DTS_WORLD = 256,
};

// Row-major, row vectors: a point p becomes p x M; row 3 holds the translation.
struct D3DMATRIX
{
    // Indexed by row, then column: the new x is x*m[0][0] + y*m[1][0] + z*m[2][0] + m[3][0].
    float m[4][4];
};

struct D3DVECTOR
{
    float x, y, z;
};

// Float channels with red first, whereas D3DCOLOR packs alpha into the top byte; converting needs
// both scaling and reordering.
struct D3DCOLORVALUE
{
    float r, g, b, a;
};

enum D3DLIGHTTYPE : uint32_t
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Type decides which fields count: a directional light has no use for position, range or
// attenuation, and the cone fields matter only for a spot.
struct D3DLIGHT8
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;  // world space
    D3DVECTOR Direction; // world space; the direction the light travels
    float Range;
    float Falloff;
    // The light is divided by A0 + A1*d + A2*d*d. With 1, 0 and 0.25 at distance 2 that is 1 + 0 +
    // 1, so half the light arrives. All three at zero would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Full cone angles, not half angles; the inner cone must not be wider than the outer one.
    float Theta; // radians, inner cone
    float Phi;   // radians, outer cone
};

// Lights 0..kD3DMaxLights-1 can be enabled at once.
constexpr uint32_t kD3DMaxLights = 8;

struct D3DMATERIAL8
{
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power; // any value, also above 128
};

struct D3DVIEWPORT8
{
    uint32_t X;
    uint32_t Y;
    uint32_t Width;
    uint32_t Height;
    // Depth z from 0 to 1 is mapped to MinZ + z * (MaxZ - MinZ), so a narrow range keeps a drawing
    // in front of or behind others.
    float MinZ;
    float MaxZ;
};

// ---- Rectangles and points (right and bottom are exclusive) ------------------
struct RECT
{
    // Signed, so a rectangle can lie partly outside its surface; lock calls refuse such a
    // rectangle instead of clipping it.
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct POINT
{
    int32_t x;
    int32_t y;
};

struct D3DRECT
{
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};

// Bits that choose which buffers a clear touches; they may be combined.
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr uint32_t D3DCLEAR_STENCIL = 0x4;

// ---- Devices, modes, presentation -------------------------------------------
enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

// CreateDevice behaviour flags.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x4;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
// The software, hardware and mixed bits are alternatives, of which a device is created with one.
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
// A flag in the top bit, not a count of refreshes: present without waiting.
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DPRESENT_RATE_DEFAULT = 0;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;

constexpr uint32_t D3DCURSOR_IMMEDIATE_UPDATE = 0x1;

struct D3DDISPLAYMODE
{
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate; // Hz, 0 when unknown
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS
{
    uint32_t BackBufferWidth;  // 0 in a window: the client size
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    int32_t Windowed; // 1 in a window; 0 full screen (a desktop-sized window, back buffer scaled to it)
    // AutoDepthStencilFormat has a meaning only when this is nonzero.
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t FullScreen_PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER8
{
    char Driver[512];
    char Description[512];
    uint64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// Filled for surfaces and for single texture levels alike. Size covers all rows: a 4x4 level with
// 4-byte pixels reports 64.
struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size; // bytes
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format; // D3DFMT_VERTEXDATA
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size; // bytes
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format; // D3DFMT_INDEX16 or D3DFMT_INDEX32
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size; // bytes
};

struct D3DLOCKED_RECT
{
    // Step rows by this value and not by the width of the locked rectangle, since after a partial
    // lock it is still the pitch of the whole surface.
    int32_t Pitch; // bytes from one row to the next, rows top to bottom
    // Points at the first pixel of the locked rectangle, not of the surface, and is for use only
    // until the unlock.
    void* pBits;
};

// ---- Caps ---------------------------------------------------------------------
constexpr uint32_t D3DCAPS2_CANRENDERWINDOWED = 0x00080000;
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x00020000;
constexpr uint32_t D3DCAPS2_DYNAMICTEXTURES = 0x20000000;

constexpr uint32_t D3DCURSORCAPS_COLOR = 0x1;
constexpr uint32_t D3DCURSORCAPS_LOWRES = 0x2;

constexpr uint32_t D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10;
constexpr uint32_t D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40;
constexpr uint32_t D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200;
constexpr uint32_t D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400;
constexpr uint32_t D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x100000;

constexpr uint32_t D3DPMISCCAPS_MASKZ = 0x2;
constexpr uint32_t D3DPMISCCAPS_CULLNONE = 0x10;
constexpr uint32_t D3DPMISCCAPS_CULLCW = 0x20;
constexpr uint32_t D3DPMISCCAPS_CULLCCW = 0x40;
constexpr uint32_t D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
constexpr uint32_t D3DPMISCCAPS_BLENDOP = 0x800;

constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1;
constexpr uint32_t D3DPRASTERCAPS_ZTEST = 0x10;
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x100;
constexpr uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr uint32_t D3DPRASTERCAPS_ZBIAS = 0x4000;
constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x10000;
constexpr uint32_t D3DPRASTERCAPS_WFOG = 0x100000;

constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x2; // sizes must be powers of two
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr uint32_t D3DPTEXTURECAPS_SQUAREONLY = 0x20;
constexpr uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;

// Minify, mip and magnify filters each have a byte of their own, with point in its lowest bit and
// linear in the next.
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr uint32_t D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr uint32_t D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;

// Each bit is 1 shifted left by the D3DTEXTUREADDRESS value minus 1: CLAMP is 3, so its bit is 1
// << 2 = 0x4.
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1;
constexpr uint32_t D3DPTADDRESSCAPS_MIRROR = 0x2;
constexpr uint32_t D3DPTADDRESSCAPS_CLAMP = 0x4;
constexpr uint32_t D3DPTADDRESSCAPS_BORDER = 0x8;

// The same rule as for addresses, applied to D3DSTENCILOP: INCR is 7, so its bit is 1 << 6 = 0x40.
constexpr uint32_t D3DSTENCILCAPS_KEEP = 0x1;
constexpr uint32_t D3DSTENCILCAPS_ZERO = 0x2;
constexpr uint32_t D3DSTENCILCAPS_REPLACE = 0x4;
constexpr uint32_t D3DSTENCILCAPS_INCRSAT = 0x8;
constexpr uint32_t D3DSTENCILCAPS_DECRSAT = 0x10;
constexpr uint32_t D3DSTENCILCAPS_INVERT = 0x20;
constexpr uint32_t D3DSTENCILCAPS_INCR = 0x40;
constexpr uint32_t D3DSTENCILCAPS_DECR = 0x80;

constexpr uint32_t D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
constexpr uint32_t D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr uint32_t D3DVTXPCAPS_LOCALVIEWER = 0x20;

// The device's abilities, in the classic caps record's order. The system report
// dumps its bytes, so the layout stays fixed: 4-byte fields only, no padding.
struct D3DCAPS8
{
    // The enum has uint32_t as its underlying type, so this field is 4 bytes like the rest. The 53
    // fields make 212 bytes; adding, removing or reordering one changes the dump.
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps;
    uint32_t Caps2;
    uint32_t Caps3;
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t ShadeCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t VolumeTextureAddressCaps;
    uint32_t LineCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    uint32_t TextureOpCaps;
    // Stages that can be chained, as distinct from the number of textures that can be bound at
    // once, which follows.
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    float MaxPixelShaderValue;
};

// ---- State blocks -----------------------------------------------------------
enum D3DSTATEBLOCKTYPE : uint32_t
{
    D3DSBT_ALL = 1,
    D3DSBT_PIXELSTATE = 2,
    D3DSBT_VERTEXSTATE = 3,
};

// Float render-state and stage-state values travel as their bits.
inline uint32_t D3DFloatBits(float fValue)
{
    uint32_t dwBits;
    // A byte copy keeps to the aliasing rules, which reading the float through a uint32_t pointer
    // would break, and the builtin needs no further header.
    __builtin_memcpy(&dwBits, &fValue, sizeof dwBits);
    return dwBits;
}

// The exact inverse of D3DFloatBits, for reading a state value back: 0x3F000000 gives 0.5. Use it
// only on states that hold float bits; an integer state of 1 would come out as a tiny number close
// to zero.
inline float D3DBitsFloat(uint32_t dwBits)
{
    float fValue;
    __builtin_memcpy(&fValue, &dwBits, sizeof fValue);
    return fValue;
}
