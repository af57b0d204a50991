// Seeds of the reply target: a whole synchronisation, a replay download and a
// pack download between the client's request builders and the test server's
// protocol code, each request answered plainly and with each of the server's
// scripted faults; every plain answer is then processed by the client, so
// that the next request is the one a real session would send. The chunk types
// the server never sends are written with the chunk writer. Each seed is the
// target's control byte (exchange and task) followed by the reply body.
#include "tests/fuzz/FuzzSeeds.h"

#include "tools/testserver/ServerState.h"

#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/SyncState.h"
#include "gamedata/Updates.h"
#include "online/ChunkTypes.h"
#include "online/DownloadFile.h"
#include "online/NetProtocol.h"
#include "online/NetReply.h"
#include "online/NetTasks.h"
#include "foundation/Chunk.h"
#include "foundation/Pack.h"
#include "foundation/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The reply target's control byte: bit 0 the login exchange, else bits 2-3 the
// exchange (0 other, 1 registration, 2 hello); bit 1 the download task.
constexpr uint8_t kLogin = 0x01;
constexpr uint8_t kDownloadTask = 0x02;
constexpr uint8_t kRegister = 0x04;
constexpr uint8_t kHello = 0x08;
// The download the target has open: pack 7, of this many bytes.
constexpr uint32_t kPackBytes = 256;

