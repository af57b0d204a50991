// Writes the edited level as a level text file that the level loader reads:
// a banner, section comments and one line per object, grouped by kind, with
// CR LF line ends and numbers in the C locale's "%f" form (six decimals). The
// four table-border walls that every load adds are left out, whichever place
// they now have among the walls; the loader adds them again.
// Thread: main.
#pragma once

#include <string>

// The level's asset names as the writer saves them; an empty name, or one
// the loader would refuse (blanks, "..", a root), gives no line.
struct LevelAssetNames {
    std::string material;    // the ground texture's bare file name
    std::string ball;        // the ball texture's bare file name
    std::string background;  // as the background was named, folders included
};

// The names the loader kept from the level file: the two textures without
// their folders, the background as written.
void LevelWriter_NamesFromWorld(LevelAssetNames* pNames);

// The level file's text for the current world lists.
std::string FormatEditorLevel(const LevelAssetNames& names);

// Writes the file by atomic replace through the file system: 1 on success;
// 0 when it cannot be written (the old file, if any, stays as it was). The
// names come from the editor's host.
[[nodiscard]] int SaveEditorLevel(const char* szPath);
[[nodiscard]] int SaveEditorLevelWith(const char* szPath, const LevelAssetNames& names);
