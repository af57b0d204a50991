// The server's side of the chunk protocol: reads a request's chunks and builds
// the reply from (and into) the in-memory state.
#include "tools/testserver/ServerState.h"

#include "foundation/ByteOrder.h"
#include "foundation/Chunk.h"
#include "foundation/Lzhuf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Chunk numbers as the server speaks them.
enum : uint32_t {
    // These are the values on the wire, so they can't be renumbered. Each must fit in 8 bits, as
    // the type shares one header word with a 24-bit length. kEnd is what ends the reading loop in
    // Server_HandleProtocol.
    kHello = 0, kHelloAck = 1, kHelloRej = 2, kLogin = 3, kLoginAck = 4, kLoginRej = 5,
    kRegister = 6, kRegisterAck = 7, kRegisterRej = 8, kLocalList = 9, kLocalListAck = 10,
    kRequestWorld = 11, kWorldList = 12, kRequestReplays = 13, kReplay = 14,
    kRequestNames = 15, kNamesList = 16, kRequestStats = 17, kStats = 18, kResetSync = 19,
    kRequestUpdates = 20, kUpdatesList = 21, kRequestUpdate = 22, kUpdate = 23,
    kRequestDownload = 24, kDownload = 25, kRequestDuplicate = 29, kRequestResend = 30,
    kInfo = 31, kDeleteRecord = 33, kDeleteRecordAck = 34, kEnd = 255,
};

// Limits the places sent per level and the replays asked for. The stored charts themselves are not
// cut and may grow longer.
constexpr uint32_t kChartDepth = 20;
// Caps the data of one download chunk, so that it fits with its three leading words in the 24-bit
// length, which ends just under 16 MB.
constexpr uint32_t kMaxRangeBytes = 8u * 1024 * 1024;

bool Has(const std::vector<EServerAction>& actions, EServerAction action)
{
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// A key is five words, 20 bytes, which is where the 20 in the length checks of the key lists comes
// from. WriteKey must keep the same order.
ServerKey ReadKey(ChunkReader& reader)
{
    ServerKey key;
    key.dwLevel = reader.ReadU32();
    key.dwGame = reader.ReadU32();
    key.dwPlayer = reader.ReadU32();
    key.dwDate = reader.ReadU32();
    key.dwTime = reader.ReadU32();
    return key;
}

void WriteKey(ChunkWriter& writer, const ServerKey& key)
{
    writer.WriteU32(key.dwLevel);
    writer.WriteU32(key.dwGame);
    writer.WriteU32(key.dwPlayer);
    writer.WriteU32(key.dwDate);
    writer.WriteU32(key.dwTime);
}

// The code depends on the game number alone, so a seeded account gets the same code in each run.
// Game 1 starts with 2654435761, whose remainders 25, 33 and 35 give "GZ79" as the first four of
// its eight characters.
std::string MakeLoginCode(uint32_t game)
{
    // A short code from 'A'-'Z' and '0'-'9', as a player would type it.
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string code = "G";
    uint32_t value = game * 2654435761u;
    for (int i = 0; i < 7; ++i) {
        code += kAlphabet[value % 36];
        value /= 36;
        // The added term keeps the value from running out: six divisions by 36 bring any 32-bit
        // number down to 0 or 1, so the last character could otherwise be just A or B.
        value += game * 7 + static_cast<uint32_t>(i);
    }
    return code;
}

// Writes a pack description with a folder of the caller's choice and a fixed size. The
// kRequestUpdate case writes the same fields with the pack's real size, so a change of the field
// order must be made in both.
void WriteUpdateRecord(ChunkWriter& writer, uint32_t id, const ServerPack& pack, const std::string& folder)
{
    writer.WriteU32(id);
    writer.WriteU32(pack.dwType);
    writer.WriteString(pack.sName.c_str());
    writer.WriteString("second");
    writer.WriteString("A pack from the test server.");
    writer.WriteString("third");
    writer.WriteString("fourth");
    writer.WriteU32(0);    // no icon image
    writer.WriteU32(100);  // total size
    writer.WriteString(folder.c_str());
    writer.WriteU32(pack.dwDate);
}

// Writes one chart list: for each level its count, its places from the best down and a checksum.
// Levels must already have a chart, because the lookup would add an empty one for a new number.
void WriteChart(ServerState& state, ChunkWriter& writer, const std::vector<uint32_t>& levels, bool bWrongFirstCrc)
{
    writer.BeginChunk(kWorldList);
    writer.WriteU32(static_cast<uint32_t>(levels.size()));
    writer.WriteU32(state.dwServerDate);
    bool bFirst = true;
    for (uint32_t level : levels) {
        const std::vector<ServerKey>& chart = state.charts[level];
        const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(chart.size()), kChartDepth);
        writer.WriteU32(level);
        writer.WriteU32(count);
        writer.WriteU32(1);  // the client replaces its global chart
        for (uint32_t i = 0; i < count; ++i) {
            // The level is not repeated in each place, so this order differs from WriteKey's:
            // game, player, date, time, place.
            writer.WriteU32(chart[i].dwGame);
            writer.WriteU32(chart[i].dwPlayer);
            writer.WriteU32(chart[i].dwDate);
            writer.WriteU32(chart[i].dwTime);
            writer.WriteU32(i + 1);  // place, never 0
        }
        // Computed over the places sent and not the whole chart, so the client can check it
        // against what it received.
        uint32_t crc = Server_ChartChecksum(chart, count);
        // Flipping bits of a right checksum makes sure it is wrong. Just the first level is
        // changed, so the others in the same list still match.
        if (bFirst && bWrongFirstCrc)
            crc ^= 0x5A5A5A5Au;
        bFirst = false;
        writer.WriteU32(crc);
    }
}

