// A scripted one-thread HTTP peer on 127.0.0.1 for the client's own tests: it
// records each request's bytes and answers with fixed bytes (all at once, or
// dripped one at a time), then closes or holds the connection open.
#pragma once

#include "platform/net/PlatformNet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLoopbackServer {
public:
    struct Answer {
        std::string sBytes;
        bool bHoldOpen = false;  // keep the connection until the server stops
        int nDripMs = 0;         // > 0: the bytes from nDripFrom on go one at a time, this far apart
        size_t nDripFrom = 0;
    };

    explicit CLoopbackServer(std::vector<Answer> answers) : m_aAnswers(std::move(answers))
    {
        m_nListener = Net_Listen(0, &m_wPort);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~CLoopbackServer()
    {
        m_bStop = true;
        // Wake the accept with a connection of our own.
        NetAddress address;
        if (Net_Resolve("127.0.0.1", m_wPort, &address)) {
            NetSocket socket = kNetNoSocket;
            if (Net_StartConnect(address, &socket) != kNetFailed)
                (void)Net_Wait(socket, false, true, 500);
            Net_Close(socket);
        }
        m_Thread.join();
        Net_Close(m_nListener);
    }

    uint16_t GetPort() const { return m_wPort; }
    std::string Url(const char* szPath) const
    {
        return "http://127.0.0.1:" + std::to_string(m_wPort) + szPath;
    }
    std::vector<std::string> GetRequests()
    {
        std::scoped_lock lock(m_Lock);
        return m_aRequests;
    }
    int GetConnections() const { return m_nConnections.load(); }

private:
    void Serve()
    {
        for (size_t index = 0; !m_bStop; ++index) {
            const NetSocket peer = Net_Accept(m_nListener);
            if (peer == kNetNoSocket || m_bStop) {
                Net_Close(peer);
                return;
            }
            ++m_nConnections;
            Net_SetReceiveTimeout(peer, 2000);
            std::string request = ReadRequest(peer);
            {
                std::scoped_lock lock(m_Lock);
                m_aRequests.push_back(request);
            }
            const Answer answer = index < m_aAnswers.size() ? m_aAnswers[index] : Answer{};
            Send(peer, answer);
            while (answer.bHoldOpen && !m_bStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Net_Close(peer);
        }
    }

    // Stops dripping when the client hangs up or the server stops.
    void Send(NetSocket peer, const Answer& answer)
    {
        const std::string& bytes = answer.sBytes;
        if (answer.nDripMs <= 0) {
            (void)Net_SendAll(peer, bytes.data(), bytes.size());
            return;
        }
        const size_t atOnce = std::min(answer.nDripFrom, bytes.size());
        if (!Net_SendAll(peer, bytes.data(), atOnce))
            return;
        for (size_t i = atOnce; i < bytes.size() && !m_bStop; ++i) {
            if (!Net_SendAll(peer, bytes.data() + i, 1))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.nDripMs));
        }
    }

    static std::string ReadRequest(NetSocket peer)
    {
        std::string bytes;
        char buffer[4096];
        size_t expected = std::string::npos;
        while (expected == std::string::npos || bytes.size() < expected) {
            const long n = Net_Recv(peer, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
            const size_t end = bytes.find("\r\n\r\n");
            if (expected == std::string::npos && end != std::string::npos) {
                size_t length = 0;
                const size_t field = bytes.find("Content-Length: ");
                if (field != std::string::npos && field < end)
                    length = std::stoul(bytes.substr(field + 16));
                expected = end + 4 + length;
            }
        }
        return bytes;
    }

    std::vector<Answer> m_aAnswers;
    NetSocket m_nListener = kNetNoSocket;
    uint16_t m_wPort = 0;
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nConnections{0};
    std::mutex m_Lock;
    std::vector<std::string> m_aRequests;  // guarded by m_Lock
};
