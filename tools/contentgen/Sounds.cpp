// Sound effects synthesised into 16-bit mono PCM WAV files: GUI clicks, wall
// and ball impacts of rising strength, the spring and the finish chime. Every
// sound starts and ends at silence under a short fade, so nothing clicks.
#include "ContentGen.h"
#include "Canvas.h"

#include <cmath>
#include <cstdio>

namespace {

// BuildSounds collects raw float buffers from Strike, Click, Spring and Chime, then passes each
// through Finish, EncodeWav and WriteFile. The generators do not keep their output within -1..1.
// Finish settles the level, so it has to run before EncodeWav, which clips whatever lies outside
// that range. Noise comes from fixed seeds, so repeated runs synthesise the same sounds.
constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

struct Rng {
    uint32_t state;
    float Next()  // -1..1
    {
        // Unsigned overflow wraps modulo 2^32 and is part of the generator.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly: 0 gives -1, 2^23 gives 0, and the largest value
        // stays just below 1.
        return float(state >> 8) / float(1 << 23) - 1.0f;
    }
};

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header make 36.
    u32(36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    // Byte rate, then block size and bits per sample. All follow from one channel of 2 bytes, so a
    // change of format must alter them together with dataBytes.
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataBytes);
    for (float s : samples) {
        // Clamping comes before the conversion because a value beyond 16 bits would wrap to the
        // opposite sign. Full scale is ±32767, so -32768 is not used.
        const int v = int(std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767.0f));
        u16(uint16_t(int16_t(v)));
    }
    return out;
}

// Fades the first and last milliseconds and scales the peak to the given level.
void Finish(std::vector<float>& s, float peak)
{
    // 44 samples in and 264 out. The i < s.size() tests keep shorter buffers in range, where the
    // two fades simply overlap.
    const size_t in = kRate / 1000, out = kRate * 6 / 1000;
    for (size_t i = 0; i < s.size() && i < in; ++i)
        s[i] *= float(i) / float(in);
    for (size_t i = 0; i < s.size() && i < out; ++i)
        s[s.size() - 1 - i] *= float(i) / float(out);
    // The peak is measured after the fades, since they may have lowered the loudest sample. The
    // tiny starting value avoids a division by zero for a silent buffer.
    float max = 1e-9f;
    for (float v : s)
        max = std::fmax(max, std::fabs(v));
    for (float& v : s)
        v *= peak / max;
}

// A struck body: decaying partials plus a filtered noise transient.
std::vector<float> Strike(float seconds, const std::vector<std::pair<float, float>>& partials, float decay,
                          float noiseAmount, float noiseDecay, float noiseBright, uint32_t seed)
{
    std::vector<float> s(size_t(seconds * kRate));
    Rng rng{seed};
    float lp = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        float v = 0;
        // Higher partials die away faster: with decay 22 the first three fall at rates 22, 35.2
        // and 48.4 per second.
        for (size_t k = 0; k < partials.size(); ++k)
            v += std::sin(2 * kPi * partials[k].first * t) * partials[k].second * std::exp(-t * decay * (1 + 0.6f * k));
        // One-pole low-pass whose state carries over from sample to sample. A noiseBright of 1
        // would pass the noise unchanged, and values near 0 muffle it.
        lp += (rng.Next() - lp) * noiseBright;
        v += lp * noiseAmount * std::exp(-t * noiseDecay);
        s[i] = v;
    }
    return s;
}

// The pitch glides linearly from freq to freq * (1 + sweep), so 880 with sweep 0.5 ends near 1320
// Hz. The envelope scales with the length and is down to exp(-9) at the end; seconds must be above
// zero.
std::vector<float> Click(float freq, float seconds, float sweep)
{
    std::vector<float> s(size_t(seconds * kRate));
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        const float f = freq * (1 + sweep * t / seconds);
        // Phase is accumulated because f changes: sin(2 * pi * f * t) would make the pitch move at
        // twice the intended rate.
        phase += 2 * kPi * f / kRate;
        const float env = std::exp(-t * 9.0f / seconds);
        s[i] = (std::sin(phase) * 0.8f + std::sin(phase * 2.01f) * 0.2f) * env;
    }
    return s;
}

