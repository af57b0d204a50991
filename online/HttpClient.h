// CHttpClient: one HTTP/1.0 request at a time on a worker thread of its own, so
// that the caller can poll the state word and cancel. Plain HTTP over TCP only:
// no persistent connections, redirects, chunked transfer or compression. A
// request with a body is a POST of application/octet-stream, one without a GET.
#pragma once

#include "foundation/Buffer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Values of the state word.
constexpr uint32_t kHttpIdle = 0;
constexpr uint32_t kHttpBusy = 1;
constexpr uint32_t kHttpDone = 2;
constexpr uint32_t kHttpFailed = 3;
constexpr uint32_t kHttpCancelled = 4;

// A reply's header may hold this many bytes, its body this many; beyond, the
// request fails (a hostile server cannot make the client swallow the disk).
constexpr size_t kHttpMaxHeader = 16 * 1024;
constexpr size_t kHttpMaxBody = 128u * 1024 * 1024;

// Default time-outs in ms: for the connect, and for a reply that stops sending.
constexpr int kHttpConnectTimeoutMs = 15000;
constexpr int kHttpReadTimeoutMs = 30000;

// The slowest average rate (bytes a second) that the request body and then the
// reply must keep once the read time-out has passed from their start: the
// stall limit alone restarts with every byte, so a server that drips its reply
// could hold the client for ever. The sending and the reply each get a budget
// of the read time-out plus 1 s for every this many bytes moved.
constexpr uint32_t kHttpMinBytesPerSecond = 1024;

class CHttpClient {
public:
    CHttpClient();
    // Cancels a running request and waits for its worker.
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Starts a POST of length bytes of pBody (a GET when pBody is null or length
    // is 0). 1 started; 0 when busy, or when the worker could not be started
    // (the state is then failed).
    [[nodiscard]] int Request(const char* szUrl, const void* pBody, size_t length);
    [[nodiscard]] int Get(const char* szUrl) { return Request(szUrl, nullptr, 0); }

    // Busy becomes cancelled; any other state becomes failed.
    void Cancel();

    // True once the worker has finished (set last by the worker).
    bool IsDone() const { return m_bDone.load(); }

    // The state word (kHttpIdle ... kHttpCancelled); callers poll it.
    uint32_t GetState() const { return m_dwState.load(); }

    // 1 and the body (owned by the client, valid until the next request) when
    // the state is done; else 0.
    [[nodiscard]] int GetResponse(const uint8_t** ppData, size_t* pnLength);
    // 1 and the body moved into out (the client's is then empty) when the
    // state is done; else 0 and out is left alone.
    [[nodiscard]] int TakeResponse(DataBuffer& out);

    // The received header lines (valid once the worker has finished).
    const DataBuffer& GetHeader() const { return m_Header; }

    // Time-outs in ms for the following requests (0 or less: the default).
    void SetTimeouts(int connectMs, int readMs);

    // Bytes written to and read from the socket, over the client's life.
    uint64_t GetBytesSent() const { return m_qwBytesSent.load(); }
    uint64_t GetBytesReceived() const { return m_qwBytesReceived.load(); }
    // Microseconds the worker spent waiting on the socket, over the client's life.
    uint64_t GetWaitMicros() const { return m_qwWaitMicros.load(); }

    // The request header that a request to host and path with a body of
    // bodyLength bytes (0: a GET) sends, every line ended by "\r\n".
    static void BuildRequestHeader(const char* szHost, const char* szPath, size_t bodyLength, DataBuffer& out);

private:
    void ThreadProc();
    bool RunRequest();
    bool ConnectSocket(const char* szHost, uint16_t port);
    // 1 ready, 0 not yet (the slice passed), -1 error.
    int WaitSocket(bool bRead, bool bWrite);
    bool SendAll(const void* pBytes, size_t length);
    bool ReadReply();
    bool Stopped() const { return m_dwState.load() != kHttpBusy; }
    // Starts the time budget of the sending or of the reply.
    void StartBudget();
    // True when the bytes moved since StartBudget came slower than the minimum rate.
    bool OverBudget() const;
    void JoinWorker();

    std::atomic<uint32_t> m_dwState{kHttpIdle};
    DataBuffer m_Response;         // Thread: worker while busy, then the caller
    DataBuffer m_Header;           // Thread: worker while busy, then the caller
    std::thread m_Thread;          // Thread: the caller
    std::mutex m_Lock;             // guards Cancel and GetResponse
    std::atomic<bool> m_bDone{true};
    std::string m_sUrl;            // Thread: worker while busy
    DataBuffer m_Body;             // Thread: worker while busy
    int m_nSocket = -1;            // Thread: worker
    std::chrono::steady_clock::time_point m_BudgetStart;  // Thread: worker
    uint64_t m_qwBudgetBytes = 0;  // Thread: worker; bytes moved since m_BudgetStart
    std::atomic<int> m_nConnectTimeoutMs{kHttpConnectTimeoutMs};
    std::atomic<int> m_nReadTimeoutMs{kHttpReadTimeoutMs};
    std::atomic<uint64_t> m_qwBytesSent{0};
    std::atomic<uint64_t> m_qwBytesReceived{0};
    std::atomic<uint64_t> m_qwWaitMicros{0};
};

// Splits a URL into scheme (buffer of 20), host (256) and path (1024), and the
// port (80 unless given). Scheme and host come back upper-cased; the path keeps
// its letter case. False when the port is not a number from 1 to 65535.
[[nodiscard]] bool ParseUrl(const char* szUrl, char* szScheme, char* szHost, char* szPath, uint16_t* pPort);
