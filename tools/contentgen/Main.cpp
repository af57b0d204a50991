// contentgen: builds every picture, font, sound and music file of the game,
// the level tree and the shipped update list from the sources in data/.
//
//   contentgen <data folder> <font folder> <out folder>
//
// <out folder> receives the tree that becomes "Zenthar.dat" (pack/), the
// loose files beside the program (loose/) and "updates.dat". The same sources
// always give the same bytes.
#include "ContentGen.h"
#include "Canvas.h"
#include "Palette.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// The first entry wins when a key is repeated. The fallback serves only a missing key: a key
// written without a value returns the empty string.
std::string RecipeSection::Get(const std::string& key, const std::string& fallback) const
{
    for (const auto& kv : values)
        if (kv.first == key)
            return kv.second;
    return fallback;
}

// Appends to sections without clearing it. Returns false if the file cannot be opened or if a
// value line comes before the first section.
bool ReadRecipes(const std::string& path, std::vector<RecipeSection>& sections)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Stripping the carriage return lets files with CR LF line ends parse alike on every
        // platform; otherwise a section line would not end in ']'.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A '#' starts a comment only as the first visible character, so values such as the chord
        // "F#m" keep theirs.
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (sections.empty())
            return false;
        // Splits at the first blank and keeps later ones in the value: "chords Am F C" gives the
        // key "chords" and the value "Am F C". Without a blank the whole line is the key and the
        // value is empty.
        const size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", space));
        sections.back().values.push_back({key, value});
    }
    return true;
}

