// Seeds of the file targets: packs from the pack builder, settings files and
// payloads from the settings writers, part files from the download's own
// trailer writer, and the HTTP reply headers a server sends.
#include "tests/fuzz/FuzzSeeds.h"

#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "online/DownloadFile.h"
#include "foundation/Buffer.h"
#include "foundation/FileFilter.h"
#include "foundation/Pack.h"

#include <cstring>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A target's control byte followed by the bytes.
std::vector<uint8_t> Prefixed(uint8_t control, const std::vector<uint8_t>& bytes)
{
    // Empty bytes still give a valid input of one byte, the control. The copy is skipped then, as
    // data() of an empty vector may be null.
    std::vector<uint8_t> input(bytes.size() + 1);
    input[0] = control;
    if (!bytes.empty())
        std::memcpy(input.data() + 1, bytes.data(), bytes.size());
    return input;
}

PackSourceEntry File(const std::string& name, const std::string& text)
{
    PackSourceEntry entry;
    entry.name = name;
    entry.data.assign(text.begin(), text.end());
    return entry;
}

// An entry without data; the flag is what tells it from an empty file.
PackSourceEntry Folder(const std::string& name)
{
    PackSourceEntry entry;
    entry.name = name;
    entry.bFolder = true;
    return entry;
}

// The pack target's input: a control byte, then the pack as it reads (unscrambled).
void WritePack(CSeedWriter& out, const std::string& name, const std::vector<PackSourceEntry>& entries,
               const std::vector<PackSourceProperty>& properties)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!Pack_Build(entries, properties, image, error)) {
        out.Fail("a pack was not built: " + error);
        return;
    }
    // Pack_Build returns the image scrambled, while the target takes it plain. One pass over the
    // whole image from offset 0 undoes that.
    PackScrambler_Apply(image.data(), 0, static_cast<uint32_t>(image.size()));
    // The same image goes out under three control bytes, so the pack "empty" becomes the seeds
    // empty_0, empty_1 and empty_3.
    for (uint8_t control : {0, 1, 3})
        out.Write("fuzz_pack", name + "_" + std::to_string(control), Prefixed(control, image));
}

void WritePackSeeds(CSeedWriter& out)
{
    WritePack(out, "empty", {}, {});
    WritePack(out, "one_file", {File("readme.txt", "A pack of one file.\r\nSecond line\n")}, {});
    // The files below Levels have entries for their folders, while the one in Textures has none,
    // so both forms reach the builder.
    std::vector<PackSourceEntry> levels = {
        Folder("Levels"),
        Folder("Levels\\Pack"),
        File("Levels\\Pack\\one.lev", "# level\r\nlevelID 0x00000101\r\nball 0 0 0.3\r\n"),
        File("Levels\\Pack\\two.lev", "levelID 0x00000102\nball 1 1 0.3\nline -3 3 3 3\n"),
        File("Levels\\Pack\\oneIcon.jpg", std::string(40, '\xFF')),
        File("Textures\\ground.tga", std::string(300, '\x11')),
    };
    WritePack(out, "levels", levels, {{"name", "Seven"}, {"author", "Zenthar"}, {"date", "20240102"}});
    // File i holds 3 * i bytes of one letter: f0 is empty, f1 is "bbb", and f39 has 117 bytes. The
    // letters start again at 'a' with f26.
    std::vector<PackSourceEntry> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(File("f" + std::to_string(i) + ".txt", std::string(size_t(i * 3), char('a' + i % 26))));
    WritePack(out, "many", many, {});
}

// The players, names, file indices and sync entries a settled install has.
void MakeSettledAccount()
{
    // Starting from a reset makes the result independent of what was set before. One player is
    // removed again after the adding, so that the saved list has been through a removal; the test
    // for an empty list keeps the index from going below zero.
    ResetConfig();
    gameUID = 5000;
    installUID = 1000;
    AddPlayer("Alice", 70000);
    AddPlayer("Bob", 0);
    AddPlayer("Carol", 70002);
    if (!g_LocalPlayers.IsEmpty())
        RemovePlayer(g_LocalPlayers[g_LocalPlayers.GetCount() - 1]);
    (void)SetPlayerName(5999, 70500, "Dave");
    (void)SetPlayerName(6000, 70600, std::string(70, 'L').c_str());
    (void)AssignGameFileIndex(5000);
    (void)AssignGameFileIndex(5999);
    // The sync stands 1000000 minutes before the test clock that WriteSettingsSeeds sets, and the
    // pairs lie 1000 and 500 below the sync, so all of them are in the past.
    g_dwLastSyncMinutes = 29000000;
    SetSyncPair(0x101, 28999000);
    SetSyncPair(0x102, 28999500);
    SetSyncTriple(0x101, 20240102, 20);
}

