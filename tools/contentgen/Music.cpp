// Background music: a short chord progression from the recipe played by a
// small synthesiser (bass, pad, arpeggio, drums by style) into a buffer that
// wraps around, so that notes and echoes ringing past the end continue at the
// start and the track loops without a seam; then encoded as Ogg Vorbis.
#include "ContentGen.h"
#include "Canvas.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Used both for synthesis and for the encoder's setup, so changing it keeps pitch and tempo.
constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

struct Chord {
    // Ranges from -1 for "Ab" to 11 for "G#"; NoteHz accepts negative values.
    int root = 0;               // semitones above A
    std::vector<int> intervals;  // semitones above the root
};

// Reads a capital letter, an optional '#' or 'b', then the quality. "F#m7" gives 8 + 1 = 9 for the
// root and {0, 3, 7, 10} for the intervals. The remainder must match a known quality completely,
// so a misspelt chord is refused rather than played as a major one.
bool ParseChord(const std::string& text, Chord& chord)
{
    static const int kLetters[7] = {0, 2, 3, 5, 7, 8, 10};  // A B C D E F G relative to A
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return false;
    size_t i = 1;
    chord.root = kLetters[text[0] - 'A'];
    if (i < text.size() && text[i] == '#')
        ++chord.root, ++i;
    else if (i < text.size() && text[i] == 'b')
        --chord.root, ++i;
    const std::string quality = text.substr(i);
    if (quality == "m")
        chord.intervals = {0, 3, 7};
    else if (quality == "m7")
        chord.intervals = {0, 3, 7, 10};
    else if (quality == "7")
        chord.intervals = {0, 4, 7, 10};
    else if (quality == "maj7")
        chord.intervals = {0, 4, 7, 11};
    else if (quality == "sus")
        chord.intervals = {0, 5, 7};
    else if (quality.empty())
        chord.intervals = {0, 4, 7};
    else
        return false;
    return true;
}

// Equal temperament around 110 Hz: 12 gives 220 Hz, -12 gives 55 Hz.
float NoteHz(int semitonesFromA2)
{
    return 110.0f * std::pow(2.0f, float(semitonesFromA2) / 12.0f);
}

// Two channels of equal length that form a ring. The length must not be zero, because Add divides
// by it.
struct Track {
    std::vector<float> left, right;
    explicit Track(size_t n) : left(n, 0.0f), right(n, 0.0f) {}
    size_t Size() const { return left.size(); }
    // Mixes into what is already there. Pan 0 sends half of v to each side, -1 sends all of it to
    // the left and 1 all to the right.
    void Add(size_t at, float v, float pan)  // pan -1..1
    {
        const size_t i = at % Size();
        left[i] += v * (1 - pan) * 0.5f;
        right[i] += v * (1 + pan) * 0.5f;
    }
};

enum class Voice { Bass, Pad, Pluck, Lead };

