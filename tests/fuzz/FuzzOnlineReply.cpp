// A server reply through both passes of the reply processing, on a small
// catalogue in a scratch folder. The first byte picks the exchange and task.
#include "tests/fuzz/FuzzTarget.h"

#include "tests/support/ScratchFolder.h"

#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/DownloadFile.h"
#include "online/NetProtocol.h"
#include "online/NetReply.h"
#include "online/NetTasks.h"
#include "foundation/Pack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path g_Root;

void RemoveScratch()
{
    Scratch_RemoveFolder(g_Root);
}

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    // Settings are saved by many chunks; a memory-backed folder keeps that quick.
    g_Root = Scratch_MakeFolder("zenthar_fuzz_online_", "/dev/shm");
    if (g_Root.empty()) {
        std::fprintf(stderr, "no scratch folder could be made\n");
        std::abort();
    }
    std::atexit(RemoveScratch);
    std::filesystem::create_directories(g_Root / "user");
    std::filesystem::create_directories(g_Root / "common" / "Levels");
    // The catalogue's two levels come in a level pack of the common folder, so
    // that nothing depends on the current folder (libFuzzer's corpus and
    // artifact paths may be relative to it).
    std::vector<PackSourceEntry> entries;
    for (uint32_t id : {0x101u, 0x102u}) {
        char szText[64];
        std::snprintf(szText, sizeof szText, "# level\nlevelID 0x%08x\nball 0 0 0.3\n", id);
        PackSourceEntry entry;
        entry.name = "L" + std::to_string(id) + ".lev";
        entry.data.assign(szText, szText + std::strlen(szText));
        entries.push_back(entry);
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!Pack_Build(entries, {}, image, error)) {
        std::fprintf(stderr, "the level pack was not built: %s\n", error.c_str());
        std::abort();
    }
    std::ofstream(g_Root / "common" / "Levels" / "Fuzz.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    const std::string user = (g_Root / "user").string() + "/";
    const std::string common = (g_Root / "common").string() + "/";
    Storage_SetFoldersForTests(user.c_str(), common.c_str());
    ResetOptions();
    RescanLevels();
    if (!FindLevelByID(0x101) || !FindLevelByID(0x102)) {
        std::fprintf(stderr, "the levels of the catalogue were not found\n");
        std::abort();
    }
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    if (size < 1)
        return 0;
    ResetPlayers();
    installUID = 1000;
    gameUID = 5000;
    AddPlayer("Alice", 70000);
    // Bit 0 the login, else bits 2-3 another exchange; bit 1 the download task.
    static const ENetExchange kOthers[4] = {ENetExchange::Other, ENetExchange::Register, ENetExchange::Hello,
                                            ENetExchange::Other};
    const ENetExchange exchange = (data[0] & 1) ? ENetExchange::Login : kOthers[(data[0] >> 2) & 3];
    static CNetSyncDialog s_Sync;
    static CNetDownloadDialog s_Download;
    CNetDialog& dialog = (data[0] & 2) ? static_cast<CNetDialog&>(s_Download) : s_Sync;
    dialog.ResetSyncLists();
    dialog.aRequestedReplays.push_back({0x101, 6000, 1, 10, 3000});
    // Pack 7 is being downloaded, so that its ranges reach the part file.
    auto* pPack = new UpdateRecord();
    pPack->dwID = 7;
    pPack->dwType = kUpdateOffered;
    pPack->dwSecondSize = 256;
    snprintf(pPack->szFolder, sizeof pPack->szFolder, "%s", "Seven.dat");
    AddUpdate(pPack);
    char szPath[260];
    if (BuildPackPath(pPack->szFolder, szPath, sizeof szPath))
        (void)OpenDownload(szPath, pPack->dwSecondSize);
    CNetReply reply;
    if (!reply.Load(data + 1, size - 1))
        return 0;
    (void)ProcessReplyChunks(dialog, reply, 0, exchange);
    reply.Rewind();
    (void)ProcessReplyChunks(dialog, reply, 1, exchange);
    ClearDownloads();
    FreeUpdates();  // the list owns its records; nothing else frees them before exit
    return 0;
}
