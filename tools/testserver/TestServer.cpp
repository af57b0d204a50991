// zenthar_testserver: a small HTTP/1.0 server on 127.0.0.1 that speaks the
// game server's side of the chunk protocol from memory, for the online tests
// and benchmarks. It prints "PORT <n>" once it listens.
//   /_net/zenthar.php     the protocol (POST)
//   /_net/bugreport.php   stores the posted report
//   /_control/seed        POST lines of seed commands (see Server_Seed)
//   /_control/pack?id=I&date=D&folder=F&name=N   POST the pack's bytes
//   /_control/script?at=K&do=ACTION   the K-th protocol request from now (1: the next)
//                                     misbehaves (see EServerAction and ParseAction)
//   /_control/dump        the state as text
//   /_control/quit        ends the server
#include "tools/testserver/ServerState.h"

#include "platform/net/PlatformNet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace {

// The limit is tested only while the blank line that ends the header has not arrived, so it stops
// a peer that sends endlessly without one.
constexpr size_t kMaxRequestHeader = 64 * 1024;
// Compared with the announced Content-Length before any further body bytes are read; a larger
// request is refused whole, not truncated.
constexpr size_t kMaxRequestBody = 256u * 1024 * 1024;

struct HttpRequest {
    std::string sMethod;
    std::string sPath;
    // Values are percent-decoded, keys are kept as sent. When a key repeats, the last value wins.
    std::map<std::string, std::string> query;
    std::string sBody;
};

// Decodes one query value: "a%20b+c" becomes "a b c". A percent sign without two characters after
// it is copied unchanged, so "50%" stays "50%".
std::string UrlDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Reads one request; false when the peer sent something that is not one.
bool ReadRequest(NetSocket peer, HttpRequest& request, uint64_t& bytesIn)
{
    // Holds everything received so far. TCP does not preserve message boundaries, so the header
    // may take several receives, and the last of them may already contain the start of the body.
    std::string bytes;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos) {
        const long n = Net_Recv(peer, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        bytesIn += static_cast<uint64_t>(n);
        bytes.append(buffer, static_cast<size_t>(n));
        // The whole buffer is searched again after each receive because the four terminator bytes
        // can be split between two of them.
        headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string::npos && bytes.size() > kMaxRequestHeader)
            return false;
    }
    const std::string header = bytes.substr(0, headerEnd);
    // Stays 0 when no length is announced, and the request then ends up with an empty body.
    size_t length = 0;
    // Starting the match with the line break ties it to the beginning of a header line. The 18
    // skipped below is that line break (2) plus the name, colon and space (16). The match is
    // case-sensitive.
    const size_t field = header.find("\r\nContent-Length: ");
    if (field != std::string::npos)
        length = strtoul(header.c_str() + field + 18, nullptr, 10);
    if (length > kMaxRequestBody)
        return false;
    std::string body = bytes.substr(headerEnd + 4);
    while (body.size() < length) {
        // Asks for no more than the body still lacks, so this loop never reads past the announced
        // length.
        const long n = Net_Recv(peer, buffer, std::min(sizeof buffer, length - body.size()));
        if (n <= 0)
            return false;
        bytesIn += static_cast<uint64_t>(n);
        body.append(buffer, static_cast<size_t>(n));
    }
    // Drops bytes beyond the announced length that came in together with the header.
    body.resize(length);
    // The target lies between the first two spaces. In "POST /a?x=1 HTTP/1.0" they are at 4 and
    // 11, which gives the six characters "/a?x=1".
    const size_t space1 = header.find(' ');
    const size_t space2 = header.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request.sMethod = header.substr(0, space1);
    std::string target = header.substr(space1 + 1, space2 - space1 - 1);
    const size_t question = target.find('?');
    if (question != std::string::npos) {
        std::string query = target.substr(question + 1);
        target.resize(question);
        size_t start = 0;
        // The query is split before decoding, so an encoded "&" or "=" stays part of its value.
        // Pairs without "=" are skipped. When no "&" is left, end becomes the query's size and
        // start moves one past it, which ends the loop.
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            const std::string pair = query.substr(start, end - start);
            const size_t equals = pair.find('=');
            if (equals != std::string::npos)
                request.query[pair.substr(0, equals)] = UrlDecode(pair.substr(equals + 1));
            start = end + 1;
        }
    }
    request.sPath = target;
    request.sBody = std::move(body);
    return true;
}

