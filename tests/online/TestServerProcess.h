// Starts tools/testserver as a child process on 127.0.0.1 with a free port and
// talks to its control pages over real HTTP. The server ends with the object.
#pragma once

#include "online/HttpClient.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the test server for the lifetime of one object and wraps its control pages. The constructor
// spawns it with stdout on a pipe and blocks until the first line gives the port. Url() builds on
// that port, Control() sends one request and waits for it, and the other calls go through
// Control(). Check IsRunning() first, since a failed start only leaves the port at 0.
extern char** environ;

class CTestServerProcess {
public:
    CTestServerProcess()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char szPath[] = ZENTHAR_TESTSERVER_PATH;
        char* argv[] = {szPath, nullptr};
        // On failure the pid may hold anything, so it goes back to -1 and the destructor signals
        // nobody.
        if (posix_spawn(&m_nPid, szPath, &actions, nullptr, argv, environ) != 0)
            m_nPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Without this close the parent would hold a write end itself, and the read loop would
        // never see end of file if the child died before printing a line.
        close(fds[1]);
        // The first line is "PORT <n>".
        std::string line;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(fds[0]);
        if (line.rfind("PORT ", 0) == 0)
            m_wPort = static_cast<uint16_t>(atoi(line.c_str() + 5));
    }
    ~CTestServerProcess()
    {
        // The guard matters because kill() with -1 signals every process the user may signal.
        if (m_nPid > 0) {
            kill(m_nPid, SIGTERM);
            int status = 0;
            waitpid(m_nPid, &status, 0);
        }
    }

    bool IsRunning() const { return m_nPid > 0 && m_wPort != 0; }
    uint16_t GetPort() const { return m_wPort; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_wPort) + path;
    }

    // One control request; the reply body, or "<failed>".
    std::string Control(const std::string& path, const std::string& body = "")
    {
        CHttpClient client;
        const std::string url = Url(path);
        if (!client.Request(url.c_str(), body.empty() ? nullptr : body.data(), body.size()))
            return "<failed>";
        while (!client.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint8_t* pData = nullptr;
        size_t length = 0;
        if (!client.GetResponse(&pData, &length))
            return "<failed>";
        return std::string(reinterpret_cast<const char*>(pData), length);
    }
    std::string Dump() { return Control("/_control/dump"); }
    // Success is an empty reply, so both an error text and "<failed>" count as failure.
    bool Seed(const std::string& lines) { return Control("/_control/seed", lines).empty(); }
    bool Script(int at, const char* szAction)
    {
        return Control("/_control/script?at=" + std::to_string(at) + "&do=" + szAction) != "<failed>";
    }

private:
    pid_t m_nPid = -1;
    uint16_t m_wPort = 0;
};