// Writes chunks that are well formed but hold unexpected contents, to test how the client treats
// them. They are written before the request is read and so stand ahead of the regular answers. Ids
// are taken from the state where there are some, so that they can match things the client knows.
void WriteHostileChunks(ServerState& state, ChunkWriter& writer)
{
    // A login answer outside the login exchange, naming other ids.
    writer.BeginChunk(kLoginAck);
    writer.WriteU32(4242);
    writer.WriteU32(4343);
    // Registration answers outside the registration: a new profile, another
    // player's id for every known one, and a name said to be taken.
    writer.BeginChunk(kRegisterAck);
    writer.WriteU32(0);
    writer.WriteU32(71717);
    writer.WriteString("Mallory");
    for (const auto& [id, player] : state.players) {
        writer.BeginChunk(kRegisterAck);
        writer.WriteU32(id);
        writer.WriteU32(71718);
        writer.WriteString(player.sName.c_str());
    }
    writer.BeginChunk(kRegisterRej);
    // Names an existing player if there is one; 1 is the fallback for an empty state.
    writer.WriteU32(state.players.empty() ? 1 : state.players.begin()->first);
    writer.WriteString("Taken");
    // A pack record whose folder climbs out of the levels folder.
    ServerPack evil;
    evil.sName = "Evil";
    evil.dwDate = 20200101;
    writer.BeginChunk(kUpdate);
    WriteUpdateRecord(writer, 666, evil, "..\\..\\evil.dat");
    writer.BeginChunk(kUpdate);
    WriteUpdateRecord(writer, 667, evil, "/tmp/evil.dat");
    // A name far longer than its field.
    writer.BeginChunk(kNamesList);
    writer.WriteU32(1);
    writer.WriteU32(state.accounts.empty() ? 1 : state.accounts.begin()->first);
    writer.WriteU32(1);
    writer.WriteString(std::string(300, 'N').c_str());
    // One replay asked for a thousand times.
    for (const auto& [level, chart] : state.charts) {
        if (chart.empty())
            continue;
        // Uses the best record of the first level that has one, then leaves the loop. With no
        // records this chunk is left out.
        writer.BeginChunk(kRequestReplays);
        writer.WriteU32(1000);
        for (int i = 0; i < 1000; ++i)
            WriteKey(writer, chart.front());
        break;
    }
    // A replay nobody asked for.
    writer.BeginChunk(kReplay);
    WriteKey(writer, {1, 1, 1, 1, 1});
    writer.WriteBlob("unasked", 7);
    // A range outside every pack.
    for (const auto& [id, pack] : state.packs) {
        writer.BeginChunk(kDownload);
        writer.WriteU32(id);
        // The offset equals the pack's size, so the four bytes begin exactly where the pack ends.
        writer.WriteU32(static_cast<uint32_t>(pack.sData.size()));
        writer.WriteU32(4);
        writer.WriteBlob("evil", 4);
        writer.BeginChunk(kDownload);
        writer.WriteU32(id);
        // Offset plus length wraps in 32 bits: 0xFFFFFFF0 + 0x20 is 0x10. A check on the sum alone
        // would take this for a range near the pack's start.
        writer.WriteU32(0xFFFFFFF0u);
        writer.WriteU32(0x20);
        writer.WriteBlob(std::string(0x20, 'E').data(), 0x20);
    }
}

