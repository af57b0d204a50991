// Seeds of the sound and picture targets: Ogg Vorbis and WAVE files from the
// test sound encoder, JPEG files from the system's libjpeg in every layout the
// decoder reads (each sampling, grey, progressive, restart intervals, odd
// sizes), all small enough that a seed decodes in well under a millisecond.
#include "tests/fuzz/FuzzSeeds.h"

#include "tests/graphics/JpegReference.h"
#include "tests/platform/audio/AudioTestSounds.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds sound and picture files in memory and hands them, under readable names, to the seed
// writer for the three targets fuzz_music_stream, fuzz_audio_wav and fuzz_jpeg. WriteMediaSeeds
// runs the sound half and then the JPEG half, which share nothing but the writer. Inputs are
// computed from fixed numbers and loop indexes, so a run asks for the same seeds each time. In the
// sound half and the last JPEG table, a file that comes back empty is reported through Fail and
// the loop goes on, so one failure does not cost the remaining seeds.
std::vector<float> Interleave(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> out;
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

void WriteSoundSeeds(CSeedWriter& out)
{
    const struct {
        const char* szName;
        uint32_t frequency;
        int channels;
        uint32_t frames;
    } oggs[] = {
        {"mono_22050", 22050, 1, 4410},   {"stereo_44100", 44100, 2, 13230}, {"mono_8000", 8000, 1, 800},
        {"stereo_48000", 48000, 2, 4800}, {"mono_11025_short", 11025, 1, 64},
    };
    for (const auto& ogg : oggs) {
        const std::vector<float> left = MakeSine(ogg.frames, 7, 0.8f);
        // The right channel gets a different sine, so a decoder that swaps or merges channels does
        // not see two equal halves.
        const std::vector<float> samples =
            ogg.channels == 2 ? Interleave(left, MakeSine(ogg.frames, 11, 0.5f)) : left;
        const std::vector<uint8_t> file = MakeOgg(ogg.frequency, ogg.channels, samples);
        if (file.empty()) {
            out.Fail(std::string("an Ogg file was not encoded: ") + ogg.szName);
            continue;
        }
        // The same Ogg bytes go to both sound targets, since each reads them through its own path.
        out.Write("fuzz_music_stream", std::string(ogg.szName) + ".ogg", file);
        out.Write("fuzz_audio_wav", std::string(ogg.szName) + ".ogg", file);
    }
    std::vector<int16_t> samples;
    // A sawtooth from -15000 to 14999, within int16_t: i = 0 gives -15000, and i = 25 gives 30925
    // % 30000 - 15000 = -14075. The 600 values make 300 stereo frames.
    for (int i = 0; i < 600; ++i)
        samples.push_back(static_cast<int16_t>((i * 1237) % 30000 - 15000));
    out.Write("fuzz_audio_wav", "pcm16_stereo.wav", MakeWav16(22050, 2, samples));
    // 0x80 is the midpoint of unsigned 8-bit samples, so this file is 300 samples of silence.
    out.Write("fuzz_audio_wav", "pcm8_mono.wav", MakeWavRaw(1, 1, 11025, 8, std::vector<uint8_t>(300, 0x80)));
    // A WAVE file is no music: the streaming path must refuse it quietly.
    out.Write("fuzz_music_stream", "pcm16_stereo.wav", MakeWav16(22050, 2, samples));
}

// A restart marker right before the end of the picture, which some encoders write.
std::vector<uint8_t> WithRestartBeforeEnd(std::vector<uint8_t> file)
{
    // FF D9 is the JPEG end marker and FF D3 a restart marker. The size test comes first because
    // size() - 2 would wrap on a shorter file; a file without the end marker is returned
    // unchanged.
    if (file.size() >= 2 && file[file.size() - 2] == 0xFF && file[file.size() - 1] == 0xD9)
        file.insert(file.end() - 2, {0xFF, 0xD3});
    return file;
}

void WriteJpegSeeds(CSeedWriter& out)
{
    using jpegref::EncodeOptions;
    using jpegref::Pattern;
    struct Layout {
        const char* szName;
        int lumaH, lumaV;
    };
    const Layout layouts[] = {{"444", 1, 1}, {"422", 2, 1}, {"440", 1, 2}, {"420", 2, 2}, {"411", 4, 1}};
    const int sizes[][2] = {{1, 1}, {7, 5}, {17, 9}, {33, 31}, {64, 48}};
    const Pattern patterns[] = {Pattern::Gradient, Pattern::Noise, Pattern::Edges, Pattern::Text, Pattern::Mixed};
    int index = 0;
    for (const Layout& layout : layouts) {
        // Bit 0 of mode selects progressive and bit 1 restart intervals, so each layout gets four
        // files and the loops twenty.
        for (int mode = 0; mode < 4; ++mode) {
            EncodeOptions options;
            options.nLumaH = layout.lumaH;
            options.nLumaV = layout.lumaV;
            options.bProgressive = (mode & 1) != 0;
            // The interval cycles through 1 to 3 with the index: index 2 gives 3, index 3 gives 1.
            // Zero stands for no restarts, both here and in the name below.
            options.nRestartInterval = (mode & 2) ? 1 + index % 3 : 0;
            options.nQuality = 30 + (index * 17) % 70;
            // Mode repeats every 4 files and size every 5, so over the 20 files each mode meets
            // each size exactly once. Adding a size or layout changes that pairing.
            const int* size = sizes[index % 5];
            const jpegref::Picture picture = jpegref::MakePicture(patterns[index % 5], size[0], size[1], 3, index + 1);
            const std::vector<uint8_t> file = jpegref::Encode(picture, options);
            char szName[64];
            // Index 6, for example, is layout 422 in mode 2 at the second size:
            // "422_baseline_restarts_7x5.jpg".
            std::snprintf(szName, sizeof szName, "%s_%s%s_%dx%d.jpg", layout.szName,
                          options.bProgressive ? "progressive" : "baseline",
                          options.nRestartInterval ? "_restarts" : "", size[0], size[1]);
            out.Write("fuzz_jpeg", szName, file);
            if (options.nRestartInterval)
                out.Write("fuzz_jpeg", std::string("rst_at_end_") + szName, WithRestartBeforeEnd(file));
            ++index;
        }
    }
    // Width comes before height here, so "wide_1x64.jpg" is 64 pixels wide and 1 high. Options
    // that a row leaves out keep the defaults of EncodeOptions.
    const struct {
        const char* szName;
        int components;
        int width, height;
        EncodeOptions options;
    } others[] = {
        {"grey_baseline.jpg", 1, 31, 17, {}},
        {"grey_progressive.jpg", 1, 16, 16, {.bProgressive = true}},
        {"grey_restarts.jpg", 1, 40, 24, {.nRestartInterval = 2}},
        {"optimised_huffman.jpg", 3, 24, 24, {.bOptimiseHuffman = true}},
        {"quality_100.jpg", 3, 16, 8, {.nQuality = 100}},
        {"quality_1.jpg", 3, 16, 8, {.nQuality = 1}},
        {"arithmetic.jpg", 3, 16, 16, {.bArithmetic = true}},
        {"cmyk.jpg", 4, 16, 16, {}},
        {"wide_1x64.jpg", 3, 64, 1, {.nLumaH = 2, .nLumaV = 1}},
        {"tall_1x64.jpg", 3, 1, 64, {.nLumaH = 1, .nLumaV = 2}},
    };
    for (const auto& other : others) {
        const jpegref::Picture picture =
            jpegref::MakePicture(Pattern::Mixed, other.width, other.height, other.components, 99);
        const std::vector<uint8_t> file = jpegref::Encode(picture, other.options);
        if (file.empty()) {
            out.Fail(std::string("a JPEG file was not encoded: ") + other.szName);
            continue;
        }
        out.Write("fuzz_jpeg", other.szName, file);
    }
}

}  // namespace

void WriteMediaSeeds(CSeedWriter& out)
{
    WriteSoundSeeds(out);
    WriteJpegSeeds(out);
}
