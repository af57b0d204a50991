// The content generator's pieces: each writes its files below the output
// folder, in the folder and letter case under which the game loads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontRecipe {
    std::string name;      // file name without extension, e.g. "_fontBig"
    std::string ttf;       // TrueType file in the font folder
    int pixelSize = 14;
    int outline = 1;
    int extraSpacing = 0;  // pixels added to every character's advance
    int textureWidth = 256;
};

struct MusicRecipe {
    std::string name;                 // file name without extension
    int bpm = 100;
    int barsPerChord = 1;
    std::vector<std::string> chords;  // e.g. "Am", "F", "C", "G7"
    std::string style;                // "calm", "flow" or "drive"
    uint32_t seed = 1;
};

bool BuildFont(const FontRecipe& recipe, const std::string& fontFolder, const std::string& outFolder);
bool BuildSounds(const std::string& outFolder);
// sampleHash receives a hash of the synthesised samples before encoding: the
// samples are the same on every machine, the Ogg bytes follow libvorbis.
bool BuildMusic(const MusicRecipe& recipe, const std::string& outFolder, uint64_t& sampleHash);
bool BuildPictures(const std::string& outFolder, const std::string& fontFolder);
bool BuildSkins(const std::string& outFolder, const std::string& fontFolder);

// Reads "key value..." recipe lines (blank lines and '#' comments skipped),
// one record per "[name]" section.
struct RecipeSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
    std::string Get(const std::string& key, const std::string& fallback = "") const;
};
bool ReadRecipes(const std::string& path, std::vector<RecipeSection>& sections);