std::vector<float> Spring()
{
    std::vector<float> s(size_t(0.45f * kRate));
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // Starts at 440 Hz and drops towards 180, with a wobble of 18 Hz either way, 22 times a
        // second.
        const float f = 180.0f + 260.0f * std::exp(-t * 9.0f) + 18.0f * std::sin(2 * kPi * 22.0f * t);
        phase += 2 * kPi * f / kRate;
        s[i] = (std::sin(phase) + 0.3f * std::sin(phase * 2.0f)) * std::exp(-t * 7.0f);
    }
    return s;
}

std::vector<float> Chime()
{
    // A rising major arpeggio of bell tones over a soft held chord.
    const float notes[] = {523.25f, 659.26f, 783.99f, 1046.5f};
    std::vector<float> s(size_t(1.8f * kRate), 0.0f);
    for (int n = 0; n < 4; ++n) {
        // Notes enter 90 ms apart and all ring to the end of the buffer, so they add up where they
        // overlap.
        const size_t start = size_t(n * 0.09f * kRate);
        for (size_t i = start; i < s.size(); ++i) {
            const float t = float(i - start) / kRate;
            const float f = notes[n];
            const float bell = std::sin(2 * kPi * f * t) + 0.35f * std::sin(2 * kPi * f * 2.76f * t) * std::exp(-t * 6) +
                               0.2f * std::sin(2 * kPi * f * 5.4f * t) * std::exp(-t * 12);
            // The 2.5 ms ramp softens each note's onset; the fade in Finish reaches only the first
            // one.
            s[i] += bell * std::exp(-t * 2.2f) * std::fmin(1.0f, t * 400.0f) * 0.5f;
        }
    }
    return s;
}

}  // namespace

bool BuildSounds(const std::string& outFolder)
{
    struct Item {
        const char* name;
        std::vector<float> samples;
        float peak;
    };
    std::vector<Item> items;
    items.push_back({"clickUpDown", Click(1500, 0.035f, -0.2f), 0.45f});
    items.push_back({"clickLeftRight", Click(1150, 0.03f, 0.1f), 0.45f});
    items.push_back({"clickEnter", Click(880, 0.09f, 0.5f), 0.6f});
    items.push_back({"clickCancel", Click(620, 0.09f, -0.35f), 0.6f});
    // Walls: a wooden knock, darker and shorter when soft.
    items.push_back({"Wall1", Strike(0.12f, {{190, 1.0f}, {410, 0.4f}}, 40, 0.5f, 80, 0.15f, 11), 0.35f});
    items.push_back({"Wall2", Strike(0.16f, {{170, 1.0f}, {380, 0.5f}, {760, 0.2f}}, 30, 0.8f, 60, 0.3f, 12), 0.6f});
    items.push_back({"Wall3", Strike(0.22f, {{150, 1.0f}, {350, 0.6f}, {720, 0.3f}}, 22, 1.2f, 45, 0.5f, 13), 0.9f});
    // Balls: low clonks for soft touches, bright glassy clicks for hard ones.
    items.push_back({"Low1", Strike(0.12f, {{420, 1.0f}, {1130, 0.3f}}, 45, 0.2f, 120, 0.2f, 21), 0.3f});
    items.push_back({"Low2", Strike(0.14f, {{470, 1.0f}, {1260, 0.35f}}, 38, 0.3f, 110, 0.25f, 22), 0.45f});
    items.push_back({"Hi1", Strike(0.12f, {{1800, 1.0f}, {4700, 0.4f}}, 45, 0.3f, 200, 0.6f, 23), 0.5f});
    items.push_back({"Hi2", Strike(0.13f, {{2100, 1.0f}, {5300, 0.4f}}, 40, 0.35f, 190, 0.6f, 24), 0.6f});
    items.push_back({"Hi3", Strike(0.14f, {{2350, 1.0f}, {6100, 0.45f}}, 36, 0.4f, 180, 0.7f, 25), 0.72f});
    items.push_back({"Hi4", Strike(0.16f, {{2600, 1.0f}, {6900, 0.5f}}, 32, 0.5f, 170, 0.8f, 26), 0.85f});
    items.push_back({"Spring1", Spring(), 0.7f});
    items.push_back({"finished", Chime(), 0.75f});
    // The first failed write ends the run, leaving the files before it on disk and the later ones
    // unwritten.
    for (Item& item : items) {
        Finish(item.samples, item.peak);
        if (!WriteFile(outFolder + "/Sound/" + item.name + ".wav", EncodeWav(item.samples))) {
            std::fprintf(stderr, "contentgen: cannot write sound %s\n", item.name);
            return false;
        }
    }
    return true;
}
