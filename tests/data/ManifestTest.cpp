// The built game pack against the content manifest: every name the program
// loads is in "Zenthar.dat" under the spelling its lookup finds, every picture
// decodes with the game's own loaders, every font file has the 2,120-byte
// layout and a texture that matches it and loads with the game's font loader
// (on the recording device), every sound is a PCM WAV the mixer
// takes, every music file opens as the game's looping stream, and every skin
// sprite lies inside its sheet and shows something.
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Path.h"
#include "gamedata/Updates.h"
#include "foundation/ErrorReport.h"
#include "graphics/Bitmap.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"
#include "platform/audio/PlatformAudio.h"
#include "platform/audio/WavReader.h"
#include "sound/Sound.h"
#include "world/Level.h"
#include "tests/support/RecordingTestDevice.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ManifestLine {
    int line = 0;
    std::string kind, name, entry;          // entry: the pack's spelling
    std::vector<std::string> fields;        // sprite: sheet x1 y1 x2 y2 [states dir]
};

std::string Where(const ManifestLine& m)
{
    return "manifest line " + std::to_string(m.line) + " (" + m.kind + " " + m.name + ")";
}

std::vector<ManifestLine> ReadManifest()
{
    std::vector<ManifestLine> lines;
    std::ifstream in(ZENTHAR_CONTENT_MANIFEST);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::istringstream words(text);
        ManifestLine m;
        m.line = number;
        if (!(words >> m.kind) || m.kind[0] == '#')
            continue;
        for (std::string w; words >> w;)
            m.fields.push_back(w);
        if (m.kind == "sprite") {
            for (const std::string& f : m.fields)
                m.name += (m.name.empty() ? "" : " ") + f;
        } else if (!m.fields.empty()) {
            m.name = m.fields[0];
            m.entry = m.fields.size() > 1 ? m.fields[1] : m.name;
        }
        lines.push_back(m);
    }
    return lines;
}

// '/' and '\' are one separator in the game's paths.
std::string Slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

std::vector<uint8_t> ReadWhole(const std::string& name)
{
    std::vector<uint8_t> bytes;
    CFile* pFile = g_FileSystem.Open(name.c_str(), "rb");
    if (!pFile)
        return bytes;
    bytes.resize(pFile->Size());
    bytes.resize(pFile->Read(bytes.data(), uint32_t(bytes.size())));
    g_FileSystem.Close(pFile);
    return bytes;
}

// The game's own texture search (FindTextureFile): the name as given, then the
// name's own folder, no folder, "textures/" and "tmap/", each with the
// extensions dds, tga, jpg, bmp. Empty when nothing is found.
std::string ResolveTexture(const std::string& name)
{
    char szName[64];
    if (name.size() >= sizeof(szName))
        return "";
    std::snprintf(szName, sizeof(szName), "%s", name.c_str());
    return FindTextureFile(szName, sizeof(szName)) ? std::string(szName) : std::string();
}

uint32_t Alpha(const Bitmap& bitmap, uint32_t x, uint32_t y)
{
    return bitmap.GetPixel(x, y) >> 24;
}