// A packed replay the game would have recorded for a run of timeMs with one
// ball lying still: header, then the LZHUF block of its stream (no checksum).
std::string MakePackedReplay(const ServerKey& key)
{
    const uint32_t frames = key.dwTime / 4;  // 250 steps a second
    // Both divisions round up: one sample per 5 frames and one key frame per 250. A time of 10000
    // ms gives 2500 frames, 500 samples and 10 key frames, so the stream has 2 * 500 + 10 * 36 =
    // 1360 bytes.
    const uint32_t samples = (frames + 4) / 5;
    const uint32_t keyFrames = (frames + 249) / 250;
    const std::vector<uint8_t> stream(2 * samples + keyFrames * (12 + 24), 0);
    // Packed data can come out larger than its input, above all for a short stream, so the buffer
    // has 1024 bytes to spare.
    std::vector<uint8_t> block(stream.size() + 1024);
    const size_t blockSize = LzhufEncode(stream.data(), stream.size(), block.data(), block.size());
    // Reads the four letters as a little-endian word, and PutU32LE writes it back the same way, so
    // the letters stand in the file in reading order on any machine.
    auto tag = [](const char* szTag) { return GetU32LE(reinterpret_cast<const uint8_t*>(szTag)); };
    const uint32_t words[11] = {tag("ZTRY"), key.dwLevel, key.dwGame, key.dwPlayer, key.dwDate, key.dwTime,
                                1,           frames,      tag("LZHH"), static_cast<uint32_t>(blockSize), 0};
    // 44 bytes are the 11 header words. The packed block follows directly, and its size is the
    // tenth word.
    std::string blob(44, '\0');
    for (int i = 0; i < 11; ++i)
        PutU32LE(reinterpret_cast<uint8_t*>(&blob[4 * i]), words[i]);
    blob.append(reinterpret_cast<const char*>(block.data()), blockSize);
    return blob;
}

}  // namespace

// Returns true when the chart changed. An exact repeat is refused, and so is a time that doesn't
// beat the player's own, so sending the same list twice changes nothing the second time.
bool Server_InsertRecord(ServerState& state, const ServerKey& key)
{
    std::vector<ServerKey>& chart = state.charts[key.dwLevel];
    if (std::find(chart.begin(), chart.end(), key) != chart.end())
        return false;
    // A player holds one place, with the best time.
    auto same = std::find_if(chart.begin(), chart.end(), [&](const ServerKey& other) {
        return other.dwGame == key.dwGame && other.dwPlayer == key.dwPlayer;
    });
    if (same != chart.end()) {
        // An equal time keeps the older record. A better one replaces it, and the erase comes
        // before the search for the new place because it invalidates iterators.
        if (same->dwTime <= key.dwTime)
            return false;
        chart.erase(same);
    }
    // Sorted by time, then by date, so of two equal times the earlier date stands higher. With
    // times 1000 and 2000 in the chart, 1500 goes between them. A full tie goes behind the record
    // already there.
    auto at = std::upper_bound(chart.begin(), chart.end(), key, [](const ServerKey& a, const ServerKey& b) {
        return a.dwTime != b.dwTime ? a.dwTime < b.dwTime : a.dwDate < b.dwDate;
    });
    chart.insert(at, key);
    // Counts up with each accepted record, so it works as a version number of the charts; refused
    // records leave it alone.
    ++state.dwServerDate;
    return true;
}

