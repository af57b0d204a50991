// POSIX sockets behind PlatformNet.h: getaddrinfo, non-blocking connect with
// EINPROGRESS and SO_ERROR, poll, and MSG_NOSIGNAL on every send.
#include "platform/net/PlatformNet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Wraps POSIX TCP calls so that callers see small return codes instead of errno, with no state
// kept between calls. A client resolves a host, starts a connect, waits until the socket is
// writable, finishes the connect, then sends and receives, waiting whenever a call would block. A
// server listens on loopback and accepts blocking sockets. Addresses stay in host order in
// NetAddress and are swapped where they enter or leave a sockaddr_in.
sockaddr_in MakeSockAddr(const NetAddress& address)
{
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(address.wPort);
    sa.sin_addr.s_addr = htonl(address.dwAddress);
    return sa;
}

}  // namespace

bool Net_Resolve(const char* szHost, uint16_t port, NetAddress* pAddress)
{
    if (!szHost || !*szHost || !pAddress)
        return false;
    in_addr dotted;
    if (inet_pton(AF_INET, szHost, &dotted) == 1) {
        pAddress->dwAddress = ntohl(dotted.s_addr);
        pAddress->wPort = port;
        return true;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type; the
    // port comes from the argument, as no service is passed.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(szHost, nullptr, &hints, &pList) != 0 || !pList)
        return false;
    bool bFound = false;
    for (addrinfo* pEntry = pList; pEntry; pEntry = pEntry->ai_next) {
        if (pEntry->ai_family == AF_INET && pEntry->ai_addrlen >= sizeof(sockaddr_in)) {
            const sockaddr_in* pIn = reinterpret_cast<const sockaddr_in*>(pEntry->ai_addr);
            pAddress->dwAddress = ntohl(pIn->sin_addr.s_addr);
            pAddress->wPort = port;
            bFound = true;
            break;
        }
    }
    freeaddrinfo(pList);
    return bFound;
}

int Net_StartConnect(const NetAddress& address, NetSocket* pSocket)
{
    *pSocket = kNetNoSocket;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return kNetFailed;
    const int one = 1;
    // Requests are written in one piece; no reason to hold back the last segment.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in sa = MakeSockAddr(address);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        *pSocket = fd;
        return kNetConnected;
    }
    if (errno == EINPROGRESS) {
        *pSocket = fd;
        return kNetInProgress;
    }
    // *pSocket still holds kNetNoSocket here, so the caller has nothing to close.
    close(fd);
    return kNetFailed;
}

bool Net_FinishConnect(NetSocket socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so ask once per connect and keep the answer.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    return error == 0;
}

// A negative timeoutMs makes poll wait without limit.
int Net_Wait(NetSocket socket, bool bRead, bool bWrite, int timeoutMs)
{
    if (socket < 0)
        return -1;
    pollfd entry;
    entry.fd = socket;
    entry.events = static_cast<short>((bRead ? POLLIN : 0) | (bWrite ? POLLOUT : 0));
    entry.revents = 0;
    const int result = poll(&entry, 1, timeoutMs);
    // An interrupted wait counts as a timeout, so 0 can come before timeoutMs has passed; callers
    // with a deadline must watch the clock themselves.
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    if (result == 0)
        return 0;
    if (entry.revents & POLLNVAL)
        return -1;
    // A refused connect reports POLLERR with POLLOUT; the caller's
    // Net_FinishConnect or the next recv sees the error itself.
    if ((entry.revents & POLLERR) && !(entry.revents & (POLLIN | POLLOUT)))
        return -1;
    // A hang-up alone also lands here as ready, so that the next recv can report the closed peer.
    return 1;
}

long Net_Send(NetSocket socket, const void* pBytes, size_t length)
{
    ssize_t sent;
    do {
        // EINTR means that no byte was taken, so repeating the call cannot send data twice.
        sent = send(socket, pBytes, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return static_cast<long>(sent);
}

// Ask for at least one byte: a zero length returns 0, which reads as a closed peer.
long Net_Recv(NetSocket socket, void* pBytes, size_t length)
{
    ssize_t received;
    do {
        received = recv(socket, pBytes, length, 0);
    } while (received < 0 && errno == EINTR);
    // A timeout set by Net_SetReceiveTimeout also arrives as EAGAIN, so on a blocking socket
    // kNetWouldBlock means that the time ran out.
    if (received < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kNetWouldBlock : -1;
    return static_cast<long>(received);
}

void Net_Close(NetSocket socket)
{
    if (socket >= 0)
        close(socket);
}

NetSocket Net_Listen(uint16_t port, uint16_t* pPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNetNoSocket;
    const int one = 1;
    // Lets a restarted listener bind its port while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    NetAddress loopback;
    loopback.dwAddress = INADDR_LOOPBACK;
    loopback.wPort = port;
    sockaddr_in sa = MakeSockAddr(loopback);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 64) != 0) {
        close(fd);
        return kNetNoSocket;
    }
    socklen_t length = sizeof sa;
    // With port 0 the system picks the port during bind, so the real number must be read back.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        close(fd);
        return kNetNoSocket;
    }
    if (pPort)
        *pPort = ntohs(sa.sin_port);
    return fd;
}

NetSocket Net_Accept(NetSocket listener)
{
    int fd;
    do {
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return kNetNoSocket;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void Net_SetReceiveTimeout(NetSocket socket, int timeoutMs)
{
    timeval tv;
    tv.tv_sec = timeoutMs / 1000;
    // 2500 ms becomes 2 s and 500000 microseconds.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Advances past each partial send until nothing is left; after false, part of the data may already
// have gone out.
bool Net_SendAll(NetSocket socket, const void* pBytes, size_t length)
{
    const uint8_t* pCursor = static_cast<const uint8_t*>(pBytes);
    while (length > 0) {
        const long sent = Net_Send(socket, pCursor, length);
        if (sent < 0)
            return false;
        if (sent == 0) {
            // Only an error ends the loop; a wait that times out leads to another send attempt.
            if (Net_Wait(socket, false, true, 1000) < 0)
                return false;
            continue;
        }
        pCursor += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}