ENetExchange ExchangeOf(uint8_t control)
{
    if (control & kLogin)
        return ENetExchange::Login;
    static const ENetExchange kOthers[4] = {ENetExchange::Other, ENetExchange::Register, ENetExchange::Hello,
                                            ENetExchange::Other};
    return kOthers[(control >> 2) & 3];
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<uint8_t> BuildPack(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<PackSourceEntry> entries;
    for (const auto& [name, text] : files) {
        PackSourceEntry entry;
        entry.name = name;
        entry.data.assign(text.begin(), text.end());
        entries.push_back(entry);
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!Pack_Build(entries, {}, image, error))
        image.clear();
    return image;
}

// The client as the reply target sets it up: two levels in a pack of the
// common folder, one registered player, pack 7 on offer and being downloaded.
bool SetUpClient(const fs::path& root)
{
    std::error_code error;
    fs::create_directories(root / "user", error);
    fs::create_directories(root / "common" / "Levels", error);
    const std::vector<uint8_t> levels = BuildPack({{"L257.lev", "# level\nlevelID 0x00000101\nball 0 0 0.3\n"},
                                                   {"L258.lev", "# level\nlevelID 0x00000102\nball 0 0 0.3\n"}});
    if (levels.empty() || !WriteFile(root / "common" / "Levels" / "Fuzz.dat", levels))
        return false;
    const std::string user = (root / "user").string() + "/";
    const std::string common = (root / "common").string() + "/";
    Storage_SetFoldersForTests(user.c_str(), common.c_str());
    ResetOptions();
    RescanLevels();
    ResetPlayers();
    installUID = 1000;
    gameUID = 5000;
    AddPlayer("Alice", 70000);
    auto* pPack = new UpdateRecord();
    pPack->dwID = 7;
    pPack->dwType = kUpdateOffered;
    pPack->dwSecondSize = kPackBytes;
    std::snprintf(pPack->szFolder, sizeof pPack->szFolder, "%s", "Seven.dat");
    AddUpdate(pPack);
    char szPath[260];
    if (BuildPackPath(pPack->szFolder, szPath, sizeof szPath))
        (void)OpenDownload(szPath, pPack->dwSecondSize);
    return FindLevelByID(0x101) && FindLevelByID(0x102);
}

void SetUpServer(ServerState& state)
{
    const std::string error = Server_Seed(state, "account 5000 ZZ5000\n"
                                                 "player 70000 5000 Alice 1 2 3 4\n"
                                                 "player 70500 5999 Bob 5 6 7 8\n"
                                                 "player 70501 5999 Mallory 0 0 0 0\n"
                                                 "goodreplay 257 5999 70500 28000000 4000\n"
                                                 "record 257 5000 70000 28100000 5000\n"
                                                 "record 258 5999 70501 28100000 6000\n"
                                                 "delete 258 5999 70501 28100000 6000\n"
                                                 "ranges 3\n");
    if (!error.empty())
        std::fprintf(stderr, "fuzz_seeds: the server seed failed: %s\n", error.c_str());
    ServerPack pack;
    pack.dwDate = 20240102;
    pack.sName = "Seven";
    pack.sFolder = "Seven.dat";
    const std::vector<uint8_t> image = BuildPack({{"L1793.lev", "levelID 0x00000701\nball 0 0 0.3\n"}});
    pack.sData.assign(image.begin(), image.end());
    pack.sData.resize(kPackBytes, '\0');
    state.packs[7] = pack;
}

class CSession {
public:
    CSession(CSeedWriter& out, ServerState& state) : m_Out(out), m_State(state) {}

    // Answers the request plainly and with every fault, writes each distinct
    // answer as a seed, and lets the client process the plain one.
    void Step(const std::string& name, uint8_t control, CNetDialog& dialog,
              const std::function<void(ChunkWriter&, CNetDialog&)>& build)
    {
        ChunkWriter writer(kNetSyncWriterCapacity);
        build(writer, dialog);
        if (writer.GetLength() == 0)
            return;  // the client sends nothing in this state
        const std::string request(reinterpret_cast<const char*>(writer.GetData()), writer.GetLength());
        static const std::pair<const char*, EServerAction> kFaults[] = {
            {"hostile", EServerAction::Hostile},
            {"resend", EServerAction::Resend},
            {"crc", EServerAction::CrcMismatch},
            {"first_half", EServerAction::DownloadFirstHalf},
            {"second_half", EServerAction::DownloadSecondHalf},
            {"overclaim", EServerAction::ChunkOverclaim},
            {"huge_count", EServerAction::HugeCount},
            {"count_overflow", EServerAction::CountOverflow},
            {"negative_packs", EServerAction::NegativePackCount},
            {"no_hello_ack", EServerAction::NoHelloAck},
            {"leading_word", EServerAction::LeadingWordOnly},
        };
        // The faults answer on copies of the server, so that the plain answer
        // comes from the state a real session would have.
        std::vector<std::pair<std::string, std::string>> faulty;
        for (const auto& [szFault, action] : kFaults) {
            ServerState copy = m_State;
            faulty.emplace_back(name + "_" + szFault, Server_HandleProtocol(copy, request, {action}));
        }
        const std::string plain = Server_HandleProtocol(m_State, request, {});
        Add(name, control, plain);
        for (const auto& [faultName, body] : faulty)
            Add(faultName, control, body);
        CNetReply reply;
        if (!reply.Load(plain.data(), plain.size()))
            return;
        const ENetExchange exchange = ExchangeOf(control);
        (void)ProcessReplyChunks(dialog, reply, 0, exchange);
        reply.Rewind();
        (void)ProcessReplyChunks(dialog, reply, 1, exchange);
    }

    void Add(const std::string& name, uint8_t control, const std::string& body)
    {
        std::string seed(1, static_cast<char>(control));
        seed += body;
        if (body.empty() || !m_Seen.insert(seed).second)
            return;
        m_Out.Write("fuzz_online_reply", name, seed);
    }

private:
    CSeedWriter& m_Out;
    ServerState& m_State;
    std::set<std::string> m_Seen;
};

// Replies of the chunk types the test server never sends.
void WriteHandMadeReplies(CSession& session)
{
    const struct {
        const char* szName;
        uint8_t control;
        std::function<void(ChunkWriter&)> write;
    } replies[] = {
        {"reset_sync", kHello,
         [](ChunkWriter& writer) {
             writer.BeginChunk(CHUNK_HELLO_ACK);
             writer.WriteU32(5000);
             writer.BeginChunk(CHUNK_RESET_SYNC);
         }},
        {"duplicate_and_info", 0,
         [](ChunkWriter& writer) {
             writer.BeginChunk(CHUNK_REQUEST_DUPLICATE);
             writer.WriteU32(1);
             writer.BeginChunk(CHUNK_INFO);
             writer.WriteString("maintenance");
         }},
        {"delete_ack_and_unknown", 0,
         [](ChunkWriter& writer) {
             writer.BeginChunk(CHUNK_DELETE_RECORD_ACK);
             writer.WriteU32(1);
             writer.BeginChunk(CHUNK_WORK_REGISTER_LEVELS);
             writer.WriteU32(0);
             writer.BeginChunk(CHUNK_WORK_UPLOAD_UPDATES);
             writer.BeginChunk(200);
             writer.WriteBlob("x", 1);
         }},
        {"login_reject", kLogin,
         [](ChunkWriter& writer) { writer.BeginChunk(CHUNK_LOGIN_REJ); }},
        {"hello_reject", kHello | kDownloadTask,
         [](ChunkWriter& writer) { writer.BeginChunk(CHUNK_HELLO_REJ); }},
    };
    for (const auto& reply : replies) {
        ChunkWriter writer;
        writer.WriteU32(1);  // the leading word the client skips
        reply.write(writer);
        writer.BeginChunk(CHUNK_END);
        writer.EndChunk();
        session.Add(reply.szName, reply.control,
                    std::string(reinterpret_cast<const char*>(writer.GetData()), writer.GetLength()));
    }
}

}  // namespace