// Joins one sum per record with XOR, so the order doesn't matter and an empty chart gives 0. Sums
// of 18 and 22 give 4. Unsigned arithmetic wraps, so a time larger than the other parts is fine.
// The level and the place don't take part.
uint32_t Server_ChartChecksum(const std::vector<ServerKey>& records, size_t count)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < count && i < records.size(); ++i)
        crc ^= records[i].dwGame - records[i].dwTime + records[i].dwPlayer + records[i].dwDate;
    return crc;
}

// Answers one request in a single pass over its chunks. Most answers are written at once, while
// names and replays are collected and written after the loop. Chunks share local state: game is
// set by the hello or login and used by the registration, and a local list changes how a later
// chart request is read, so their order in the request matters. A request that can't be loaded
// gives an empty reply.
std::string Server_HandleProtocol(ServerState& state, const std::string& request, const std::vector<EServerAction>& actions)
{
    ChunkReader reader;
    if (!reader.Load(request.data(), request.size()))
        return std::string();
    ChunkWriter writer(4096);
    writer.WriteU32(1);  // the leading word the client skips

    if (Has(actions, EServerAction::Hostile))
        WriteHostileChunks(state, writer);

    uint32_t game = 0;
    bool bSawLocalList = false;
    bool bResend = Has(actions, EServerAction::Resend);
    bool bWrongCrc = Has(actions, EServerAction::CrcMismatch);
    std::vector<ServerKey> wantReplays;
    std::vector<ServerKey> sendReplays;
    std::vector<std::pair<uint32_t, uint32_t>> wantNames;
    // Ends the loop after the current chunk and also holds back the collected names and replays.
    bool bRejected = false;
    uint32_t firstLevel = 0;  // the first level the request asks the chart of

    for (uint32_t type = reader.NextChunk(); type != kEnd && !bRejected; type = reader.NextChunk()) {
        switch (type) {
        case kHello: {
            reader.ReadU32();  // 257
            const uint32_t install = reader.ReadU32();
            game = reader.ReadU32();
            reader.ReadU32();  // sync count
            (void)install;
            // 0 is a client without an account yet, which is let through to log in. Any other
            // number must belong to a known account.
            if (game != 0 && !state.accounts.count(game)) {
                writer.BeginChunk(kHelloRej);
                bRejected = true;
                break;
            }
            if (!Has(actions, EServerAction::NoHelloAck)) {
                writer.BeginChunk(kHelloAck);
                writer.WriteU32(game);
            }
            if (bResend) {
                writer.BeginChunk(kRequestResend);
                bRejected = true;  // nothing else is answered
            }
            break;
        }
        case kLogin: {
            uint32_t install = reader.ReadU32();
            char szCode[256];
            reader.ReadString(szCode, sizeof szCode);
            uint32_t account = 0;
            // A typed code decides the account, whatever the installation was tied to before.
            // Without a code the installation's own account is used, if it has one; 0 means none
            // was found.
            if (szCode[0]) {
                for (const auto& [id, code] : state.accounts)
                    if (code == szCode)
                        account = id;
                if (!account) {
                    writer.BeginChunk(kLoginRej);
                    bRejected = true;
                    break;
                }
            } else if (state.installs.count(install)) {
                account = state.installs[install];
            }
            // New numbers are given out after the code check, so a refused login uses up none. An
            // unknown installation gets a number of the server's own and not the one it sent.
            if (!state.installs.count(install))
                install = state.dwNextInstall++;
            if (!account) {
                account = state.dwNextGame++;
                state.accounts[account] = MakeLoginCode(account);
            }
            // Ties the installation to the account, also when a code moved it to another one, so
            // its next login works without a code.
            state.installs[install] = account;
            game = account;
            writer.BeginChunk(kLoginAck);
            writer.WriteU32(install);
            writer.WriteU32(account);
            break;
        }
        case kRegister: {
            const uint32_t player = reader.ReadU32();
            reader.ReadU32();  // flags
            char szName[256];
            reader.ReadString(szName, sizeof szName);
            bool bTaken = false;
            // Names are compared without regard to case, and the player's own id is left out, so a
            // profile can register again under its name or change its capitals.
            for (const auto& [id, known] : state.players)
                if (id != player && Lower(known.sName) == Lower(szName))
                    bTaken = true;
            if (bTaken) {
                writer.BeginChunk(kRegisterRej);
                writer.WriteU32(player);
                writer.WriteString(szName);
                break;
            }
            uint32_t id = player;
            auto known = state.players.find(player);
            // The id is kept when it already belongs to this game. An unknown id, or one held by
            // another game, gets a fresh number, so a game can't overwrite another's player.
            if (known == state.players.end() || known->second.dwGame != game)
                id = state.dwNextPlayer++;
            ServerPlayer& entry = state.players[id];
            entry.dwGame = game;
            entry.sName = szName;
            writer.BeginChunk(kRegisterAck);
            // The answer carries the id as sent and the id assigned, so the client can find the
            // profile and renumber it.
            writer.WriteU32(player);
            writer.WriteU32(id);
            writer.WriteString(szName);
            break;
        }
        case kLocalList: {
            bSawLocalList = true;
            const uint32_t count = reader.ReadU32();
            // The count comes from the request, so the loop also stops when fewer than 20 bytes
            // are left. The other lists use the same guard with their own entry size.
            for (uint32_t i = 0; i < count && reader.GetPos() + 20 <= reader.GetSize(); ++i) {
                const ServerKey key = ReadKey(reader);
                Server_InsertRecord(state, key);
                const std::vector<ServerKey>& chart = state.charts[key.dwLevel];
                const auto at = std::find(chart.begin(), chart.end(), key);
                // Asks for a replay when the record made the first 20 places and none is stored.
                // The chart is searched after the insertion, so a record that lost to the player's
                // better time isn't found and nothing is asked for.
                if (at != chart.end() && at - chart.begin() < kChartDepth && !state.replays.count(key))
                    wantReplays.push_back(key);
            }
            writer.BeginChunk(kLocalListAck);
            if (!wantReplays.empty()) {
                writer.BeginChunk(kRequestReplays);
                writer.WriteU32(static_cast<uint32_t>(wantReplays.size()));
                for (const ServerKey& key : wantReplays)
                    WriteKey(writer, key);
            }
            break;
        }
        case kRequestWorld: {
            const uint32_t count = reader.ReadU32();
            reader.ReadU32();  // depth
            std::vector<uint32_t> levels;
            // The request has two layouts. After a local list come two more words and then bare
            // level numbers of 4 bytes; otherwise each level takes 12 bytes with two words the
            // server ignores.
            if (bSawLocalList) {
                reader.ReadU32();  // date
                reader.ReadU32();  // top count
                for (uint32_t i = 0; i < count && reader.GetPos() + 4 <= reader.GetSize(); ++i)
                    levels.push_back(reader.ReadU32());
            } else {
                for (uint32_t i = 0; i < count && reader.GetPos() + 12 <= reader.GetSize(); ++i) {
                    levels.push_back(reader.ReadU32());
                    reader.ReadU32();
                    reader.ReadU32();
                }
            }
            if (!levels.empty() && firstLevel == 0)
                firstLevel = levels.front();
            std::vector<uint32_t> known;
            // Levels without a chart are dropped here, so WriteChart's lookup doesn't create them
            // and the level count matches what is written.
            for (uint32_t level : levels)
                if (state.charts.count(level))
                    known.push_back(level);
            WriteChart(state, writer, known, bWrongCrc);
            // One chart list per request is spoiled; a further one gets right checksums.
            bWrongCrc = false;
            if (!state.pendingDeletes.empty()) {
                // Sent with each chart request until the client confirms, since an entry leaves
                // the list in the kDeleteRecordAck case and not here.
                for (const ServerKey& key : state.pendingDeletes) {
                    writer.BeginChunk(kDeleteRecord);
                    WriteKey(writer, key);
                }
            }
            break;
        }
        case kRequestStats: {
            const uint32_t count = reader.ReadU32();
            std::vector<uint32_t> ids;
            for (uint32_t i = 0; i < count && reader.GetPos() + 4 <= reader.GetSize(); ++i)
                ids.push_back(reader.ReadU32());
            writer.BeginChunk(kStats);
            // The count stands before the entries, so the known players are counted first. Both
            // passes must skip the same ids, or the count would be wrong.
            uint32_t known = 0;
            for (uint32_t id : ids)
                known += state.players.count(id) ? 1 : 0;
            writer.WriteU32(known);
            for (uint32_t id : ids) {
                auto player = state.players.find(id);
                if (player == state.players.end())
                    continue;
                writer.WriteU32(id);
                for (uint32_t value : player->second.aStats)
                    writer.WriteU32(value);
            }
            break;
        }
        case kRequestUpdates: {
            writer.BeginChunk(kUpdatesList);
            // The count reads as -1 when taken as signed, while the true number of entries still
            // follows.
            writer.WriteU32(Has(actions, EServerAction::NegativePackCount) ? 0xFFFFFFFFu
                                                                           : static_cast<uint32_t>(state.packs.size()));
            for (const auto& [id, pack] : state.packs) {
                writer.WriteU32(id);
                writer.WriteU32(pack.dwDate);
            }
            break;
        }
        case kRequestUpdate: {
            const uint32_t id = reader.ReadU32();
            auto pack = state.packs.find(id);
            if (pack == state.packs.end())
                break;
            ServerPack described = pack->second;
            writer.BeginChunk(kUpdate);
            // The pack's total size travels in the second buffer's size word.
            writer.WriteU32(id);
            writer.WriteU32(described.dwType);
            writer.WriteString(described.sName.c_str());
            writer.WriteString("second");
            writer.WriteString("A pack from the test server.");
            writer.WriteString("third");
            writer.WriteString("fourth");
            writer.WriteU32(0);
            writer.WriteU32(static_cast<uint32_t>(described.sData.size()));
            writer.WriteString(described.sFolder.c_str());
            writer.WriteU32(described.dwDate);
            break;
        }
        case kRequestDownload: {
            const uint32_t id = reader.ReadU32();
            reader.ReadU32();  // offset
            reader.ReadU32();  // length
            auto pack = state.packs.find(id);
            if (pack == state.packs.end())
                break;
            const std::string& data = pack->second.sData;
            const uint32_t total = static_cast<uint32_t>(data.size());
            // The requested offset and length are not used: the reply covers the whole pack, or
            // half of it when an action says so. An odd byte goes to the second half.
            uint32_t from = 0;
            uint32_t to = total;
            if (Has(actions, EServerAction::DownloadFirstHalf))
                to = total / 2;
            if (Has(actions, EServerAction::DownloadSecondHalf))
                from = total / 2;
            const uint32_t parts = std::max<uint32_t>(1, state.nDownloadRanges);
            // Rounds up, so the ranges are no more than asked for: 10 bytes in 3 parts give steps
            // of 4, at 0, 4 and 8, the last with 2 bytes. The minimum of 1 keeps the loop below
            // moving, and the cap can raise the number of ranges for a large pack.
            uint32_t step = std::max<uint32_t>(1, (to - from + parts - 1) / parts);
            step = std::min(step, kMaxRangeBytes);
            // Ranges go out last first, so that the client must join them out of order.
            std::vector<std::pair<uint32_t, uint32_t>> ranges;
            for (uint32_t at = from; at < to; at += step)
                ranges.push_back({at, std::min(step, to - at)});
            std::reverse(ranges.begin(), ranges.end());
            for (const auto& [offset, length] : ranges) {
                writer.BeginChunk(kDownload);
                writer.WriteU32(id);
                writer.WriteU32(offset);
                writer.WriteU32(length);
                writer.WriteBlob(data.data() + offset, length);
            }
            break;
        }
        case kReplay: {
            const ServerKey key = ReadKey(reader);
            const uint8_t* pBytes = nullptr;
            uint32_t length = 0;
            reader.ReadBlob(&pBytes, &length, nullptr);
            // Counts each upload, also an empty one, which stores nothing and so leaves an earlier
            // replay in place.
            ++state.nReplayUploads;
            if (length)
                state.replays[key] = std::string(reinterpret_cast<const char*>(pBytes), length);
            break;
        }
        case kRequestReplays: {
            const uint32_t count = reader.ReadU32();
            for (uint32_t i = 0; i < count && reader.GetPos() + 20 <= reader.GetSize(); ++i) {
                const ServerKey key = ReadKey(reader);
                // Keys without a stored replay are passed over without an answer. The rest are
                // sent after the loop, behind the names.
                if (state.replays.count(key))
                    sendReplays.push_back(key);
            }
            break;
        }
        case kRequestNames: {
            const uint32_t count = reader.ReadU32();
            for (uint32_t i = 0; i < count && reader.GetPos() + 8 <= reader.GetSize(); ++i) {
                const uint32_t gameId = reader.ReadU32();
                const uint32_t playerId = reader.ReadU32();
                wantNames.push_back({gameId, playerId});
            }
            break;
        }
        case kDeleteRecordAck: {
            const ServerKey key = ReadKey(reader);
            ++state.nDeleteAcks;
            state.pendingDeletes.erase(std::remove(state.pendingDeletes.begin(), state.pendingDeletes.end(), key),
                                       state.pendingDeletes.end());
            // The record leaves the chart once the client has confirmed the deletion. The server
            // date isn't raised and a stored replay stays.
            std::vector<ServerKey>& chart = state.charts[key.dwLevel];
            chart.erase(std::remove(chart.begin(), chart.end(), key), chart.end());
            break;
        }
        case kInfo:
            ++state.nInfoChunks;
            break;
        default:
            break;
        }
    }
    if (!bRejected) {
        if (!wantNames.empty()) {
            writer.BeginChunk(kNamesList);
            uint32_t known = 0;
            // Counted first, as with the statistics, because unknown players are skipped in the
            // list.
            for (const auto& [gameId, playerId] : wantNames)
                known += state.players.count(playerId) ? 1 : 0;
            writer.WriteU32(known);
            for (const auto& [gameId, playerId] : wantNames) {
                auto player = state.players.find(playerId);
                if (player == state.players.end())
                    continue;
                writer.WriteU32(gameId);
                writer.WriteU32(playerId);
                writer.WriteString(player->second.sName.c_str());
            }
        }
        for (const ServerKey& key : sendReplays) {
            writer.BeginChunk(kReplay);
            WriteKey(writer, key);
            const std::string& blob = state.replays[key];
            writer.WriteBlob(blob.data(), blob.size());
        }
    }
    // Lists that hold less than they claim, after everything else.
    if (Has(actions, EServerAction::HugeCount)) {
        writer.BeginChunk(kLocalList);
        // Claims 0x80000000 records while one follows. This and the next two answers are added
        // even after a rejected request.
        writer.WriteU32(0x80000000u);
        WriteKey(writer, {firstLevel, game, 70999, 1, 1});
    }
    if (Has(actions, EServerAction::CountOverflow)) {
        writer.BeginChunk(kWorldList);
        // Claims two levels and holds one, so a reader that trusts the count runs past the end of
        // the chunk.
        writer.WriteU32(2);
        writer.WriteU32(state.dwServerDate);
        writer.WriteU32(firstLevel);
        writer.WriteU32(1);
        writer.WriteU32(1);  // the client replaces its global chart
        WriteKey(writer, {game, 70999, 1, 1, 1});  // game, player, date, time, place
        writer.WriteU32(0);
    }
    writer.EndChunk();
    std::string reply(reinterpret_cast<const char*>(writer.GetData()), writer.GetLength());
    if (Has(actions, EServerAction::ChunkOverclaim)) {
        // A chart list that empties the level's chart, claiming 64 bytes more than follow.
        ChunkWriter list(64);
        // The words are one level, the server date, the level, no places, the replace flag and a
        // checksum of 0, which is right for an empty chart. The contents are thus consistent and
        // just the length is false.
        for (uint32_t word : {1u, state.dwServerDate, firstLevel, 0u, 1u, 0u})
            list.WriteU32(word);
        uint8_t header[4];
        // Built by hand, because the length must differ from the data. The type takes the top 8
        // bits and the length the lower 24: six words are 24 bytes, plus 64 gives 88, so the
        // header is 0x0C000058.
        PutU32LE(header, (kWorldList << 24) | static_cast<uint32_t>(list.GetLength() + 64));
        reply.append(reinterpret_cast<const char*>(header), sizeof header);
        reply.append(reinterpret_cast<const char*>(list.GetData()), list.GetLength());
    }
    return reply;
}