// Adds one note to the ring. The seconds cover the held part only; the release rings on beyond it
// and may run over the track's end, where Add wraps it to the start.
void PlayNote(Track& track, size_t start, float seconds, float hz, float level, Voice voice, float pan)
{
    // Long enough for the release to fade before the note is cut off: the pad falls to exp(-4),
    // about 2%, and the bass to exp(-4.5), about 1%. A slower decay below needs a longer release
    // here.
    const float release = voice == Voice::Pad ? 0.8f : 0.25f;
    const size_t total = size_t((seconds + release) * kRate);
    float lp = 0;
    for (size_t i = 0; i < total; ++i) {
        const float t = float(i) / kRate;
        float env;
        // The pad swells over 0.35 s and then holds its level, while the other voices start within
        // 10 ms and decay even while held. The short ramps keep a note from starting with a click.
        if (voice == Voice::Pad)
            env = std::fmin(1.0f, t / 0.35f) * (t < seconds ? 1.0f : std::exp(-(t - seconds) * 5.0f));
        else if (voice == Voice::Bass)
            env = std::fmin(1.0f, t / 0.01f) * std::exp(-t * 2.5f) * (t < seconds ? 1.0f : std::exp(-(t - seconds) * 18.0f));
        else
            env = std::fmin(1.0f, t / 0.004f) * std::exp(-t * (voice == Voice::Lead ? 4.0f : 7.0f)) *
                  (t < seconds ? 1.0f : std::exp(-(t - seconds) * 12.0f));
        const float ph = 2 * kPi * hz * t;
        float v;
        switch (voice) {
        case Voice::Bass:
            v = std::sin(ph) + 0.25f * std::sin(2 * ph) + 0.1f * std::sin(3 * ph);
            break;
        case Voice::Pad:
            // The second sine is 0.3% sharp, so the two drift in and out of phase: at 220 Hz they
            // beat about 0.66 times a second.
            v = std::sin(ph) * 0.5f + std::sin(ph * 1.003f) * 0.5f + 0.2f * std::sin(2 * ph * 0.998f) +
                0.1f * std::sin(3 * ph);
            break;
        case Voice::Pluck:
            v = std::sin(ph) + 0.3f * std::sin(2 * ph) * std::exp(-t * 10) + 0.15f * std::sin(3 * ph) * std::exp(-t * 16);
            break;
        default:
            // The lead, the one voice without its own case. A sine at twice the frequency
            // modulates the phase, and its depth fades, so the note starts bright and mellows.
            v = std::sin(ph + 0.8f * std::sin(ph * 2.0f) * std::exp(-t * 3.0f));
            break;
        }
        // A one-pole low-pass filter: lp moves half of the way to v per sample, which softens the
        // upper harmonics. Its state carries over between samples and starts at zero for a new
        // note.
        lp += (v - lp) * 0.5f;
        track.Add(start + i, lp * env * level, pan);
    }
}

void Kick(Track& track, size_t start, float level)
{
    float phase = 0;
    for (size_t i = 0; i < size_t(0.3f * kRate); ++i) {
        const float t = float(i) / kRate;
        // The pitch falls from 160 Hz towards 50 Hz. The phase is summed step by step because
        // multiplying a changing frequency by t would give the wrong pitch.
        phase += 2 * kPi * (50.0f + 110.0f * std::exp(-t * 30.0f)) / kRate;
        track.Add(start + i, std::sin(phase) * std::exp(-t * 9.0f) * std::fmin(1.0f, t * 2000.0f) * level, 0.0f);
    }
}

// A burst of filtered noise for the drums. The seed is advanced through the reference, so
// successive bursts differ; adding, removing or reordering calls changes the later bursts and with
// them the sample hash.
void Noise(Track& track, size_t start, float seconds, float decay, float bright, float level, float pan, uint32_t& seed)
{
    float lp = 0, prev = 0;
    for (size_t i = 0; i < size_t(seconds * kRate); ++i) {
        const float t = float(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and are mapped to the range from -1 to just below
        // 1.
        const float n = float(seed >> 8) / float(1 << 23) - 1.0f;
        lp += (n - lp) * bright;
        // Subtracting 70% of the previous value thins out the low frequencies; a higher bright
        // lets more of the high ones through.
        const float hp = lp - prev * 0.7f;
        prev = lp;
        track.Add(start + i, hp * std::exp(-t * decay) * std::fmin(1.0f, t * 3000.0f) * level, pan);
    }
}

// A stereo echo on the wrapped buffer: run twice round so the tail wraps too.
void Echo(Track& track, float seconds, float feedback, float mix)
{
    const size_t n = track.Size(), d = size_t(seconds * kRate);
    std::vector<float> wl(n, 0.0f), wr(n, 0.0f);
    // The first pass reads echo values near the end of the ring before they are computed; the
    // later passes find them there and carry the tail across the seam. Values are assigned, not
    // added, so repeating a pass does not make the echo louder.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < n; ++i) {
            // Looks d samples back around the ring. With n = 100, d = 30 and i = 10 this is index
            // 80. The remainder of d keeps the unsigned sum from going below zero.
            const size_t j = (i + n - d % n) % n;
            // The channels are crossed, so repeats alternate sides. With mix 0.3 and feedback
            // 0.35, a left sample of 1 returns as 0.3 on the right, then as 0.105 on the left.
            wl[i] = track.right[j] * mix + wr[j] * feedback;
            wr[i] = track.left[j] * mix + wl[j] * feedback;
        }
    for (size_t i = 0; i < n; ++i) {
        track.left[i] += wl[i];
        track.right[i] += wr[i];
    }
}

