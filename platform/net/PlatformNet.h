// The TCP layer under the HTTP client and the test server: IPv4 stream sockets
// that never block the caller for long and never raise SIGPIPE. No socket type
// crosses this interface; a socket is a plain number.
#pragma once

#include <cstddef>
#include <cstdint>

using NetSocket = int;
constexpr NetSocket kNetNoSocket = -1;

// An IPv4 address and port, both in host order.
struct NetAddress {
    uint32_t dwAddress = 0;
    uint16_t wPort = 0;
};

// Outcomes of Net_StartConnect.
constexpr int kNetConnected = 1;   // connected at once
constexpr int kNetInProgress = 0;  // wait for writing, then Net_FinishConnect
constexpr int kNetFailed = -1;

// Net_Recv's value when nothing is waiting on a non-blocking socket.
constexpr long kNetWouldBlock = -2;

// Fills *pAddress with the first IPv4 address of the host (a dotted address is
// taken as it is, a name is looked up) and the port; false when there is none.
[[nodiscard]] bool Net_Resolve(const char* szHost, uint16_t port, NetAddress* pAddress);

// Creates a non-blocking TCP socket and starts connecting it to the address.
// *pSocket is kNetNoSocket after kNetFailed and must be closed otherwise.
[[nodiscard]] int Net_StartConnect(const NetAddress& address, NetSocket* pSocket);

// After an in-progress connect became writable: true when it succeeded.
[[nodiscard]] bool Net_FinishConnect(NetSocket socket);

// Waits at most timeoutMs for the socket to become readable (bRead) or writable
// (bWrite). 1 ready (a closed peer counts as readable), 0 timed out, -1 error
// on the socket.
[[nodiscard]] int Net_Wait(NetSocket socket, bool bRead, bool bWrite, int timeoutMs);

// Sends what the socket takes now: the number of bytes sent (0 when it would
// block), -1 on error. A closed peer is an error, never a signal.
[[nodiscard]] long Net_Send(NetSocket socket, const void* pBytes, size_t length);

// Receives up to length bytes: their number, 0 when the peer closed,
// kNetWouldBlock when nothing is waiting, -1 on error.
[[nodiscard]] long Net_Recv(NetSocket socket, void* pBytes, size_t length);

// Closes the socket; kNetNoSocket is ignored.
void Net_Close(NetSocket socket);

// Listens on 127.0.0.1 at the port (0: any free port); *pPort receives the port
// bound. The socket blocks on accept. kNetNoSocket on failure.
[[nodiscard]] NetSocket Net_Listen(uint16_t port, uint16_t* pPort);

// Accepts one connection as a blocking socket; kNetNoSocket on failure.
[[nodiscard]] NetSocket Net_Accept(NetSocket listener);

// Makes a blocking socket give up a receive after timeoutMs (0: never).
void Net_SetReceiveTimeout(NetSocket socket, int timeoutMs);

// Blocking send of everything (for sockets from Net_Accept): false on error.
[[nodiscard]] bool Net_SendAll(NetSocket socket, const void* pBytes, size_t length);