// Fills the state from text with one command per line; blank lines and lines starting with # are
// skipped. Returns an empty string on success. It stops at the first bad line, and what the lines
// before it did stays in place.
std::string Server_Seed(ServerState& state, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#')
            continue;
        if (command == "goodreplay") {
            ServerKey key;
            words >> key.dwLevel >> key.dwGame >> key.dwPlayer >> key.dwDate >> key.dwTime;
            if (!words)
                return "bad line: " + line;
            // Goes through the same insertion as a client's record, so the seeded charts are
            // sorted, hold one place per player and raise the server date. The replay is stored
            // even if the record is refused.
            Server_InsertRecord(state, key);
            state.replays[key] = MakePackedReplay(key);
        } else if (command == "record" || command == "replay") {
            ServerKey key;
            words >> key.dwLevel >> key.dwGame >> key.dwPlayer >> key.dwDate >> key.dwTime;
            if (!words)
                return "bad line: " + line;
            Server_InsertRecord(state, key);
            // Unlike goodreplay, this stores a plain byte pattern without a replay header. The
            // size is optional, and without it the replay is empty.
            if (command == "replay") {
                size_t size = 0;
                words >> size;
                std::string blob(size, '\0');
                // The bytes follow from the position and the time, so a test can compute them
                // again: a time of 1000 starts with 232, then 7.
                for (size_t i = 0; i < size; ++i)
                    blob[i] = static_cast<char>((i * 31 + key.dwTime) & 0xFF);
                state.replays[key] = blob;
            }
        } else if (command == "player") {
            uint32_t id = 0;
            ServerPlayer player;
            words >> id >> player.dwGame >> player.sName;
            // The line must hold a value for each statistic, or it is refused. The name is a
            // single word, as it is read up to the next space.
            for (uint32_t& value : player.aStats)
                words >> value;
            if (!words)
                return "bad line: " + line;
            state.players[id] = player;
            // A player's game needs an account, or a hello with that number would be rejected. An
            // account that exists keeps its code.
            if (player.dwGame && !state.accounts.count(player.dwGame))
                state.accounts[player.dwGame] = MakeLoginCode(player.dwGame);
        } else if (command == "account") {
            uint32_t id = 0;
            std::string code;
            words >> id >> code;
            if (!words)
                return "bad line: " + line;
            state.accounts[id] = code;
        } else if (command == "delete") {
            ServerKey key;
            words >> key.dwLevel >> key.dwGame >> key.dwPlayer >> key.dwDate >> key.dwTime;
            if (!words)
                return "bad line: " + line;
            state.pendingDeletes.push_back(key);
        } else if (command == "ranges") {
            words >> state.nDownloadRanges;
        } else {
            return "unknown command: " + command;
        }
    }
    return std::string();
}

