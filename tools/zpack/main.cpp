// zpack: builds a pack file from a folder tree, with the game's own pack
// writer, so that the game mounts it as it is.
#include "foundation/Pack.h"
#include "platform/os/OsFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zpack <folder> <out.dat>\n"
    "\n"
    "Packs every file and folder below <folder> into the pack file <out.dat>.\n"
    "Entry names are the paths relative to <folder>, joined by '\\', in the\n"
    "exact letter case found; every folder gets a folder entry. Entries are\n"
    "sorted and no time stamps are stored, so the same tree always gives the\n"
    "same bytes. <out.dat> is replaced atomically and must not lie inside\n"
    "<folder>.\n"
    "\n"
    "Exit status: 0 success, 1 failure (reason on standard error), 2 bad arguments.\n";

bool IsHelp(const char* szArg)
{
    return std::strcmp(szArg, "--help") == 0 || std::strcmp(szArg, "-h") == 0;
}

// True when path lies inside folder (or is it): the pack would then take in
// its own earlier output, and two runs over one tree would differ.
bool LiesInside(const char* szPath, const char* szFolder)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(szFolder, error);
    if (error)
        return false;
    const std::filesystem::path path = std::filesystem::weakly_canonical(szPath, error);
    if (error)
        return false;
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart) {
        if (folderPart->empty())
            continue;  // the empty name after a trailing separator
        if (pathPart == path.end() || *pathPart != *folderPart)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && IsHelp(argv[1])) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* szFolder = argv[1];
    const char* szOutput = argv[2];

    if (LiesInside(szOutput, szFolder)) {
        std::fprintf(stderr, "zpack: %s lies inside %s\n", szOutput, szFolder);
        return 2;
    }

    std::vector<PackSourceEntry> entries;
    std::string error;
    if (!Pack_CollectFolder(szFolder, entries, error)) {
        std::fprintf(stderr, "zpack: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> image;
    if (!Pack_Build(std::move(entries), {}, image, error)) {
        std::fprintf(stderr, "zpack: %s\n", error.c_str());
        return 1;
    }
    if (!Os_WriteFileAtomic(szOutput, image.data(), image.size())) {
        std::fprintf(stderr, "zpack: cannot write %s\n", szOutput);
        return 1;
    }
    return 0;
}