// Pixels of the rectangle (right and bottom edges excluded) that show.
int VisiblePixels(const Bitmap& bitmap, int x1, int y1, int x2, int y2)
{
    int count = 0;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            count += Alpha(bitmap, uint32_t(x), uint32_t(y)) >= 16;
    return count;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

float F32(const std::vector<uint8_t>& b, size_t at)
{
    const uint32_t bits = U32(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

class ContentPack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
        if (s_pPack)
            s_pPack->ForEachEntry([](const PackEntry& e) { s_Entries.push_back(e); });
    }
    static void TearDownTestSuite()
    {
        g_FileSystem.CloseAll();
        s_Entries.clear();
        s_pPack = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pPack, nullptr) << "the built Zenthar.dat does not mount";
        ASSERT_FALSE(s_pPack->IsDamaged());
        ASSERT_FALSE(s_Entries.empty());
        m_Manifest = ReadManifest();
        ASSERT_FALSE(m_Manifest.empty()) << "cannot read " << ZENTHAR_CONTENT_MANIFEST;
    }

    // The pack entry a name opens (the first match, as the pack lookup finds it),
    // with its stored spelling; empty when the pack has none.
    static std::string StoredName(const std::string& name)
    {
        for (const PackEntry& e : s_Entries)
            if (ComparePaths(e.szName, name.c_str()) == 0)
                return e.szName;
        return "";
    }

    // Checks that a resolved name is the manifest's entry in the pack, letter for letter.
    static void ExpectEntry(const ManifestLine& m, const std::string& resolved)
    {
        ASSERT_FALSE(resolved.empty()) << Where(m) << ": not found by the program's lookup";
        const std::string stored = StoredName(resolved);
        ASSERT_FALSE(stored.empty()) << Where(m) << ": " << resolved << " is not in the pack";
        EXPECT_EQ(Slashes(stored), Slashes(m.entry))
            << Where(m) << ": the lookup finds " << stored << ", the manifest names " << m.entry;
    }

    std::vector<ManifestLine> Lines(const std::string& kind) const
    {
        std::vector<ManifestLine> out;
        for (const ManifestLine& m : m_Manifest)
            if (m.kind == kind)
                out.push_back(m);
        return out;
    }

    static CFileSystem* s_pPack;
    static std::vector<PackEntry> s_Entries;
    std::vector<ManifestLine> m_Manifest;
};

CFileSystem* ContentPack::s_pPack = nullptr;
std::vector<PackEntry> ContentPack::s_Entries;

TEST_F(ContentPack, ManifestKindsAreKnown)
{
    for (const ManifestLine& m : m_Manifest) {
        const bool named = m.kind == "texture" || m.kind == "image" || m.kind == "asset" || m.kind == "font" || m.kind == "sound" ||
                           m.kind == "music";
        if (named) {
            EXPECT_TRUE(m.fields.size() == 1 || m.fields.size() == 2) << Where(m);
        } else {
            ASSERT_EQ(m.kind, "sprite") << "manifest line " << m.line << ": unknown kind";
            const size_t n = m.fields.size() - (!m.fields.empty() && m.fields.back() == "clear" ? 1 : 0);
            EXPECT_TRUE(n == 5 || n == 7) << Where(m);
        }
    }
}

// Two entries that the case-blind lookup cannot tell apart would hide one another.
TEST_F(ContentPack, NoTwoEntriesFoldToOneName)
{
    std::map<std::string, std::string> seen;
    for (const PackEntry& e : s_Entries) {
        const auto [it, fresh] = seen.emplace(Lower(Slashes(e.szName)), e.szName);
        EXPECT_TRUE(fresh) << e.szName << " and " << it->second << " are one name to the lookup";
    }
}

TEST_F(ContentPack, EveryNameResolvesToItsEntry)
{
    for (const ManifestLine& m : m_Manifest) {
        if (m.kind == "sprite")
            continue;
        // Textures and images go through the texture search; everything else
        // is opened by its exact name.
        const std::string resolved =
            m.kind == "texture" || m.kind == "image" ? ResolveTexture(m.name) : (g_FileSystem.Exists(m.name.c_str()) ? m.name : "");
        ExpectEntry(m, resolved);
    }
}