// A soft clip shaped like tanh, from additions, products and one division, so
// that it gives the same bits with every C library (tanhf's last bits differ
// between releases). Odd, monotonic, exactly +-1 from |x| = 3 on.
float SoftClip(float x)
{
    if (x >= 3.0f)
        return 1.0f;
    if (x <= -3.0f)
        return -1.0f;
    const float x2 = x * x;
    // At x = 3 the formula gives 3 * 36 / 108 = 1, so it meets the fixed limits without a step.
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// FNV-1a over the bits of every sample, left then right: what the synthesiser
// made before the encoder saw it.
uint64_t SampleHash(const Track& track)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::vector<float>* channel : {&track.left, &track.right})
        for (float sample : *channel) {
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof(bits));
            // Takes the bytes out by shifting, low byte first, so the result does not depend on
            // the machine's byte order.
            for (int b = 0; b < 4; ++b) {
                hash ^= (bits >> (8 * b)) & 0xFF;
                hash *= 0x100000001b3ull;
            }
        }
    return hash;
}

// Appends a complete Ogg stream to out. Returns false only when libvorbis refuses the settings.
// The setup calls build on one another, and the clear calls at the end undo them in reverse order.
bool EncodeVorbis(const Track& track, std::vector<uint8_t>& out, uint32_t serial)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kRate, 0.35f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", "Zenthar");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, int(serial));  // fixed serial: the same recipe gives the same bytes
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The page points into memory owned by the stream, so its bytes must be copied out before the
    // next call on that stream.
    auto emit = [&]() {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    // Flushing forces the three headers out now, so that the audio begins on a fresh page, as Ogg
    // Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        emit();
    // Every sample in chunks, then the end of the stream (a write of 0), so that
    // the last blocks are analysed and the final granule position marks the
    // track's exact length: the decoded loop is as long as the synthesised one.
    const size_t chunk = 4096;
    for (size_t at = 0;; at += chunk) {
        // A track of 10,000 samples is sent as 4096, 4096, 1808 and finally 0, the count that also
        // ends the loop.
        const size_t count = at < track.Size() ? std::min(chunk, track.Size() - at) : 0;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            std::memcpy(buffer[0], track.left.data() + at, count * sizeof(float));
            std::memcpy(buffer[1], track.right.data() + at, count * sizeof(float));
        }
        vorbis_analysis_wrote(&dsp, int(count));
        // A chunk may complete no block, one or several, so each stage is drained before more
        // samples go in. Pageout hands over only pages that are full enough; the flush after the
        // loop collects the remainder.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    emit();
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        emit();
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

}  // namespace