void WriteReplySeeds(CSeedWriter& out, const fs::path& scratch)
{
    const fs::path root = scratch / "online";
    if (!SetUpClient(root)) {
        out.Fail("the online client could not be set up");
        return;
    }
    ServerState state;
    SetUpServer(state);
    CSession session(out, state);
    static CNetSyncDialog s_Sync;
    static CNetDownloadDialog s_Download;

    // A whole synchronisation, as the sync task runs it.
    s_Sync.ResetSyncLists();
    std::snprintf(s_Sync.loginStr, sizeof s_Sync.loginStr, "%s", "ZZ5000");
    session.Step("login", kLogin, s_Sync, BuildLoginRequest);
    std::snprintf(s_Sync.loginStr, sizeof s_Sync.loginStr, "%s", "WRONG");
    session.Step("login_wrong", kLogin, s_Sync, BuildLoginRequest);
    std::snprintf(s_Sync.loginStr, sizeof s_Sync.loginStr, "%s", "new");
    session.Step("login_new", kLogin, s_Sync, BuildLoginRequest);
    s_Sync.loginStr[0] = 0;
    AddPlayer("Bob", 0);      // unregistered: a temporary id
    AddPlayer("Mallory", 0);  // a name the server has already
    session.Step("register", kRegister, s_Sync, BuildRegisterRequest);
    s_Sync.dwSyncLevUID = 0;
    s_Sync.bRequestStats = 1;
    session.Step("phase1", kHello, s_Sync, BuildPhase1Request);
    session.Step("phase1b", kHello, s_Sync, BuildPhase1BRequest);
    const int subphases = PlanPhase3(s_Sync);
    for (int i = 0; i < subphases; ++i)
        session.Step("phase3_" + std::to_string(i), 0, s_Sync,
                     [i, subphases](ChunkWriter& writer, CNetDialog& dialog) {
                         BuildSubphaseRequest(writer, dialog, i, subphases);
                     });
    s_Sync.dwSyncLevUID = 0x101;
    session.Step("phase1_one_level", kHello, s_Sync, BuildPhase1Request);

    // A replay download.
    s_Sync.ResetSyncLists();
    s_Sync.replayKey = {0x101, 5999, 70500, 28000000, 4000};
    session.Step("replay", kHello, s_Sync, BuildReplayRequest);

    // A pack download.
    s_Download.ResetSyncLists();
    s_Download.dwPackID = 7;
    session.Step("download", kHello | kDownloadTask, s_Download, BuildDownloadRequest);

    WriteHandMadeReplies(session);

    ClearDownloads();
    FreeUpdates();
    ResetPlayers();
    ClearLevels();
    g_FileSystem.CloseAll();
    Storage_SetFoldersForTests(nullptr, nullptr);
}
