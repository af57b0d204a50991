// The test server's memory: accounts, installs, players, global charts,
// replays and level packs, and the scripted misbehaviour of coming replies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct ServerKey {
    uint32_t dwLevel = 0, dwGame = 0, dwPlayer = 0, dwDate = 0, dwTime = 0;
    auto Tie() const { return std::tie(dwLevel, dwGame, dwPlayer, dwDate, dwTime); }
    bool operator<(const ServerKey& other) const { return Tie() < other.Tie(); }
    bool operator==(const ServerKey& other) const { return Tie() == other.Tie(); }
};

struct ServerPlayer {
    uint32_t dwGame = 0;
    std::string sName;
    std::array<uint32_t, 4> aStats{};
};

struct ServerPack {
    uint32_t dwType = 1;
    uint32_t dwDate = 0;
    std::string sName;
    std::string sFolder;
    std::string sData;
};

// What a coming protocol reply does instead of (or besides) answering.
enum class EServerAction {
    Normal,
    Stall,        // never answer; wait for the client to give up
    CloseEarly,   // announce the whole body, send half of it, close
    Garbage,      // status 200 with a body of noise
    Status500,    // an error status
    Resend,       // ask for a resend
    CrcMismatch,  // send a wrong checksum for the first level of a chart list
    Hostile,      // add hostile chunks to the reply
    DownloadFirstHalf,   // answer a pack download with its first half only
    DownloadSecondHalf,  // ... with its second half only
    // Broken replies, each of which the client must refuse as a whole:
    EmptyBody,           // status 200 and no body at all
    LeadingWordOnly,     // the leading word and nothing else
    CutNoLength,         // cut in the middle of a chunk, without Content-Length
    ChunkOverclaim,      // a last chunk (a chart list) claiming more bytes than follow
    HugeCount,           // a record list whose count is 2^31, holding one record
    CountOverflow,       // a chart list of two levels holding one
    NegativePackCount,   // the pack list's count -1
    NoHelloAck,          // the answer to HELLO left out
};

struct ServerState {
    uint32_t dwNextInstall = 1000;
    uint32_t dwNextGame = 5000;
    uint32_t dwNextPlayer = 70000;
    uint32_t dwServerDate = 100;
    std::map<uint32_t, uint32_t> installs;       // install id -> game id
    std::map<uint32_t, std::string> accounts;    // game id -> login code
    std::map<uint32_t, ServerPlayer> players;    // player id -> player
    std::map<uint32_t, std::vector<ServerKey>> charts;  // level -> records by time
    std::map<ServerKey, std::string> replays;
    std::map<uint32_t, ServerPack> packs;
    std::vector<ServerKey> pendingDeletes;
    uint32_t nDownloadRanges = 2;                // ranges a pack download is cut into
    std::map<uint32_t, std::vector<EServerAction>> script;  // protocol request number -> actions
    uint32_t nProtocolRequests = 0;
    uint32_t nInfoChunks = 0;
    uint32_t nDeleteAcks = 0;
    uint32_t nReplayUploads = 0;                 // replays received, counting repeats
    std::vector<std::string> bugReports;
    uint64_t qwBytesIn = 0, qwBytesOut = 0;
};

// Inserts a record into its level's chart (by time, then date); a player keeps
// one place, the best. True when added.
bool Server_InsertRecord(ServerState& state, const ServerKey& key);

// The chart checksum as the server computes it: XOR over the records of
// (game id - time + player id + date), wrapping; 0 for none.
uint32_t Server_ChartChecksum(const std::vector<ServerKey>& records, size_t count);

// Answers one protocol request body; bytes are the reply body. The actions are
// those scripted for this request.
std::string Server_HandleProtocol(ServerState& state, const std::string& request, const std::vector<EServerAction>& actions);

// Applies a seed text (one command a line) to the state; returns "" or an error line.
std::string Server_Seed(ServerState& state, const std::string& text);

// A text dump of the state for the tests to check.
std::string Server_Dump(const ServerState& state);
