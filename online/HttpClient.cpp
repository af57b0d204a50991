// The HTTP/1.0 client's worker: connect, send the request, read the reply, all
// in 100 ms waits so that a cancel is noticed at once.
#include "online/HttpClient.h"

#include "foundation/Log.h"
#include "platform/net/PlatformNet.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Longest single wait on the socket. Deadlines are looked at between waits, so a timeout can run
// over by about one slice.
constexpr int kWaitSliceMs = 100;
constexpr size_t kReadBlock = 64 * 1024;

// The colon counts as a host character so that "host:8080" is taken as one piece, which ParseUrl
// then splits. The cast is needed because isalnum is undefined for negative char values.
bool IsHostChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':';
}

// Copies at most capacity - 1 characters and always terminates the result. With a capacity of 20,
// a text of 25 characters keeps its first 19. The capacity must be at least 1, or the subtraction
// wraps.
void CopyCut(char* szOut, size_t capacity, const char* pText, size_t length)
{
    if (length >= capacity)
        length = capacity - 1;
    memcpy(szOut, pText, length);
    szOut[length] = 0;
}

// The line is a slice of the header buffer without its own terminator, so its length is compared
// first and bounds the loop.
bool StartsWithNoCase(const char* szLine, size_t lineLength, const char* szPrefix)
{
    const size_t prefixLength = strlen(szPrefix);
    if (lineLength < prefixLength)
        return false;
    for (size_t i = 0; i < prefixLength; ++i)
        if (tolower(static_cast<unsigned char>(szLine[i])) != tolower(static_cast<unsigned char>(szPrefix[i])))
            return false;
    return true;
}

// Parses a decimal Content-Length value; false for anything but digits
// (surrounding blanks allowed) or a value beyond the body cap.
bool ParseLength(const char* pText, size_t length, size_t* pValue)
{
    size_t i = 0;
    while (i < length && (pText[i] == ' ' || pText[i] == '\t'))
        ++i;
    if (i == length)
        return false;
    uint64_t value = 0;
    size_t digits = 0;
    while (i < length && isdigit(static_cast<unsigned char>(pText[i]))) {
        value = value * 10 + static_cast<uint64_t>(pText[i] - '0');
        // Checked after every digit, so value is within the cap before each multiplication and a
        // long run of digits cannot wrap it.
        if (value > kHttpMaxBody)
            return false;
        ++i;
        ++digits;
    }
    while (i < length && (pText[i] == ' ' || pText[i] == '\t'))
        ++i;
    // Both tests are needed: "abc" has no digits, while "12 34" stops at the 3 with text left
    // over.
    if (digits == 0 || i != length)
        return false;
    *pValue = static_cast<size_t>(value);
    return true;
}

}  // namespace