// Sends a complete reply with a correct Content-Length. The bytes are counted before sending, so a
// failed send counts in full too. Serve builds its deliberately broken replies without this
// function.
bool SendReply(NetSocket peer, int status, const std::string& body, uint64_t& bytesOut)
{
    char header[256];
    snprintf(header, sizeof header, "HTTP/1.0 %d %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %zu\r\n\r\n",
             status, status == 200 ? "OK" : "Error", body.size());
    const std::string reply = header + body;
    bytesOut += reply.size();
    return Net_SendAll(peer, reply.data(), reply.size());
}

// An unknown name yields Normal with bOk false, so the caller has to test bOk to tell it from a
// real "normal".
EServerAction ParseAction(const std::string& name, bool& bOk)
{
    static const std::map<std::string, EServerAction> kActions = {
        {"normal", EServerAction::Normal},
        {"stall", EServerAction::Stall},
        {"close-early", EServerAction::CloseEarly},
        {"garbage", EServerAction::Garbage},
        {"status500", EServerAction::Status500},
        {"resend", EServerAction::Resend},
        {"crc-mismatch", EServerAction::CrcMismatch},
        {"hostile", EServerAction::Hostile},
        {"download-first-half", EServerAction::DownloadFirstHalf},
        {"download-second-half", EServerAction::DownloadSecondHalf},
        {"empty", EServerAction::EmptyBody},
        {"leading-word-only", EServerAction::LeadingWordOnly},
        {"cut-no-length", EServerAction::CutNoLength},
        {"chunk-overclaim", EServerAction::ChunkOverclaim},
        {"huge-count", EServerAction::HugeCount},
        {"count-overflow", EServerAction::CountOverflow},
        {"negative-pack-count", EServerAction::NegativePackCount},
        {"no-hello-ack", EServerAction::NoHelloAck},
    };
    auto found = kActions.find(name);
    bOk = found != kActions.end();
    return bOk ? found->second : EServerAction::Normal;
}

// Where to cut a reply in the middle of a chunk: inside the largest payload
// (or, without one, inside the first chunk header).
size_t MidChunkCut(const std::string& reply)
{
    size_t best = 0;
    size_t bestLength = 0;
    // Starts at 4 to step over the leading word. Each chunk is a four-byte little-endian header,
    // whose low 24 bits are the payload length, followed by the payload.
    for (size_t at = 4; at + 4 <= reply.size();) {
        // The bytes go through uint8_t because char may be signed, and a byte of 0x80 or more
        // would otherwise spread ones into the higher bits.
        const uint32_t header = static_cast<uint8_t>(reply[at]) | (static_cast<uint8_t>(reply[at + 1]) << 8) |
                                (static_cast<uint8_t>(reply[at + 2]) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(reply[at + 3])) << 24);
        const size_t length = header & 0xFFFFFF;
        // A payload that runs past the end of the reply is not a candidate. Among equal lengths
        // the first wins.
        if (length > bestLength && at + 4 + length <= reply.size()) {
            best = at;
            bestLength = length;
        }
        at += 4 + length;
    }
    // With payloads of 10 and 100 bytes, the second chunk starts at 18 and the cut falls at 18 + 4
    // + 50 = 72. A payload under 2 bytes has no middle, so the cut is at 6, two bytes into the
    // first chunk header.
    return bestLength >= 2 ? best + 4 + bestLength / 2 : std::min<size_t>(reply.size(), 6);
}

