// A server reply through both passes of the reply processing, on a small
// catalogue in a scratch folder. The first byte picks the exchange and task.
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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

namespace {

std::filesystem::path g_Root;

void RemoveScratch()
{
    std::error_code error;
    std::filesystem::remove_all(g_Root, error);
}

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    // Settings are saved by many chunks; a memory-backed folder keeps that quick.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const std::filesystem::path root = base / ("zenthar_fuzz_online_" + std::to_string(getpid()));
    g_Root = root;
    std::atexit(RemoveScratch);
    // The catalogue reads "Levels\\" from the current folder (corpus paths are absolute).
    std::filesystem::create_directories(root / "user");
    std::filesystem::create_directories(root / "common" / "Levels");
    std::filesystem::create_directories(root / "Levels");
    std::filesystem::current_path(root);
    for (uint32_t id : {0x101u, 0x102u}) {
        std::ofstream level(root / "Levels" / ("L" + std::to_string(id) + ".lev"));
        level << "# level\nlevelID 0x" << std::hex << id << "\nball 0 0 0.3\n";
    }
    const std::string user = (root / "user").string() + "/";
    const std::string common = (root / "common").string() + "/";
    Storage_SetFoldersForTests(user.c_str(), common.c_str());
    ResetOptions();
    RescanLevels();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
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