bool ParseUrl(const char* szUrl, char* szScheme, char* szHost, char* szPath, uint16_t* pPort)
{
    szScheme[0] = 0;
    szHost[0] = 0;
    szPath[0] = 0;
    *pPort = 80;
    if (!szUrl)
        return false;
    std::string upper(szUrl);
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    size_t pos = 0;
    // The first colon ends the scheme, so a URL that names a port must also spell out its scheme.
    // Without any colon the scheme is taken as HTTP.
    const size_t colon = upper.find(':');
    if (colon != std::string::npos) {
        CopyCut(szScheme, 20, upper.data(), colon);
        pos = colon + 1;
    } else {
        CopyCut(szScheme, 20, "HTTP", 4);
    }
    if (upper.compare(pos, 2, "//") == 0)
        pos += 2;
    size_t hostEnd = pos;
    while (hostEnd < upper.size() && IsHostChar(upper[hostEnd]))
        ++hostEnd;
    std::string host = upper.substr(pos, hostEnd - pos);
    // The path comes from szUrl rather than the upper-case copy, because letter case can matter in
    // a path. Both strings have the same length, so hostEnd fits either.
    CopyCut(szPath, 1024, szUrl + hostEnd, strlen(szUrl + hostEnd));

    const size_t portColon = host.find(':');
    if (portColon != std::string::npos) {
        const std::string portText = host.substr(portColon + 1);
        host.resize(portColon);
        unsigned long port = 0;
        for (char c : portText) {
            // The size test comes before the multiplication, so port never exceeds 655359 however
            // many digits follow.
            if (!isdigit(static_cast<unsigned char>(c)) || port > 65535) {
                port = 0;
                break;
            }
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        // Catches port 0, an empty port as in "host:", text that is not a number, and values such
        // as 65536 whose last digit ended the loop. The host is still filled in.
        if (port == 0 || port > 65535) {
            CopyCut(szHost, 256, host.data(), host.size());
            return false;
        }
        *pPort = static_cast<uint16_t>(port);
    }
    CopyCut(szHost, 256, host.data(), host.size());
    return true;
}

CHttpClient::CHttpClient() = default;

// The worker uses this object's members, and destroying a joinable std::thread terminates the
// program, so the thread must be joined here. Cancelling first spares the join from waiting for
// the whole exchange.
CHttpClient::~CHttpClient()
{
    Cancel();
    JoinWorker();
}

void CHttpClient::JoinWorker()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

// Zero or a negative value restores the default. A new read timeout applies from the next check of
// a running request, but the connect deadline is fixed once that wait begins.
void CHttpClient::SetTimeouts(int connectMs, int readMs)
{
    m_nConnectTimeoutMs = connectMs > 0 ? connectMs : kHttpConnectTimeoutMs;
    m_nReadTimeoutMs = readMs > 0 ? readMs : kHttpReadTimeoutMs;
}

// Starts the worker and returns 1, or returns 0 when the previous one has not finished or the
// start failed. A body that is null or has length 0 makes the request a GET.
int CHttpClient::Request(const char* szUrl, const void* pBody, size_t length)
{
    // Both tests are needed: after Cancel the state is no longer busy, yet the old worker may
    // still be using the buffers and the socket until it sets m_bDone.
    if (m_dwState.load() == kHttpBusy || !m_bDone.load())
        return 0;
    // A finished thread stays joinable, and assigning a new std::thread over it would terminate
    // the program.
    JoinWorker();
    m_Body.Clear();
    if (pBody && length > 0 && !m_Body.Append(pBody, length)) {
        m_dwState = kHttpFailed;
        return 0;
    }
    m_sUrl = szUrl ? szUrl : "";
    m_Response.Clear();
    m_Header.Clear();
    m_nSocket = kNetNoSocket;
    {
        std::scoped_lock lock(m_Lock);
        m_dwState = kHttpBusy;
    }
    // State and flag are set before the thread exists. Set afterwards, they could overwrite the
    // result of a worker that had already ended.
    m_bDone = false;
    try {
        m_Thread = std::thread(&CHttpClient::ThreadProc, this);
    } catch (...) {
        // The thread could not be created: nothing runs, so the client is free again.
        m_dwState = kHttpFailed;
        m_bDone = true;
        return 0;
    }
    return 1;
}

// A running request becomes cancelled. Any other state becomes failed, even that of a finished
// request, whose reply GetResponse and TakeResponse then no longer hand out.
void CHttpClient::Cancel()
{
    std::scoped_lock lock(m_Lock);
    uint32_t expected = kHttpBusy;
    if (!m_dwState.compare_exchange_strong(expected, kHttpCancelled))
        m_dwState = kHttpFailed;
}

// Either output pointer may be null. The data still belong to the client, so the pointer must not
// be used after TakeResponse or the next Request.
int CHttpClient::GetResponse(const uint8_t** ppData, size_t* pnLength)
{
    std::scoped_lock lock(m_Lock);
    if (m_dwState.load() != kHttpDone || !m_bDone.load())
        return 0;
    if (ppData)
        *ppData = m_Response.GetData();
    if (pnLength)
        *pnLength = m_Response.GetLength();
    return 1;
}

int CHttpClient::TakeResponse(DataBuffer& out)
{
    std::scoped_lock lock(m_Lock);
    if (m_dwState.load() != kHttpDone || !m_bDone.load())
        return 0;
    out = std::move(m_Response);
    // Gives the moved-from buffer a defined, empty state. The request still counts as done, so a
    // second call succeeds with an empty reply.
    m_Response = DataBuffer();
    return 1;
}

// Writes a POST header when there is a body and a GET header otherwise. The first failed print
// stops the later ones and empties the buffer, which RunRequest takes as failure.
void CHttpClient::BuildRequestHeader(const char* szHost, const char* szPath, size_t bodyLength, DataBuffer& out)
{
    out.Clear();
    // The client cannot decode compressed bodies, so it advertises no encoding.
    bool bOk = TextPrintf(out, "%s %s HTTP/1.0\r\n", bodyLength ? "POST" : "GET", szPath);
    bOk = bOk && TextPrintf(out, "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                 "application/vnd.ms-excel, application/msword, "
                                 "application/vnd.ms-powerpoint, */*\r\n");
    bOk = bOk && TextPrintf(out, "Accept-Language: en-us\r\n");
    bOk = bOk && TextPrintf(out, "User-Agent: Mozilla/4.0\r\n");
    if (bodyLength) {
        bOk = bOk && TextPrintf(out, "Content-type: application/octet-stream\r\n");
        bOk = bOk && TextPrintf(out, "Content-Length: %zu\r\n", bodyLength);
    }
    bOk = bOk && TextPrintf(out, "Host: %s\r\n\r\n", szHost);
    if (!bOk)
        out.Clear();
}

void CHttpClient::ThreadProc()
{
    const bool bOk = RunRequest();
    Net_Close(m_nSocket);
    m_nSocket = kNetNoSocket;
    m_sUrl.clear();
    // A cancel that came first keeps its state.
    uint32_t expected = kHttpBusy;
    m_dwState.compare_exchange_strong(expected, bOk ? kHttpDone : kHttpFailed);
    // Must come last: once it is set, Request may reuse the members and the reply may be read.
    m_bDone = true;
}

// Runs the exchange in order on the worker thread. A false return becomes kHttpFailed in
// ThreadProc unless a cancel has already changed the state.
bool CHttpClient::RunRequest()
{
    char szScheme[20];
    char szHost[256];
    char szPath[1024];
    uint16_t port = 80;
    if (!ParseUrl(m_sUrl.c_str(), szScheme, szHost, szPath, &port))
        return false;
    // ParseUrl has already raised the case, so "http" and "Http" both pass, while any other scheme
    // is refused before a connection is made.
    if (strcmp(szScheme, "HTTP") != 0 || !szHost[0])
        return false;
    if (!szPath[0])
        strcpy(szPath, "/");
    if (!ConnectSocket(szHost, port) || Stopped())
        return false;

    DataBuffer header;
    BuildRequestHeader(szHost, szPath, m_Body.GetLength(), header);
    if (header.GetLength() == 0)
        return false;
    // Starts after the connection stands, so connecting uses up none of it. Header and body share
    // this one budget.
    StartBudget();
    if (!SendAll(header.GetData(), header.GetLength()))
        return false;
    if (m_Body.GetLength() && !SendAll(m_Body.GetData(), m_Body.GetLength()))
        return false;
    if (Stopped())
        return false;
    // The reply's budget starts now: a large request earns the reply no time.
    StartBudget();
    return ReadReply();
}

bool CHttpClient::ConnectSocket(const char* szHost, uint16_t port)
{
    NetAddress address;
    if (!Net_Resolve(szHost, port, &address))
        return false;
    if (Stopped())
        return false;
    const int started = Net_StartConnect(address, &m_nSocket);
    if (started == kNetFailed)
        return false;
    if (started == kNetConnected)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nConnectTimeoutMs.load());
    for (;;) {
        // WaitSocket also returns 1 when the request was stopped, so Stopped is asked before a
        // positive result is believed.
        const int ready = WaitSocket(false, true);
        if (ready < 0 || Stopped())
            return false;
        // A socket also turns writable when its connection attempt fails, so being ready is not
        // yet success.
        if (ready > 0)
            return Net_FinishConnect(m_nSocket);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

void CHttpClient::StartBudget()
{
    m_BudgetStart = std::chrono::steady_clock::now();
    m_qwBudgetBytes = 0;
}

// Allows the read timeout plus the time the bytes moved so far would take at the minimum rate.
// With a timeout of 10000 ms and a rate of 1000 bytes per second, 5000 bytes would allow 15000 ms.
// This ends a transfer that trickles along, which the idle timeout misses because each byte
// restarts it.
bool CHttpClient::OverBudget() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_BudgetStart;
    const uint64_t elapsedMs =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    const uint64_t allowedMs = static_cast<uint64_t>(m_nReadTimeoutMs.load()) + m_qwBudgetBytes * 1000 / kHttpMinBytesPerSecond;
    return elapsedMs > allowedMs;
}

// Waits for at most one slice. Callers read a positive result as ready, 0 as nothing yet and a
// negative one as failure. The time spent is added to m_qwWaitMicros.
int CHttpClient::WaitSocket(bool bRead, bool bWrite)
{
    if (Stopped())
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const int result = Net_Wait(m_nSocket, bRead, bWrite, kWaitSliceMs);
    const auto waited = std::chrono::steady_clock::now() - start;
    m_qwWaitMicros += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
    return result;
}

bool CHttpClient::SendAll(const void* pBytes, size_t length)
{
    const uint8_t* pCursor = static_cast<const uint8_t*>(pBytes);
    auto lastProgress = std::chrono::steady_clock::now();
    while (length > 0) {
        if (Stopped())
            return false;
        if (OverBudget()) {
            LogPrintf("HTTP: the server takes the request too slowly\n");
            return false;
        }
        const long sent = Net_Send(m_nSocket, pCursor, length);
        if (sent < 0)
            return false;
        // Nothing was taken this time, so wait until the socket is writable and try the same bytes
        // again.
        if (sent == 0) {
            if (WaitSocket(false, true) < 0)
                return false;
            if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(m_nReadTimeoutMs.load()))
                return false;
            continue;
        }
        m_qwBytesSent += static_cast<uint64_t>(sent);
        m_qwBudgetBytes += static_cast<uint64_t>(sent);
        lastProgress = std::chrono::steady_clock::now();
        // A send may take only part of the bytes: if 600 of 1000 go out, the next round starts at
        // byte 600 with 400 left.
        pCursor += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Collects the header up to its blank line, checks it, then gathers the body. The body ends at
// Content-Length if one was given, otherwise when the server closes the connection.
bool CHttpClient::ReadReply()
{
    std::string block(kReadBlock, '\0');
    bool bHeaderDone = false;
    size_t lineLength = 0;        // characters of the current header line, '\r' not counted
    bool bHasLength = false;
    size_t contentLength = 0;
    auto lastProgress = std::chrono::steady_clock::now();

    for (;;) {
        // Tested before waiting, so a reply with Content-Length 0 ends at once instead of waiting
        // for the server to close.
        if (bHeaderDone && bHasLength && m_Response.GetLength() >= contentLength)
            break;
        if (OverBudget()) {
            LogPrintf("HTTP: reply too slow (%llu bytes)\n", static_cast<unsigned long long>(m_qwBudgetBytes));
            return false;
        }
        const int ready = WaitSocket(true, false);
        if (Stopped() || ready < 0)
            return false;
        if (ready == 0) {
            if (std::chrono::steady_clock::now() - lastProgress > std::chrono::milliseconds(m_nReadTimeoutMs.load())) {
                LogPrintf("HTTP: no reply for %i ms\n", m_nReadTimeoutMs.load());
                return false;
            }
            continue;
        }
        size_t wanted = block.size();
        // Never asks for more than the rest of the body. The test at the top of the loop ensures
        // that this is above 0, so a result of 0 can only mean that the connection closed.
        if (bHeaderDone && bHasLength)
            wanted = std::min(wanted, contentLength - m_Response.GetLength());
        const long received = Net_Recv(m_nSocket, block.data(), wanted);
        if (received == kNetWouldBlock)
            continue;
        if (received < 0)
            return false;  // a broken connection is never a complete reply
        if (received == 0)
            break;
        m_qwBytesReceived += static_cast<uint64_t>(received);
        m_qwBudgetBytes += static_cast<uint64_t>(received);
        lastProgress = std::chrono::steady_clock::now();

        size_t used = 0;
        if (!bHeaderDone) {
            // The header may arrive split over several blocks, so lineLength lives outside the
            // loop. Reading stops right after the blank line, and whatever follows in the block is
            // body.
            while (used < static_cast<size_t>(received) && !bHeaderDone) {
                const char c = block[used++];
                if (m_Header.GetLength() >= kHttpMaxHeader || !m_Header.Append(&c, 1))
                    return false;
                if (c == '\n') {
                    // Since '\r' is not counted, both "\r\n" and a bare "\n" form the blank line
                    // that ends the header.
                    bHeaderDone = lineLength == 0;
                    lineLength = 0;
                } else if (c != '\r') {
                    ++lineLength;
                }
            }
            if (!bHeaderDone)
                continue;
            // Check the status line and take Content-Length before any body byte is kept.
            const char* pText = m_Header.GetText();
            const size_t headerLength = m_Header.GetLength();
            size_t lineStart = 0;
            bool bFirst = true;
            while (lineStart < headerLength) {
                size_t lineEnd = lineStart;
                while (lineEnd < headerLength && pText[lineEnd] != '\n')
                    ++lineEnd;
                size_t textEnd = lineEnd;
                if (textEnd > lineStart && pText[textEnd - 1] == '\r')
                    --textEnd;
                const char* pLine = pText + lineStart;
                const size_t length = textEnd - lineStart;
                // In "HTTP/1.1 200 OK" the code fills indexes 9 to 11. Index 12 must be a space or
                // lie past the end, which turns away "2000".
                if (bFirst) {
                    // "HTTP/1.x 200 ...": the code stands from the tenth character.
                    if (length < 12 || strncmp(pLine, "HTTP/1.", 7) != 0 || strncmp(pLine + 9, "200", 3) != 0 ||
                        (length > 12 && pLine[12] != ' ')) {
                        LogPrintf("HTTP: bad status line\n");
                        return false;
                    }
                    bFirst = false;
                } else if (StartsWithNoCase(pLine, length, "Content-Length:")) {
                    // Two lengths that disagree leave the body's end unknown.
                    size_t value = 0;
                    if (!ParseLength(pLine + 15, length - 15, &value) || (bHasLength && value != contentLength)) {
                        LogPrintf("HTTP: bad Content-Length\n");
                        return false;
                    }
                    contentLength = value;
                    bHasLength = true;
                }
                lineStart = lineEnd + 1;
            }
            if (bFirst)
                return false;
            // ParseLength has already held the length to kHttpMaxBody, so the server cannot make
            // this reservation larger than that.
            if (bHasLength && !m_Response.Reserve(contentLength))
                return false;
        }
        // If 300 bytes arrive and the header ends after 180, 120 belong to the body. In later
        // blocks used is 0 and all bytes do.
        const size_t bodyBytes = static_cast<size_t>(received) - used;
        if (bodyBytes) {
            size_t keep = bodyBytes;
            // Bytes beyond the announced length are dropped.
            if (bHasLength)
                keep = std::min(keep, contentLength - m_Response.GetLength());
            // Matters for a reply without Content-Length, whose size is not known beforehand.
            if (m_Response.GetLength() + keep > kHttpMaxBody) {
                LogPrintf("HTTP: reply body too large\n");
                return false;
            }
            if (!m_Response.Append(block.data() + used, keep))
                return false;
        }
    }
    if (!bHeaderDone) {
        LogPrintf("HTTP: reply ended inside its header\n");
        return false;
    }
    // Reached when the server closes early. Without a Content-Length the close itself marks the
    // end of the body.
    if (bHasLength && m_Response.GetLength() < contentLength) {
        LogPrintf("HTTP: reply body cut short (%zu of %zu bytes)\n", m_Response.GetLength(), contentLength);
        return false;
    }
    return true;
}