// Holds a stalled reply until the client closes (or a minute passes).
void Stall(NetSocket peer)
{
    // Replaces the shorter timeout set in main. It applies to each receive, so a client that keeps
    // sending prolongs the stall. Connections are served one after another, so no other client is
    // answered meanwhile.
    Net_SetReceiveTimeout(peer, 60000);
    char byte;
    while (Net_Recv(peer, &byte, 1) > 0) {
    }
}

// Answers one request and leaves closing the socket to main. The result says whether the server
// should go on: it is false only for the quit command, while an unreadable request just drops that
// connection without a reply.
bool Serve(ServerState& state, NetSocket peer)
{
    HttpRequest request;
    if (!ReadRequest(peer, request, state.qwBytesIn))
        return true;
    const std::string& path = request.sPath;
    if (path == "/_net/zenthar.php") {
        // Counted before the script lookup, so the first protocol request is number 1. Control
        // requests do not count and cannot shift the script.
        ++state.nProtocolRequests;
        std::vector<EServerAction> actions;
        auto scripted = state.script.find(state.nProtocolRequests);
        if (scripted != state.script.end()) {
            // Copied before the entry is erased, since erasing destroys the vector. Each scripted
            // entry is used once.
            actions = scripted->second;
            state.script.erase(scripted);
        }
        // These actions replace the reply entirely and return before Server_HandleProtocol runs,
        // so the request's content has no effect on the state. If several are scripted, the first
        // in the list wins.
        for (EServerAction action : actions) {
            if (action == EServerAction::Stall) {
                Stall(peer);
                return true;
            }
            if (action == EServerAction::Status500) {
                (void)SendReply(peer, 500, "error", state.qwBytesOut);
                return true;
            }
            if (action == EServerAction::EmptyBody) {
                (void)SendReply(peer, 200, "", state.qwBytesOut);
                return true;
            }
            // The explicit length of 4 is needed because the text contains zero bytes; without it
            // the string would end after the first byte.
            if (action == EServerAction::LeadingWordOnly) {
                (void)SendReply(peer, 200, std::string("\x01\0\0\0", 4), state.qwBytesOut);
                return true;
            }
            if (action == EServerAction::Garbage) {
                // Seeded with the request number, so the same request number gets the same noise
                // in every run.
                std::mt19937 random(state.nProtocolRequests);
                std::string noise(3000, '\0');
                for (char& c : noise)
                    c = static_cast<char>(random());
                (void)SendReply(peer, 200, noise, state.qwBytesOut);
                return true;
            }
        }
        const std::string reply = Server_HandleProtocol(state, request.sBody, actions);
        // These two actions damage a finished reply. The handler has already run, so whatever it
        // changed in the state stands although the client receives only part of the answer.
        for (EServerAction action : actions) {
            if (action == EServerAction::CloseEarly) {
                char header[160];
                snprintf(header, sizeof header, "HTTP/1.0 200 OK\r\nContent-Length: %zu\r\n\r\n", reply.size());
                // The header announces the full size: for a reply of 101 bytes it says 101, and 50
                // follow before the connection closes.
                const std::string half = header + reply.substr(0, reply.size() / 2);
                state.qwBytesOut += half.size();
                (void)Net_SendAll(peer, half.data(), half.size());
                return true;
            }
            if (action == EServerAction::CutNoLength) {
                // Without a length, only the chunks can tell that the body is cut.
                const std::string cut = "HTTP/1.0 200 OK\r\n\r\n" + reply.substr(0, MidChunkCut(reply));
                state.qwBytesOut += cut.size();
                (void)Net_SendAll(peer, cut.data(), cut.size());
                return true;
            }
        }
        (void)SendReply(peer, 200, reply, state.qwBytesOut);
        return true;
    }
    if (path == "/_net/bugreport.php") {
        state.bugReports.push_back(request.sBody);
        (void)SendReply(peer, 200, "OK", state.qwBytesOut);
        return true;
    }
    if (path == "/_control/seed") {
        // An empty result means success and gives 200; otherwise the error line is sent back with
        // status 400.
        const std::string error = Server_Seed(state, request.sBody);
        (void)SendReply(peer, error.empty() ? 200 : 400, error, state.qwBytesOut);
        return true;
    }
    if (path == "/_control/pack") {
        const uint32_t id = static_cast<uint32_t>(strtoul(request.query["id"].c_str(), nullptr, 10));
        // Creates the pack or updates the one with this id. The type is not set here: a new pack
        // keeps the default 1, an existing one its current type.
        ServerPack& pack = state.packs[id];
        pack.dwDate = static_cast<uint32_t>(strtoul(request.query["date"].c_str(), nullptr, 10));
        pack.sFolder = request.query["folder"];
        // The folder stands in only when the name parameter is absent.
        pack.sName = request.query.count("name") ? request.query["name"] : pack.sFolder;
        pack.sData = request.sBody;
        (void)SendReply(peer, 200, "", state.qwBytesOut);
        return true;
    }
    if (path == "/_control/script") {
        bool bOk = false;
        const EServerAction action = ParseAction(request.query["do"], bOk);
        // Text that is not a number reads as 0, which is refused below because counting starts at
        // 1.
        const uint32_t at = static_cast<uint32_t>(strtoul(request.query["at"].c_str(), nullptr, 10));
        // Turns the relative position into an absolute request number: after 7 requests, at=2 is
        // stored under 9. Repeated calls for the same request add to its list in order.
        if (bOk && at > 0)
            state.script[state.nProtocolRequests + at].push_back(action);
        (void)SendReply(peer, bOk && at > 0 ? 200 : 400, "", state.qwBytesOut);
        return true;
    }
    if (path == "/_control/dump") {
        (void)SendReply(peer, 200, Server_Dump(state), state.qwBytesOut);
        return true;
    }
    // Returns one stored report by its zero-based position. An index past the end also gets status
    // 200, with an empty body.
    if (path == "/_control/bugreport") {
        const size_t index = strtoul(request.query["index"].c_str(), nullptr, 10);
        (void)SendReply(peer, 200, index < state.bugReports.size() ? state.bugReports[index] : "", state.qwBytesOut);
        return true;
    }
    // The reply goes out before false is returned, so the client gets its answer before main
    // closes the sockets.
    if (path == "/_control/quit") {
        (void)SendReply(peer, 200, "", state.qwBytesOut);
        return false;
    }
    (void)SendReply(peer, 404, "", state.qwBytesOut);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    uint16_t port = 0;
    // Stops one short of the last argument so that a value always follows the option. If it is
    // repeated, the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "--port") == 0)
            port = static_cast<uint16_t>(atoi(argv[i + 1]));
    uint16_t bound = 0;
    const NetSocket listener = Net_Listen(port, &bound);
    if (listener == kNetNoSocket) {
        fprintf(stderr, "testserver: cannot listen\n");
        return 1;
    }
    printf("PORT %u\n", static_cast<unsigned>(bound));
    // Output to a pipe is normally buffered in full, so without the flush a parent process waiting
    // for the port line would not see it while the loop runs.
    fflush(stdout);
    // Lives as long as the process and is shared by all connections without a lock, because this
    // loop handles them one at a time.
    ServerState state;
    for (;;) {
        const NetSocket peer = Net_Accept(listener);
        if (peer == kNetNoSocket)
            continue;
        // A client that stops sending is dropped rather than holding the server.
        Net_SetReceiveTimeout(peer, 10000);
        // Each connection carries a single request. Closing right here covers every way out of
        // Serve, and it is also what marks the end of a reply sent without a length.
        const bool bGoOn = Serve(state, peer);
        Net_Close(peer);
        if (!bGoOn)
            break;
    }
    Net_Close(listener);
    return 0;
}