TEST_F(ContentPack, PicturesDecodeWithTheGameLoaders)
{
    for (const ManifestLine& m : m_Manifest) {
        const bool picture = m.kind == "texture" || m.kind == "image" || (m.kind == "asset" && (EndsWith(m.entry, ".tga") ||
                                                                           EndsWith(m.entry, ".jpg") ||
                                                                           EndsWith(m.entry, ".bmp") ||
                                                                           EndsWith(m.entry, ".dds")));
        if (!picture)
            continue;
        Bitmap bitmap;
        ASSERT_EQ(bitmap.Load(m.entry.c_str()), S_OK) << Where(m);
        EXPECT_GT(bitmap.m_nWidth, 0u) << Where(m);
        EXPECT_GT(bitmap.m_nHeight, 0u) << Where(m);
        EXPECT_LE(bitmap.m_nWidth, 2048u) << Where(m);
        EXPECT_LE(bitmap.m_nHeight, 2048u) << Where(m);
        auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
        if (m.kind == "texture") {
            EXPECT_TRUE(powerOfTwo(bitmap.m_nWidth) && powerOfTwo(bitmap.m_nHeight))
                << Where(m) << ": " << bitmap.m_nWidth << " x " << bitmap.m_nHeight;
        }
        if (EndsWith(m.entry, ".tga")) {
            // Our pictures are 32-bit uncompressed TGA with alpha, origin lower left.
            const std::vector<uint8_t> file = ReadWhole(m.entry);
            ASSERT_GE(file.size(), 18u) << Where(m);
            EXPECT_EQ(file[2], 2) << Where(m) << ": not an uncompressed true-colour TGA";
            EXPECT_EQ(file[16], 32) << Where(m);
            EXPECT_EQ(file[17] & 0x0F, 8) << Where(m) << ": eight alpha bits";
            EXPECT_EQ(file[17] & 0x30, 0) << Where(m) << ": rows bottom to top";
            EXPECT_EQ(bitmap.m_Format, uint32_t(D3DFMT_A8R8G8B8)) << Where(m);
        }
        int visible = 0;
        for (uint32_t y = 0; y < bitmap.m_nHeight && !visible; ++y)
            for (uint32_t x = 0; x < bitmap.m_nWidth && !visible; ++x)
                visible = Alpha(bitmap, x, y) >= 16;
        EXPECT_TRUE(visible) << Where(m) << ": the picture is empty";
    }
}

TEST_F(ContentPack, FontsHaveTheirLayoutAndTexture)
{
    for (const ManifestLine& m : Lines("font")) {
        const std::vector<uint8_t> fnt = ReadWhole(m.name);
        ASSERT_EQ(fnt.size(), 2120u) << Where(m);
        // The texture's name, terminated inside its 32 bytes, in the font's own folder.
        const auto nul = std::find(fnt.begin(), fnt.begin() + 32, uint8_t(0));
        ASSERT_NE(nul, fnt.begin() + 32) << Where(m) << ": texture name not terminated";
        const std::string textureName(fnt.begin(), nul);
        ASSERT_FALSE(textureName.empty()) << Where(m);
        char szFolder[260];
        GetFolderPart(szFolder, m.name.c_str());
        const std::string texture = ResolveTexture(std::string(szFolder) + textureName);
        ASSERT_FALSE(texture.empty()) << Where(m) << ": texture " << textureName << " not found";
        ASSERT_FALSE(StoredName(texture).empty()) << Where(m);
        Bitmap bitmap;
        ASSERT_EQ(bitmap.Load(texture.c_str()), S_OK) << Where(m) << ": " << texture;
        EXPECT_EQ(bitmap.m_nWidth & (bitmap.m_nWidth - 1), 0u) << Where(m) << ": texture width";
        EXPECT_EQ(bitmap.m_nHeight & (bitmap.m_nHeight - 1), 0u) << Where(m) << ": texture height";

        const int32_t ascent = int32_t(U32(fnt, 32)), descent = int32_t(U32(fnt, 40));
        const uint32_t width = U32(fnt, 48), height = U32(fnt, 52);
        EXPECT_GT(ascent, 4) << Where(m);
        EXPECT_GE(descent, 0) << Where(m);
        EXPECT_LT(ascent + descent, 64) << Where(m);
        // The metrics refer to the texture as it is: scale 1.
        EXPECT_EQ(width, bitmap.m_nWidth) << Where(m);
        EXPECT_EQ(height, bitmap.m_nHeight) << Where(m);
        if (width != bitmap.m_nWidth || height != bitmap.m_nHeight)
            continue;
        for (int c = 32; c < 127; ++c) {
            const size_t at = 72 + size_t(c) * 16;
            const float left = F32(fnt, at), top = F32(fnt, at + 4), right = F32(fnt, at + 8),
                        bottom = F32(fnt, at + 12);
            const std::string what = Where(m) + " character " + std::to_string(c);
            if (c == ' ' && right == 0)
                continue;  // a space may have no glyph
            ASSERT_GT(right, left) << what << ": no glyph";
            ASSERT_GT(bottom, top) << what;
            ASSERT_GE(left, 0.0f) << what;
            ASSERT_GE(top, 0.0f) << what;
            ASSERT_LE(right, 1.0f) << what;
            ASSERT_LE(bottom, 1.0f) << what;
            // The cell the font draws (its bottom moved up one texel) shows ink
            // for every character that has any.
            const int x1 = int(std::lround(left * float(width))), x2 = int(std::lround(right * float(width)));
            const int y1 = int(std::lround(top * float(height))), y2 = int(std::lround(bottom * float(height))) - 1;
            EXPECT_LE(x2 - x1, int(ascent + descent) * 2) << what;
            if (c != ' ') {
                EXPECT_GT(VisiblePixels(bitmap, x1, y1, x2, y2), 0) << what << ": empty glyph";
            }
        }
    }
}