namespace {

bool ReadAll(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// Level files are shipped with CR LF line ends and a line end after the last line.
std::vector<uint8_t> NormaliseLevel(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dropping the carriage returns first means that CR LF and plain LF input both come out as
        // a single CR LF.
        if (text[i] == '\r')
            continue;
        if (text[i] == '\n') {
            out.push_back('\r');
            out.push_back('\n');
        } else {
            out.push_back(uint8_t(text[i]));
        }
    }
    // Catches a last line without a line end, and also empty input, which becomes a single CR LF.
    // Looking at the last byte is enough, because the loop writes '\n' only after '\r'.
    if (out.size() < 2 || out[out.size() - 1] != '\n') {
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// Collects the .lev files first and writes them afterwards, keeping their subfolders. Finding none
// counts as a failure, so a wrong data folder does not pass unnoticed.
bool CopyLevels(const std::string& dataFolder, const std::string& outFolder)
{
    const fs::path levels = fs::path(dataFolder) / "levels";
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(levels, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".lev")
            files.push_back(it->path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "contentgen: no levels under %s\n", levels.string().c_str());
        return false;
    }
    // Directory iteration has no specified order; sorting makes the order of writing repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string text;
        if (!ReadAll(file, text))
            return false;
        const fs::path relative = fs::relative(file, levels);
        // The editor's own level is a loose file beside the program, so that the
        // editor can save over it; everything else goes into the game's pack.
        const bool editor = relative.begin()->string() == "Edited Levels";
        const std::string target = outFolder + (editor ? "/loose/Levels/" : "/pack/Levels/") + relative.generic_string();
        if (!WriteFile(target, NormaliseLevel(text)))
            return false;
    }
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A 16-bit length, low byte first, then the bytes without a terminator: 300 characters start with
// 0x2C 0x01. The length field can describe at most 65535 bytes.
void PutString16(std::vector<uint8_t>& out, const std::string& s)
{
    out.push_back(uint8_t(s.size() & 0xFF));
    out.push_back(uint8_t(s.size() >> 8));
    out.insert(out.end(), s.begin(), s.end());
}

// A pack's icon for the level selection: a tile in the pack's colour with its
// label. Like the folder picture it is 128 x 64 (powers of two, so no device
// resamples it) with the art in the left 80 columns, clear of the row's text.
std::vector<uint8_t> PackIcon(uint32_t colour, const std::string& label, const CTypeface& face)
{
    CCanvas icon(128, 64);
    // The gradient divides by 90 rather than by the height of 64, so the mix reaches only about
    // 0.71 at the bottom and the pack's colour still shows there.
    icon.FillSdf(0, 0, 80, 64, [](float x, float y) { return SdRoundRect(x, y, 4, 4, 76, 60, 10); },
                 [&](float, float y) { return Mix(MakeRgb(colour), MakeRgb(kNight), y / 90.0f); });
    // Taking the absolute distance and subtracting 1.2 turns the filled shape into a band reaching
    // 1.2 pixels to either side of the edge: the tile's border.
    icon.FillSdf(0, 0, 80, 64, [](float x, float y) { return std::fabs(SdRoundRect(x, y, 4, 4, 76, 60, 10)) - 1.2f; },
                 MakeRgb(kCream));
    face.DrawTextCentred(icon, 40, 42, label, MakeRgb(kCream));
    return icon.EncodeTga();
}

// Builds the whole list in memory and writes it at the end. The fields carry no tags, only
// lengths, so a reader depends on their exact order.
bool BuildUpdates(const std::string& dataFolder, const std::string& fontFolder, const std::string& outFolder)
{
    std::vector<RecipeSection> packs;
    if (!ReadRecipes(dataFolder + "/content/packs.txt", packs) || packs.empty()) {
        std::fprintf(stderr, "contentgen: cannot read %s/content/packs.txt\n", dataFolder.c_str());
        return false;
    }
    CTypeface face;
    if (!face.Open(fontFolder + "/DejaVuSans-Bold.ttf", 30))
        return false;
    std::vector<uint8_t> out = {'Z', 'U', 'P', 'D'};
    PutU32(out, uint32_t(packs.size()));
    for (const RecipeSection& pack : packs) {
        // Base 0 lets the recipe give the number in decimal or, with 0x, in hexadecimal.
        PutU32(out, uint32_t(std::stoul(pack.Get("id", "0"), nullptr, 0)));
        PutU32(out, 3);  // listed as part of the installation
        PutString16(out, pack.name);
        PutString16(out, pack.Get("subtitle"));
        std::string description = pack.Get("description");
        // Recipe values are single lines, so a line break is spelled as a backslash and an n. The
        // search restarts at the front, and it ends because each replacement removes a backslash.
        for (size_t at = description.find("\\n"); at != std::string::npos; at = description.find("\\n"))
            description.replace(at, 2, "\n");
        PutString16(out, description);
        PutString16(out, pack.Get("author"));
        PutString16(out, pack.Get("version"));
        const std::vector<uint8_t> icon =
            PackIcon(uint32_t(std::stoul(pack.Get("colour", "0x1F6F8B"), nullptr, 0)), pack.Get("label", "?"), face);
        // Unlike the strings, the icon has a 32-bit length before its bytes.
        PutU32(out, uint32_t(icon.size()));
        out.insert(out.end(), icon.begin(), icon.end());
        PutU32(out, 0);
        PutString16(out, pack.name + ".dat");
        // The fallback is a constant rather than the current day, which keeps the output identical
        // from run to run.
        PutU32(out, uint32_t(std::stoul(pack.Get("date", "20260101"))));
    }
    return WriteFile(outFolder + "/loose/updates.dat", out);
}

// Turns each section into a FontRecipe and stops at the first font that fails. The fallbacks given
// here replace the defaults in FontRecipe, so changing only the struct has no effect on these
// fonts.
bool BuildFonts(const std::string& dataFolder, const std::string& fontFolder, const std::string& outFolder)
{
    std::vector<RecipeSection> sections;
    if (!ReadRecipes(dataFolder + "/content/fonts.txt", sections) || sections.empty()) {
        std::fprintf(stderr, "contentgen: cannot read %s/content/fonts.txt\n", dataFolder.c_str());
        return false;
    }
    for (const RecipeSection& s : sections) {
        FontRecipe r;
        r.name = s.name;
        r.ttf = s.Get("ttf", "DejaVuSans.ttf");
        r.pixelSize = std::stoi(s.Get("size", "14"));
        r.outline = std::stoi(s.Get("outline", "1"));
        r.extraSpacing = std::stoi(s.Get("spacing", "0"));
        r.textureWidth = std::stoi(s.Get("texture_width", "256"));
        if (!BuildFont(r, fontFolder, outFolder + "/pack"))
            return false;
    }
    return true;
}

bool BuildAllMusic(const std::string& dataFolder, const std::string& outFolder)
{
    std::vector<RecipeSection> sections;
    if (!ReadRecipes(dataFolder + "/content/music.txt", sections) || sections.empty()) {
        std::fprintf(stderr, "contentgen: cannot read %s/content/music.txt\n", dataFolder.c_str());
        return false;
    }
    std::string hashes;
    for (const RecipeSection& s : sections) {
        MusicRecipe r;
        r.name = s.name;
        r.bpm = std::stoi(s.Get("bpm", "100"));
        r.barsPerChord = std::stoi(s.Get("bars_per_chord", "1"));
        r.style = s.Get("style", "flow");
        r.seed = uint32_t(std::stoul(s.Get("seed", "1")));
        // Splits the value at blanks. A missing "chords" key leaves the list empty, which
        // BuildMusic rejects.
        std::istringstream chords(s.Get("chords"));
        for (std::string c; chords >> c;)
            r.chords.push_back(c);
        uint64_t hash = 0;
        if (!BuildMusic(r, outFolder + "/pack", hash)) {
            std::fprintf(stderr, "contentgen: music %s failed\n", r.name.c_str());
            return false;
        }
        char line[128];
        // The hash is padded to 16 digits so that lines compare as text. Besides the name a line
        // needs 18 characters, so names of up to 109 fit the buffer.
        std::snprintf(line, sizeof(line), "%s %016llx\n", r.name.c_str(), static_cast<unsigned long long>(hash));
        hashes += line;
    }
    // Beside the pack, not in it: the content tests compare it with the
    // committed list.
    std::ofstream list(outFolder + "/music-samples.txt", std::ios::binary);
    list << hashes;
    // Flushing before the test brings write errors to light while they can still be returned.
    return bool(list.flush());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: contentgen <data folder> <font folder> <out folder>\n", stderr);
        return 2;
    }
    const std::string data = argv[1], fonts = argv[2], out = argv[3];
    std::error_code ec;
    // Deletes everything in the output folder, so that files from earlier runs cannot linger in
    // the result. The argument must therefore name a folder that holds nothing else of value. A
    // folder that does not exist yet is no error.
    fs::remove_all(out, ec);
    // The first step that fails skips the rest and leaves a partial tree behind, reported by exit
    // code 1. Steps that write only to the pack receive its path; the others receive the root and
    // choose the subfolder themselves.
    const bool ok = BuildPictures(out + "/pack", fonts) && BuildSkins(out + "/pack", fonts) &&
                    BuildFonts(data, fonts, out) && BuildSounds(out + "/pack") && BuildAllMusic(data, out) &&
                    CopyLevels(data, out) && BuildUpdates(data, fonts, out);
    return ok ? 0 : 1;
}