// Mixes the notes and drums into the ring, then applies echo, level and clipping before hashing
// and encoding. Returns false on an unknown chord, an empty progression, a tempo outside 40 to 200
// or a failed encode or write.
bool BuildMusic(const MusicRecipe& recipe, const std::string& outFolder, uint64_t& sampleHash)
{
    std::vector<Chord> chords;
    for (const std::string& text : recipe.chords) {
        Chord chord;
        if (!ParseChord(text, chord)) {
            std::fprintf(stderr, "contentgen: music %s: bad chord '%s'\n", recipe.name.c_str(), text.c_str());
            return false;
        }
        chords.push_back(chord);
    }
    if (chords.empty() || recipe.bpm < 40 || recipe.bpm > 200)
        return false;
    const float beat = 60.0f / float(recipe.bpm);
    const int beatsPerChord = 4 * recipe.barsPerChord;
    // Rounded down to whole samples once, and everything else is a multiple of it, so chords,
    // beats and the loop's end stay aligned. At 100 bpm a beat is 26,460 samples, and four chords
    // of one bar last 16 beats, or 9.6 seconds.
    const size_t beatSamples = size_t(beat * kRate);
    const size_t total = beatSamples * beatsPerChord * chords.size();
    Track track(total);
    uint32_t seed = recipe.seed;
    // A style other than these two, misspelt ones included, gets the "flow" arrangement.
    const bool calm = recipe.style == "calm", drive = recipe.style == "drive";

    for (size_t c = 0; c < chords.size(); ++c) {
        const Chord& chord = chords[c];
        const size_t chordStart = c * beatsPerChord * beatSamples;
        // Pad: the chord held, an octave above the bass.
        for (size_t k = 0; k < chord.intervals.size(); ++k)
            PlayNote(track, chordStart, beat * beatsPerChord * 0.95f, NoteHz(chord.root + chord.intervals[k] + 12),
                     calm ? 0.11f : 0.07f, Voice::Pad, k % 2 ? 0.4f : -0.4f);
        for (int b = 0; b < beatsPerChord; ++b) {
            const size_t at = chordStart + b * beatSamples;
            // Bass.
            if (calm) {
                if (b % 4 == 0)
                    PlayNote(track, at, beat * 3.5f, NoteHz(chord.root - 12), 0.32f, Voice::Bass, 0.0f);
            } else {
                const int steps = drive ? 2 : 1;
                for (int s = 0; s < steps; ++s) {
                    // Only "drive" has a second half beat, so only there does the bar's last bass
                    // note move to the chord's second tone, leading into the next bar.
                    const int interval = (b % 4 == 3 && s == 1) ? chord.intervals[1 % chord.intervals.size()] : 0;
                    PlayNote(track, at + s * beatSamples / steps, beat / float(steps) * 0.8f,
                             NoteHz(chord.root - 12 + interval), 0.3f, Voice::Bass, 0.0f);
                }
            }
            // Arpeggio: eighth notes up and down the chord over two octaves.
            const int perBeat = calm ? 1 : 2;
            for (int s = 0; s < perBeat; ++s) {
                const int step = b * perBeat + s;
                const int n = int(chord.intervals.size());
                const int pattern[8] = {0, 1, 2, 3, 2, 1, 3, 1};
                // Adding the chord's index starts the pattern one place further on for each chord.
                const int idx = pattern[(step + int(c)) % 8];
                // Index 3 in a triad wraps to the root and is raised an octave; in a four-note
                // chord it is the fourth note itself.
                const int note = chord.root + chord.intervals[idx % n] + 24 + (idx >= n ? 12 : 0);
                PlayNote(track, at + s * beatSamples / perBeat, beat / float(perBeat) * 0.9f, NoteHz(note),
                         calm ? 0.09f : 0.075f, drive ? Voice::Lead : Voice::Pluck, (step % 2) ? 0.5f : -0.5f);
            }
            // Drums.
            if (!calm) {
                if (drive || b % 2 == 0)
                    Kick(track, at, 0.5f);
                if (drive && b % 2 == 1)
                    Noise(track, at, 0.2f, 18.0f, 0.6f, 0.25f, 0.1f, seed);
                const int hats = drive ? 4 : 2;
                for (int h = 0; h < hats; ++h)
                    Noise(track, at + h * beatSamples / hats, 0.06f, 70.0f, 0.95f, h % 2 ? 0.05f : 0.08f, -0.3f, seed);
            } else if (b % 2 == 1) {
                Noise(track, at, 0.25f, 14.0f, 0.9f, 0.025f, 0.3f, seed);
            }
        }
    }
    // Comes after the last note, since it works on the finished mix, and before the peak is
    // measured, since it adds to the level.
    Echo(track, beat * 0.75f, 0.35f, 0.3f);
    // Gentle limiter to a fixed peak.
    float peak = 1e-6f;
    // The small starting value of peak keeps the division below valid even for a silent track.
    for (size_t i = 0; i < total; ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(track.left[i]), std::fabs(track.right[i])));
    const float gain = 0.7f / peak;
    for (size_t i = 0; i < total; ++i) {
        // The loudest sample enters SoftClip at 0.7 * 1.2 = 0.84, leaves it at about 0.70 and ends
        // near 0.59. Quieter samples are bent less, so the peaks are gently compressed.
        track.left[i] = SoftClip(track.left[i] * gain * 1.2f) * 0.85f;
        track.right[i] = SoftClip(track.right[i] * gain * 1.2f) * 0.85f;
    }
    // Set before encoding, so the caller has the hash even if the encoder or the write fails;
    // after the earlier failures it is left untouched.
    sampleHash = SampleHash(track);
    std::vector<uint8_t> ogg;
    if (!EncodeVorbis(track, ogg, recipe.seed))
        return false;
    return WriteFile(outFolder + "/Sound/Music/" + recipe.name + ".ogg", ogg);
}
