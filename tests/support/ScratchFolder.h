// Scratch folders of the tests and fuzz targets. Each one is new: mkdtemp makes
// it under a name that no other run has and opens it to its owner only, so two
// runs side by side (or another user's files of the same name) never meet.
// They live in the temporary folder (TMPDIR when it names a folder, else /tmp)
// unless a caller asks for another base.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The temporary folder, or "/tmp" when TMPDIR is set to something that is no folder.
inline std::filesystem::path Scratch_TempFolder()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || !std::filesystem::is_directory(folder, error))
        folder = "/tmp";
    return folder;
}

// Makes a new folder named prefix and six random characters under base (empty:
// the temporary folder). A base in which none can be made falls back to the
// temporary folder. Empty when no folder could be made at all.
inline std::filesystem::path Scratch_MakeFolder(const std::string& prefix, const std::filesystem::path& base = {})
{
    std::vector<std::filesystem::path> bases;
    if (!base.empty())
        bases.push_back(base);
    bases.push_back(Scratch_TempFolder());
    for (const std::filesystem::path& where : bases) {
        std::string pattern = (where / (prefix + "XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            return std::filesystem::path(pattern);
    }
    return {};
}

// Removes a scratch folder and all it holds; failures are ignored (it is scratch).
inline void Scratch_RemoveFolder(const std::filesystem::path& folder)
{
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
