// icongen <pack> <work folder> <pack tree>: draws every level of the pack on
// an offscreen OpenGL device and writes each level's icon, a baseline JPEG
// named after the level file with "Icon.jpg" for its extension, into the pack
// tree beside the level. The thumbnails are drawn in the work folder first.
#include "tools/icongen/IconBuild.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kJpegQuality = 90;
constexpr int kMaxFrames = 10000;

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>* pBytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    pBytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icongen <pack> <work folder> <pack tree>\n");
        return 2;
    }
    // The icons are drawn without a display; a caller may choose another driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path pack = std::filesystem::absolute(argv[1]);
    const std::filesystem::path work = std::filesystem::absolute(argv[2]);
    const std::filesystem::path tree = std::filesystem::absolute(argv[3]);
    std::error_code error;
    std::filesystem::remove_all(work, error);
    std::filesystem::create_directories(work, error);
    if (error) {
        std::fprintf(stderr, "icongen: cannot make the work folder %s\n", work.c_str());
        return 1;
    }
    std::filesystem::current_path(work);
    // The data folders (records, replays) of the run stay inside the work folder.
    setenv("ZENTHAR_DATA_DIR", work.c_str(), 1);
    if (!g_FileSystem.Mount(pack.c_str(), nullptr, &g_PackScrambler)) {
        std::fprintf(stderr, "icongen: cannot mount %s\n", pack.c_str());
        return 1;
    }
    IconRunResult result;
    std::string message;
    if (!IconBuild_Run(kMaxFrames, &result, &message)) {
        std::fprintf(stderr, "icongen: %s\n", message.c_str());
        g_FileSystem.CloseAll();
        return 1;
    }
    g_FileSystem.CloseAll();
    if (!result.bEnded) {
        std::fprintf(stderr, "icongen: the icon run did not end\n");
        return 1;
    }
    int written = 0;
    for (const std::string& picture : result.pictures) {
        std::vector<uint8_t> tga, jpeg;
        if (!ReadFile(work / picture, &tga)) {
            std::fprintf(stderr, "icongen: no thumbnail was drawn for %s\n", picture.c_str());
            return 1;
        }
        if (!IconBuild_EncodeJpeg(tga, kJpegQuality, &jpeg, &message)) {
            std::fprintf(stderr, "icongen: %s: %s\n", picture.c_str(), message.c_str());
            return 1;
        }
        std::string name = picture.substr(0, picture.size() - 4) + ".jpg";  // "...Icon.tga" -> "...Icon.jpg"
        if (!WriteFile(tree / name, jpeg)) {
            std::fprintf(stderr, "icongen: cannot write %s\n", (tree / name).c_str());
            return 1;
        }
        ++written;
    }
    std::printf("icongen: %d level icons\n", written);
    std::filesystem::remove_all(work, error);
    return 0;
}