// The fonts through the game's own loader, on the recording device: each loads
// with the texture the search finds, keeps the file's metrics at scale 1, gives
// every printable character room, and draws every one of them as a quad whose
// texel-centred coordinates stay inside the texture.
class ContentFonts : public ContentPack {
protected:
    void SetUp() override
    {
        ContentPack::SetUp();
        m_PreviousSink = RecordingTestDevice_Prepare();
        ASSERT_NO_FATAL_FAILURE(RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600));
    }
    void TearDown() override
    {
        TextureCache_ResetForTests();
        if (g_pd3dDevice) {
            (void)g_pd3dDevice->SetTexture(0, nullptr);
            (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        }
        RecordingTestDevice_Release(m_pD3D, "a device object outlived its font");
        Resource_ResetRegistryForTests();
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        CDXBase::ResetForTests();
        D3D_SetBackend(ED3DBackend::Gl);
    }

    WindowHandle m_Window; // the recording backend needs no real window
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(ContentFonts, FontsLoadWithTheGameFontLoader)
{
    const std::vector<ManifestLine> fonts = Lines("font");
    ASSERT_FALSE(fonts.empty());
    for (const ManifestLine& m : fonts) {
        const std::vector<uint8_t> fnt = ReadWhole(m.name);
        ASSERT_EQ(fnt.size(), 2120u) << Where(m);
        FontFileData data;
        const char* szWhy = nullptr;
        ASSERT_EQ(ParseFontFile(fnt.data(), fnt.size(), data, &szWhy), 1) << Where(m) << ": " << szWhy;
        EXPECT_EQ(data.nDroppedGlyphs, 0u) << Where(m) << ": damaged glyph rectangles";

        CFont font;
        font.Load(m.name.c_str());
        ASSERT_TRUE(font.IsLoaded()) << Where(m) << ": the game's font loader refuses it";
        char szFolder[260];
        GetFolderPart(szFolder, m.name.c_str());
        const std::string texture = ResolveTexture(std::string(szFolder) + data.szTexture);
        ASSERT_FALSE(texture.empty()) << Where(m);
        const Texture* pTexture = font.GetFontTexture();
        EXPECT_STRCASEEQ(pTexture->m_szFileName, TextureFileName(texture.c_str())) << Where(m);
        EXPECT_NE(pTexture->m_pD3DTexture, nullptr) << Where(m);
        // Scale 1: the loaded metrics are the file's.
        EXPECT_EQ(font.m_nTextureWidth, data.nTextureWidth) << Where(m);
        EXPECT_EQ(font.m_nTextureHeight, data.nTextureHeight) << Where(m);
        EXPECT_FLOAT_EQ(font.GetLineHeight(), float(data.nAscent + data.nDescent)) << Where(m);
        EXPECT_FLOAT_EQ(font.m_fSpacing, float(data.nSpacing)) << Where(m);

        std::string printable;
        for (int c = 32; c < 127; ++c) {
            const std::string what = Where(m) + " character " + std::to_string(c);
            EXPECT_GT(font.GetCharWidth(static_cast<unsigned char>(c)), 0.0f) << what << ": takes no room";
            if (font.m_Glyphs[c].right != 0)
                printable += char(c);
        }
        // Every character with a glyph is one quad of one draw.
        D3DRec_ClearLog();
        font.SetPixelSnap(1);
        font.DrawText(printable.c_str(), 0, 0, 0);
        const std::string draw = "DrawPrimitive(4, 0, " + std::to_string(2 * printable.size()) + ")";
        EXPECT_GE(D3DRec_FindInLog(draw.c_str()), 0) << Where(m) << ": not one draw of every glyph";
        std::vector<ScreenVertex> quads(printable.size() * 6);
        uint8_t* pBytes = nullptr;
        ASSERT_NE(font.m_VertexBuffer.m_pD3DBuffer, nullptr) << Where(m);
        ASSERT_EQ(font.m_VertexBuffer.m_pD3DBuffer->Lock(0, 0, &pBytes, D3DLOCK_READONLY), D3D_OK) << Where(m);
        std::memcpy(quads.data(), pBytes, quads.size() * sizeof(ScreenVertex));
        (void)font.m_VertexBuffer.m_pD3DBuffer->Unlock();
        const float W = float(data.nTextureWidth), H = float(data.nTextureHeight);
        for (size_t i = 0; i < printable.size(); ++i) {
            const ScreenVertex* q = &quads[i * 6];
            const std::string what = Where(m) + " character " + std::to_string(int(printable[i]));
            // The quad is as tall as a line and samples texel centres up to the
            // gutter column and row just past the cell: both inside the texture.
            EXPECT_FLOAT_EQ(q[2].y - q[0].y, font.GetLineHeight()) << what;
            EXPECT_GT(q[1].x, q[0].x) << what;
            EXPECT_LT(q[1].u * W, W) << what << ": samples past the right edge";
            EXPECT_LT(q[2].v * H, H) << what << ": samples past the bottom edge";
            EXPECT_GT(q[0].u, 0.0f) << what;
            EXPECT_GT(q[0].v, 0.0f) << what;
        }
        (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        (void)g_pd3dDevice->SetTexture(0, nullptr);
        font.Release();
    }
    EXPECT_EQ(g_nTextureCacheUsed, 0u) << "the fonts gave their textures back";
}

class ContentSound : public ContentPack {
protected:
    void SetUp() override
    {
        ContentPack::SetUp();
        ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    }
    void TearDown() override { Audio_Free(); }
};

TEST_F(ContentSound, SoundsArePcmWavesWithoutClicks)
{
    for (const ManifestLine& m : Lines("sound")) {
        const std::vector<uint8_t> wav = ReadWhole(m.name);
        ASSERT_GE(wav.size(), 44u) << Where(m);
        ASSERT_TRUE(Wav_IsWave(wav.data(), wav.size())) << Where(m);
        // The format chunk says PCM.
        size_t at = 12;
        uint16_t format = 0;
        while (at + 8 <= wav.size()) {
            const uint32_t size = U32(wav, at + 4);
            if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 10 <= wav.size()) {
                format = uint16_t(wav[at + 8] | wav[at + 9] << 8);
                break;
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_EQ(format, 1) << Where(m) << ": not PCM";
        WavSound sound;
        ASSERT_TRUE(Wav_Decode(wav.data(), wav.size(), sound)) << Where(m);
        ASSERT_GE(sound.dwChannels, 1u);
        ASSERT_FALSE(sound.aSamples.empty()) << Where(m);
        EXPECT_EQ(sound.dwFrequency, 44100u) << Where(m);
        int peak = 0;
        for (int16_t s : sound.aSamples)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 3000) << Where(m) << ": too quiet to hear";
        EXPECT_LT(peak, 32767) << Where(m) << ": clipped";
        // Starting or stopping away from silence clicks.
        EXPECT_LE(std::abs(int(sound.aSamples.front())), 64) << Where(m);
        EXPECT_LE(std::abs(int(sound.aSamples.back())), 64) << Where(m);
        // The mixer takes it as a sample.
        const AudioHandle sample = Audio_SampleLoad(wav.data(), wav.size(), 3, kAudioSampleOverVolume);
        EXPECT_NE(sample, 0u) << Where(m);
        Audio_SampleFree(sample);
    }
}

// Reads a Vorbis file held in memory with the reference decoder, to look at the loop seam.
struct MemoryOgg {
    const std::vector<uint8_t>* pBytes;
    size_t at = 0;
};

size_t OggRead(void* pOut, size_t size, size_t count, void* pSource)
{
    auto* src = static_cast<MemoryOgg*>(pSource);
    const size_t n = std::min(size * count, src->pBytes->size() - src->at);
    std::memcpy(pOut, src->pBytes->data() + src->at, n);
    src->at += n;
    return size ? n / size : 0;
}

std::vector<float> DecodeOgg(const std::vector<uint8_t>& bytes, int& channels, long& rate)
{
    MemoryOgg source{&bytes};
    OggVorbis_File file;
    const ov_callbacks callbacks = {OggRead, nullptr, nullptr, nullptr};
    std::vector<float> samples;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
        return samples;
    const vorbis_info* pInfo = ov_info(&file, -1);
    channels = pInfo->channels;
    rate = pInfo->rate;
    for (;;) {
        float** pcm;
        int section;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames <= 0)
            break;
        for (long i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    return samples;
}

TEST_F(ContentSound, MusicOpensAsTheLoopingStreamAndLoopsWithoutASeam)
{
    g_fMusicVolume = 1.0f;
    for (const ManifestLine& m : Lines("music")) {
        CMusic music;
        music.Play(m.name.c_str(), 1);
        ASSERT_NE(music.m_hStream, 0u) << Where(m) << ": the game's stream does not open it";
        std::vector<int16_t> mix(2 * 4410);
        ASSERT_TRUE(Audio_Render(mix.data(), 4410));
        int peak = 0;
        for (int16_t s : mix)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 500) << Where(m) << ": silent start";
        music.Release();

        int channels = 0;
        long rate = 0;
        const std::vector<float> pcm = DecodeOgg(ReadWhole(m.name), channels, rate);
        ASSERT_EQ(channels, 2) << Where(m);
        EXPECT_EQ(rate, 44100) << Where(m);
        const size_t frames = pcm.size() / 2;
        ASSERT_GT(frames, size_t(rate) * 10) << Where(m) << ": shorter than ten seconds";
        // Across the loop seam the wave moves no further than it does from one
        // sample to the next in 99 of 100 places elsewhere: a track whose tail
        // is cut or whose end does not meet its start clicks there.
        std::vector<float> steps;
        steps.reserve(frames * 2);
        for (size_t i = 1; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                steps.push_back(std::fabs(pcm[2 * i + c] - pcm[2 * (i - 1) + c]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
        const float usual = steps[steps.size() * 99 / 100];
        for (int c = 0; c < 2; ++c)
            EXPECT_LE(std::fabs(pcm[c] - pcm[2 * (frames - 1) + c]), usual) << Where(m) << ": the loop jumps";
        // Nothing clips.
        float top = 0;
        for (float v : pcm)
            top = std::max(top, std::fabs(v));
        EXPECT_LT(top, 1.0f) << Where(m);
    }
    g_fMusicVolume = 0.0f;
}

struct SpriteRect {
    int x1, y1, x2, y2;
    bool Holds(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

TEST_F(ContentPack, SkinSpritesLieInsideTheirSheetsAndShow)
{
    std::map<std::string, Bitmap> sheets;
    std::map<std::string, std::vector<SpriteRect>> rects;  // every state of every sprite, per sheet
    for (const ManifestLine& m : Lines("sprite")) {
        const std::string& sheetName = m.fields[0];
        auto it = sheets.find(sheetName);
        if (it == sheets.end()) {
            it = sheets.emplace(std::piecewise_construct, std::forward_as_tuple(sheetName), std::forward_as_tuple()).first;
            ASSERT_EQ(it->second.Load(ResolveTexture(sheetName).c_str()), S_OK) << Where(m) << ": sheet";
        }
        const Bitmap& sheet = it->second;
        const int w = int(sheet.m_nWidth), h = int(sheet.m_nHeight);
        if (EndsWith(sheetName, "guibk.tga") || EndsWith(sheetName, "guibk2.tga")) {
            EXPECT_EQ(w, 256) << Where(m);
            EXPECT_EQ(h, 256) << Where(m);
        }
        const int x1 = std::stoi(m.fields[1]), y1 = std::stoi(m.fields[2]);
        const int x2 = std::stoi(m.fields[3]), y2 = std::stoi(m.fields[4]);
        // A piece over a page is clear by design: it has nothing to show.
        const bool bClear = m.fields.back() == "clear";
        const size_t n = m.fields.size() - (bClear ? 1 : 0);
        const int states = n > 5 ? std::stoi(m.fields[5]) : 1;
        const bool down = n > 6 ? m.fields[6] == "down" : true;
        ASSERT_TRUE(n <= 6 || m.fields[6] == "down" || m.fields[6] == "right") << Where(m);
        ASSERT_LE(x1, x2) << Where(m);
        ASSERT_LE(y1, y2) << Where(m);
        for (int s = 0; s < states; ++s) {
            const int dx = down ? 0 : s * (x2 - x1), dy = down ? s * (y2 - y1) : 0;
            const int sx1 = x1 + dx, sy1 = y1 + dy, sx2 = x2 + dx, sy2 = y2 + dy;
            const std::string what = Where(m) + " state " + std::to_string(s);
            ASSERT_GE(sx1, 0) << what;
            ASSERT_GE(sy1, 0) << what;
            ASSERT_LE(sx2, w) << what;
            ASSERT_LE(sy2, h) << what;
            // A strip of zero width or height is the texel column or row at
            // its edge, stretched: that texel line must show.
            const int cx2 = sx2 > sx1 ? sx2 : std::min(sx1 + 1, w), cy2 = sy2 > sy1 ? sy2 : std::min(sy1 + 1, h);
            const int cx1 = std::min(sx1, cx2 - 1), cy1 = std::min(sy1, cy2 - 1);
            if (!bClear) {
                EXPECT_GT(VisiblePixels(sheet, cx1, cy1, cx2, cy2), 0) << what << ": nothing visible";
            }
            rects[sheetName].push_back({sx1, sy1, sx2, sy2});
        }
    }
    // A sprite drawn at its natural size samples texel centres up to and
    // including the column x2 and the row y2 just past its rectangle: where no
    // other sprite lies there, that gutter repeats the sprite's edge.
    for (const auto& sheetRects : rects) {
        // Named references: clang before 16 cannot capture a structured binding in a lambda.
        const std::string& sheetName = sheetRects.first;
        const auto& list = sheetRects.second;
        const Bitmap& sheet = sheets.at(sheetName);
        const int w = int(sheet.m_nWidth), h = int(sheet.m_nHeight);
        auto same = [&](int x, int y, int ex, int ey) {
            const uint32_t gutter = sheet.GetPixel(uint32_t(x), uint32_t(y)), edge = sheet.GetPixel(uint32_t(ex), uint32_t(ey));
            return (gutter >> 24) == (edge >> 24) && ((edge >> 24) == 0 || gutter == edge);
        };
        // A texel just past two sprites (a corner where they meet) can repeat
        // only one of them; such texels are left out.
        std::map<std::pair<int, int>, int> claims;
        for (const SpriteRect& r : list) {
            if (r.x2 == r.x1 || r.y2 == r.y1)
                continue;
            for (int y = r.y1; y < r.y2; ++y)
                ++claims[{r.x2, y}];
            for (int x = r.x1; x <= r.x2; ++x)
                ++claims[{x, r.y2}];
        }
        auto free = [&](int x, int y) {
            return claims[{x, y}] == 1 &&
                   std::none_of(list.begin(), list.end(), [&](const SpriteRect& r) { return r.Holds(x, y); });
        };
        for (const SpriteRect& r : list) {
            if (r.x2 == r.x1 || r.y2 == r.y1)
                continue;
            const std::string what = sheetName + " " + std::to_string(r.x1) + " " + std::to_string(r.y1) + " " +
                                     std::to_string(r.x2) + " " + std::to_string(r.y2);
            for (int y = r.y1; r.x2 < w && y < r.y2; ++y) {
                if (free(r.x2, y)) {
                    EXPECT_TRUE(same(r.x2, y, r.x2 - 1, y)) << what << ": no gutter at " << r.x2 << "," << y;
                }
            }
            for (int x = r.x1; r.y2 < h && x < r.x2; ++x) {
                if (free(x, r.y2)) {
                    EXPECT_TRUE(same(x, r.y2, x, r.y2 - 1)) << what << ": no gutter at " << x << "," << r.y2;
                }
            }
        }
    }
}

// The update list that ships beside the program reads with the game's own
// record decoder; each pack it lists as installed is a folder of levels in the
// game pack, and each icon is a TGA the in-memory texture loader takes.
TEST_F(ContentPack, ShippedUpdateListNamesThePacksWithIcons)
{
    std::ifstream in(ZENTHAR_GAME_DIR "/updates.dat", std::ios::binary);
    const std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(list.size(), 8u) << "updates.dat missing beside the program";
    ASSERT_EQ(std::memcmp(list.data(), "ZUPD", 4), 0);
    const uint32_t count = U32(list, 4);
    EXPECT_GE(count, 2u);
    size_t at = 8;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        UpdateRecord record;
        const size_t used = DecodeUpdateRecord(list.data() + at, list.size() - at, record);
        ASSERT_GT(used, 0u) << "record " << i << " reaches beyond the file";
        at += used;
        EXPECT_NE(record.dwID, 1u) << record.szName << ": id 1 is never listed";
        EXPECT_EQ(std::count(ids.begin(), ids.end(), record.dwID), 0) << record.szName << ": id used twice";
        ids.push_back(record.dwID);
        EXPECT_EQ(record.dwType, kUpdateInstalledPack) << record.szName;
        EXPECT_STRNE(record.szDescription, "") << record.szName;
        const std::string folder = std::string("Levels\\") + record.szName + "\\";
        const int levels = int(std::count_if(s_Entries.begin(), s_Entries.end(), [&](const PackEntry& e) {
            return ComparePaths(std::string(e.szName).substr(0, folder.size()).c_str(), folder.c_str()) == 0 &&
                   EndsWith(e.szName, ".lev");
        }));
        EXPECT_GT(levels, 0) << record.szName << ": no such folder of levels in the game pack";
        ASSERT_GT(record.dwIconSize, 0u) << record.szName << ": no icon";
        Bitmap icon;
        EXPECT_EQ(icon.DecodeTga(record.pIconImage, record.dwIconSize), S_OK) << record.szName;
        EXPECT_GT(icon.m_nWidth, 0u) << record.szName;
        EXPECT_EQ(icon.m_nWidth & (icon.m_nWidth - 1), 0u) << record.szName << ": icon width not a power of two";
        EXPECT_EQ(icon.m_nHeight & (icon.m_nHeight - 1), 0u) << record.szName << ": icon height not a power of two";
    }
    EXPECT_EQ(at, list.size()) << "bytes after the last record";
}

// Every asset a shipped level names is found from the level's own folder, so
// no level silently falls back to the defaults.
TEST_F(ContentPack, LevelsNameAssetsThatExist)
{
    int levels = 0;
    for (const PackEntry& e : s_Entries) {
        const std::string name = e.szName;
        if (!EndsWith(name, ".lev"))
            continue;
        ++levels;
        char szFolder[260];
        GetFolderPart(szFolder, name.c_str());
        const std::vector<uint8_t> bytes = ReadWhole(name);
        std::istringstream text(std::string(bytes.begin(), bytes.end()));
        for (std::string line; std::getline(text, line);) {
            std::istringstream words(line);
            std::string keyword, asset;
            if (!(words >> keyword >> asset))
                continue;
            keyword = Lower(keyword);
            if (keyword != "material" && keyword != "materialball" && keyword != "background" && keyword != "music")
                continue;
            char szFound[kAssetNameSize];
            const bool found = FindAsset(szFound, asset.c_str(), szFolder) ||
                               (keyword == "music" && g_FileSystem.Exists(("Sound\\Music\\" + asset).c_str()));
            EXPECT_TRUE(found) << name << ": " << keyword << " " << asset << " is missing";
        }
    }
    EXPECT_GT(levels, 0);
}

}  // namespace