void WriteSettingsSeeds(CSeedWriter& out, const fs::path& scratch)
{
    const std::string user = (scratch / "settings").string() + "/";
    std::error_code error;
    fs::create_directories(user, error);
    Storage_SetFoldersForTests(user.c_str(), user.c_str());
    // With the clock fixed, the seeds do not depend on the day they are made. The folders are
    // redirected first, so that SaveConfig writes into the scratch folder and not over the user's
    // own settings.
    SyncState_SetMinutesForTests(30000000);
    for (int account = 0; account < 2; ++account) {
        if (account == 0)
            ResetConfig();
        else
            MakeSettledAccount();
        const std::string name = account == 0 ? "defaults" : "settled";
        DataBuffer options, players, sync;
        // A failure is noted and the loop goes on, so the other account still gets its seeds.
        if (!WriteOptions(options) || !SavePlayers(players) || !WriteSyncState(sync)) {
            out.Fail("the settings were not written");
            continue;
        }
        auto bytes = [](const DataBuffer& buffer) {
            return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength());
        };
        // The payload target: a byte for the part, then the part.
        std::vector<uint8_t> playersAndSync = bytes(players);
        const std::vector<uint8_t> syncPart = bytes(sync);
        playersAndSync.insert(playersAndSync.end(), syncPart.begin(), syncPart.end());
        std::vector<uint8_t> whole = bytes(options);
        whole.insert(whole.end(), playersAndSync.begin(), playersAndSync.end());
        // The parts are joined in the order options, players, sync with nothing between them, and
        // the control byte tells where the input starts. With parts of 100, 40 and 20 bytes, the
        // three seeds have 161, 61 and 21 bytes.
        out.Write("fuzz_settings_payload", name + "_payload", Prefixed(0, whole));
        out.Write("fuzz_settings_payload", name + "_players_sync", Prefixed(1, playersAndSync));
        out.Write("fuzz_settings_payload", name + "_sync", Prefixed(2, syncPart));

        // The whole file, as the settings writer saves it.
        if (!SaveConfig()) {
            out.Fail("the settings file was not saved");
            continue;
        }
        char szPath[1024];
        // Both accounts save into the same scratch folder, so the file is read back before the
        // next one is saved.
        GetConfigPath(szPath, sizeof szPath);
        out.Write("fuzz_settings", name + ".cfg", ReadSeedSource(szPath));
    }
    // The settings, clock and folders are global to the process, so they are put back before the
    // other seed writers run.
    ResetConfig();
    SyncState_SetMinutesForTests(0);
    Storage_SetFoldersForTests(nullptr, nullptr);
}

// Stands in as the download check while the part files are made, since their content is only
// filler; WriteDownloadSeeds takes it out again at its end.
bool AcceptAll(const char*)
{
    return true;
}

// The download target's input: a byte that places its write, then the part file.
void WriteDownloadSeeds(CSeedWriter& out, const fs::path& scratch)
{
    const fs::path folder = scratch / "download";
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path = (folder / "Seven.dat").string();
    SetDownloadVerifier(&AcceptAll);
    // No case covers its whole file, so each leaves a part file behind. "three_ranges" has 156 of
    // 4096 bytes, with the last range ending exactly at the end (4000 + 96); "touching" has two
    // ranges that meet at byte 20; "all_but_last" lacks only byte 299.
    const struct {
        const char* szName;
        uint32_t total;
        std::vector<DownloadRange> ranges;
    } cases[] = {
        {"fresh", 256, {}},
        {"one_range", 256, {{0, 100}}},
        {"three_ranges", 4096, {{0, 10}, {100, 50}, {4000, 96}}},
        {"touching", 1000, {{10, 10}, {20, 10}, {500, 1}}},
        {"all_but_last", 300, {{0, 299}}},
    };
    // Source for every range, so no range above may be longer than 4096 bytes.
    const std::vector<uint8_t> bytes(4096, 0x42);
    for (const auto& c : cases) {
        // All cases share one path. Without this, a case would find the part file of the one
        // before it.
        fs::remove(path + "~d", error);
        DownloadFile download;
        download.Open(path.c_str(), c.total);
        for (const DownloadRange& range : c.ranges)
            if (!download.WriteRange(range.dwOffset, range.dwLength, bytes.data()))
                out.Fail(std::string("a range of the part file was not written: ") + c.szName);
        download.Close();
        // The part file lies beside the target path with "~d" added, and is read only after Close,
        // when the download has let go of it.
        out.Write("fuzz_download_file", c.szName, Prefixed(0x80, ReadSeedSource(path + "~d")));
    }
    SetDownloadVerifier(nullptr);
}

void WriteHeaderSeeds(CSeedWriter& out)
{
    // Besides well-formed replies there are bare line feeds, a tab and a space around a length,
    // repeated lengths that agree or differ, a length beyond 32 bits (999999999999 against
    // 4294967295) and a header that stops inside a field name.
    const struct {
        const char* szName;
        const char* szHeader;
    } headers[] = {
        {"ok_length", "HTTP/1.1 200 OK\r\nServer: zenthar\r\nContent-type: application/octet-stream\r\n"
                      "Content-Length: 1234\r\nConnection: close\r\n\r\nbody"},
        {"ok_no_length", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\n"},
        {"bare_lf", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi"},
        {"lower_case", "HTTP/1.0 200 OK\r\ncontent-length:\t 17 \r\n\r\n"},
        {"two_same", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n"},
        {"two_differ", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"},
        {"not_found", "HTTP/1.0 404 Not Found\r\nContent-Length: 1\r\n\r\nx"},
        {"status_2000", "HTTP/1.0 2000 OK\r\n\r\n"},
        {"over_cap", "HTTP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\n"},
        {"cut", "HTTP/1.0 200 OK\r\nContent-Len"},
        {"status_only", "HTTP/1.1 200\r\n\r\n"},
    };
    for (const auto& header : headers)
        out.Write("fuzz_http_header", header.szName, std::string(header.szHeader));
}

}  // namespace

// The steps are independent: a failure in one is recorded in the writer, and the next still runs.
void WriteFileSeeds(CSeedWriter& out, const fs::path& scratch)
{
    WritePackSeeds(out);
    WriteSettingsSeeds(out, scratch);
    WriteDownloadSeeds(out, scratch);
    WriteHeaderSeeds(out);
}
