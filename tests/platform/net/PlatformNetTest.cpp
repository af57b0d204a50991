// The TCP layer over loopback: resolve, non-blocking connect, waits, and a
// closed peer reported without a signal.
#include "platform/net/PlatformNet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Gives the tests a connected client socket whether the connect completes at once or is still in
// progress. In the second case the socket is waited on until writable, and Net_FinishConnect then
// tells whether the connection was made.
NetSocket ConnectTo(uint16_t port)
{
    NetAddress address;
    EXPECT_TRUE(Net_Resolve("127.0.0.1", port, &address));
    NetSocket socket = kNetNoSocket;
    const int started = Net_StartConnect(address, &socket);
    EXPECT_NE(started, kNetFailed);
    if (started == kNetInProgress) {
        EXPECT_EQ(Net_Wait(socket, false, true, 2000), 1);
        EXPECT_TRUE(Net_FinishConnect(socket));
    }
    return socket;
}

}  // namespace

TEST(PlatformNet, ResolvesDottedAddressesAndRefusesEmptyNames)
{
    NetAddress address;
    ASSERT_TRUE(Net_Resolve("127.0.0.1", 81, &address));
    // The address is held with its first part in the highest byte: 127 is 0x7F and the final 1 is
    // the lowest byte.
    EXPECT_EQ(address.dwAddress, 0x7F000001u);
    EXPECT_EQ(address.wPort, 81);
    EXPECT_FALSE(Net_Resolve("", 80, &address));
    EXPECT_FALSE(Net_Resolve(nullptr, 80, &address));
}

TEST(PlatformNet, ExchangesBytesOverLoopback)
{
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, which comes back through the pointer, so no fixed
    // number can clash.
    const NetSocket listener = Net_Listen(0, &port);
    ASSERT_NE(listener, kNetNoSocket);
    ASSERT_NE(port, 0);
    std::thread server([&] {
        const NetSocket peer = Net_Accept(listener);
        char buffer[5] = {};
        size_t got = 0;
        // TCP keeps no message borders, so the five bytes may come as 2 and then 3; each pass asks
        // only for the rest.
        while (got < 5) {
            const long n = Net_Recv(peer, buffer + got, 5 - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        EXPECT_EQ(std::string(buffer, got), "hello");
        EXPECT_TRUE(Net_SendAll(peer, "world", 5));
        // Closing here is what ends the client's reply loop, which reads until a result of 0.
        Net_Close(peer);
    });
    const NetSocket client = ConnectTo(port);
    ASSERT_NE(client, kNetNoSocket);
    static constexpr char kHello[] = "hello";
    size_t sent = 0;
    while (sent < 5) {
        const long n = Net_Send(client, kHello + sent, 5 - sent);
        ASSERT_GE(n, 0);
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[16];
    for (;;) {
        ASSERT_EQ(Net_Wait(client, true, false, 2000), 1);
        const long n = Net_Recv(client, buffer, sizeof buffer);
        // A wait can report ready and the read still find nothing, so this result is retried
        // before negative values count as errors.
        if (n == kNetWouldBlock)
            continue;
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(reply, "world");
    // The peer is gone: sending must fail (eventually) rather than raise SIGPIPE.
    long result = 0;
    // The first sends after the peer closes can succeed, because the system only queues the byte;
    // the error shows once the peer's reset arrives. Hence up to 100 tries, stopping at the first
    // failure.
    for (int i = 0; i < 100 && result >= 0; ++i)
        result = Net_Send(client, "x", 1);
    EXPECT_LT(result, 0);
    // A thread must be joined before its object is destroyed, or the program terminates.
    server.join();
    Net_Close(client);
    Net_Close(listener);
}

TEST(PlatformNet, ConnectToAClosedPortFails)
{
    uint16_t port = 0;
    const NetSocket listener = Net_Listen(0, &port);
    ASSERT_NE(listener, kNetNoSocket);
    // Listening and closing at once yields a port number that nothing listens on any more.
    Net_Close(listener);
    NetAddress address;
    ASSERT_TRUE(Net_Resolve("127.0.0.1", port, &address));
    NetSocket socket = kNetNoSocket;
    const int started = Net_StartConnect(address, &socket);
    if (started == kNetInProgress) {
        const int ready = Net_Wait(socket, false, true, 2000);
        // The refusal may surface in the wait or only when the connect is finished, so either one
        // counts.
        EXPECT_TRUE(ready < 0 || !Net_FinishConnect(socket));
    } else {
        EXPECT_EQ(started, kNetFailed);
    }
    Net_Close(socket);
}

TEST(PlatformNet, WaitTimesOutWhenNothingArrives)
{
    uint16_t port = 0;
    const NetSocket listener = Net_Listen(0, &port);
    ASSERT_NE(listener, kNetNoSocket);
    // The system completes the connection from the listen queue, so no accept is needed and nobody
    // sends anything.
    const NetSocket client = ConnectTo(port);
    // A timeout is 0, distinct from the 1 of a ready socket.
    EXPECT_EQ(Net_Wait(client, true, false, 50), 0);
    char byte;
    EXPECT_EQ(Net_Recv(client, &byte, 1), kNetWouldBlock);
    Net_Close(client);
    Net_Close(listener);
}
