// Fuzzes the pack reader: mounting, opening, seeking, reading, line and string
// reads and the pack search over whatever directory the input describes.
// Input: one control byte (bit 0: repair the checksum so the directory parser
// is reached; bit 1: mount under a folder), then the decoded pack bytes, which
// the harness scrambles and writes to a scratch file.
#include "tests/fuzz/FuzzTarget.h"

#include "tests/support/ScratchFolder.h"

#include "foundation/FileFilter.h"
#include "foundation/FileFind.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_Folder;

void RemoveFolder()
{
    Scratch_RemoveFolder(g_Folder);
}

const std::string& ScratchPath()
{
    static const std::string path = [] {
        // The pack is written for every input: a memory-backed folder keeps that quick.
        g_Folder = Scratch_MakeFolder("zenthar_fuzz_pack_", "/dev/shm");
        if (g_Folder.empty()) {
            std::fprintf(stderr, "no scratch folder could be made\n");
            std::abort();
        }
        std::atexit(RemoveFolder);
        return (g_Folder / "fuzz.dat").string();
    }();
    return path;
}

void ExerciseEntry(const char* szName)
{
    CFilePtr file(g_FileSystem.Open(szName, "rb"));
    if (!file)
        return;
    char buffer[300];
    const uint32_t size = file->Size();
    (void)file->Read(buffer, sizeof(buffer));
    file->Seek(size / 2, 0);
    (void)file->Read(buffer, 17);
    file->Seek(-3, 2);
    (void)file->GetChar();
    file->Seek(0, 0);
    for (int i = 0; i < 8 && file->GetLine(buffer, 5); ++i) {
    }
    file->Seek(0, 0);
    (void)file->ReadString16(buffer, 8);
    file->m_pFilter = &g_RecordScrambler;
    (void)file->Read(buffer, sizeof(buffer));
    (void)file->Eof();
    (void)file->Error();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> pack(data + 1, data + size);
    if ((control & 1) && pack.size() >= kPackHeaderSize) {
        uint32_t total = pack[12] | (pack[13] << 8) | (pack[14] << 16) | (static_cast<uint32_t>(pack[15]) << 24);
        if (total >= kPackHeaderSize && total <= pack.size()) {
            const uint32_t crc = Pack_Crc32(0, pack.data() + kPackHeaderSize, total - kPackHeaderSize);
            for (int i = 0; i < 4; ++i)
                pack[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        }
    }
    PackScrambler_Apply(pack.data(), 0, static_cast<uint32_t>(pack.size()));
    const std::string& path = ScratchPath();
    if (FILE* pStream = std::fopen(path.c_str(), "wb")) {
        std::fwrite(pack.data(), 1, pack.size(), pStream);
        std::fclose(pStream);
    } else {
        return 0;
    }

    CFileSystem* pNode = g_FileSystem.Mount(path.c_str(), (control & 2) ? "Levels\\Fuzz" : nullptr, &g_PackScrambler);
    if (pNode) {
        const uint32_t count = pNode->GetEntryCount();
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            PackEntry entry{};
            if (pNode->GetEntry(i, entry))
                ExerciseEntry(entry.szName);
        }
        CFileFind find;
        find.Find((control & 2) ? "Levels\\Fuzz\\*.*" : "*.lev;*", kFindPacks);
        char szName[256];
        while (find.Next(szName)) {
        }
        PackProperty property{};
        (void)pNode->GetProperty(0, property);
    }
    g_FileSystem.CloseAll();
    std::filesystem::remove(path);
    return 0;
}