// Writes the state as text, one item per line with its kind as the first word, for tests to
// compare. Replays and packs show their size and not their bytes.
std::string Server_Dump(const ServerState& state)
{
    std::ostringstream out;
    out << "requests " << state.nProtocolRequests << "\n";
    out << "info " << state.nInfoChunks << "\n";
    out << "deleteacks " << state.nDeleteAcks << "\n";
    out << "replayuploads " << state.nReplayUploads << "\n";
    out << "bugreports " << state.bugReports.size() << "\n";
    out << "bytes " << state.qwBytesIn << " " << state.qwBytesOut << "\n";
    for (const auto& [install, game] : state.installs)
        out << "install " << install << " " << game << "\n";
    for (const auto& [game, code] : state.accounts)
        out << "account " << game << " " << code << "\n";
    for (const auto& [id, player] : state.players)
        out << "player " << id << " " << player.dwGame << " " << player.sName << "\n";
    // Records come in chart order, the best first, and without the limit of 20, so places the
    // client is never sent show up too.
    for (const auto& [level, chart] : state.charts)
        for (const ServerKey& key : chart)
            out << "record " << key.dwLevel << " " << key.dwGame << " " << key.dwPlayer << " " << key.dwDate << " "
                << key.dwTime << "\n";
    for (const auto& [key, blob] : state.replays)
        out << "replay " << key.dwLevel << " " << key.dwGame << " " << key.dwPlayer << " " << key.dwDate << " "
            << key.dwTime << " " << blob.size() << "\n";
    for (const auto& [id, pack] : state.packs)
        out << "pack " << id << " " << pack.sFolder << " " << pack.sData.size() << "\n";
    return out.str();
}
