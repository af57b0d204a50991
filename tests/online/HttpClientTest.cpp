// The HTTP client against a scripted loopback peer: the exact request bytes,
// status and length checks, caps, time-outs and cancelling.
#include "online/HttpClient.h"
#include "online/NetServer.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Checks the client from outside over real sockets: a test scripts one answer per expected
// connection, starts a request, polls until it has finished, then compares the state, the body and
// the bytes the peer recorded. A start call only reports that the request began, and later
// failures show in the state, so WaitFinished comes before the final checks. The server is
// declared before the client, so the client is destroyed first and the peer's thread is joined
// after it. URL parsing, header building and page URLs are checked by direct calls without a
// connection.
const char kAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
    "application/msword, application/vnd.ms-powerpoint, */*\r\n";

// Polls like the tasks do, with a bound so a broken client fails the test instead of hanging it.
uint32_t WaitFinished(CHttpClient& client, int limitMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!client.IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. After a
    // time-out the state is still returned, so the caller's own comparison fails as well.
    EXPECT_TRUE(client.IsDone());
    return client.GetState();
}

std::string Body(CHttpClient& client)
{
    const uint8_t* pData = nullptr;
    size_t length = 0;
    if (!client.GetResponse(&pData, &length))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(pData), length);
}

// The length is taken from the body, so the two agree: Ok("abc") announces 3 and is 41 bytes long,
// 38 of them header.
std::string Ok(const std::string& body)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(HttpClient, ParsesUrls)
{
    // Scheme and host come back in upper case while the path keeps its case, query included. A
    // missing port becomes 80, for ftp too. The rejected ports (0, 70000 above the 16-bit range,
    // and 8a) still leave the other parts filled in and the port at 80.
    const struct {
        const char* szUrl;
        bool bOk;
        const char* szScheme;
        const char* szHost;
        const char* szPath;
        uint16_t port;
    } cases[] = {
        {"http://host:81/page", true, "HTTP", "HOST", "/page", 81},
        {"http://Example.org/_net/Zenthar.php?a=B", true, "HTTP", "EXAMPLE.ORG", "/_net/Zenthar.php?a=B", 80},
        {"http://127.0.0.1", true, "HTTP", "127.0.0.1", "", 80},
        {"ftp://host/x", true, "FTP", "HOST", "/x", 80},
        {"http://host:0/x", false, "HTTP", "HOST", "/x", 80},
        {"http://host:70000/x", false, "HTTP", "HOST", "/x", 80},
        {"http://host:8a/x", false, "HTTP", "HOST", "/x", 80},
    };
    for (const auto& c : cases) {
        char szScheme[20], szHost[256], szPath[1024];
        // Starts at 0 so that an expected 80 must have been written by ParseUrl.
        uint16_t port = 0;
        EXPECT_EQ(ParseUrl(c.szUrl, szScheme, szHost, szPath, &port), c.bOk) << c.szUrl;
        EXPECT_STREQ(szScheme, c.szScheme) << c.szUrl;
        EXPECT_STREQ(szHost, c.szHost) << c.szUrl;
        EXPECT_STREQ(szPath, c.szPath) << c.szUrl;
        EXPECT_EQ(port, c.port) << c.szUrl;
    }
}

TEST(HttpClient, BuildsTheExactRequestHeader)
{
    DataBuffer header;
    CHttpClient::BuildRequestHeader("HOST", "/_net/zenthar.php", 12, header);
    EXPECT_EQ(std::string(header.GetText()),
              std::string("POST /_net/zenthar.php HTTP/1.0\r\n") + kAccept +
                  "Accept-Language: en-us\r\n"
                  "User-Agent: Mozilla/4.0\r\n"
                  "Content-type: application/octet-stream\r\n"
                  "Content-Length: 12\r\n"
                  "Host: HOST\r\n"
                  "\r\n");
    // A body length of 0 turns the request into a GET and drops both Content lines. The buffer
    // still holds the POST header here, so the comparison also proves that a second build replaces
    // the text instead of appending to it.
    CHttpClient::BuildRequestHeader("HOST", "/", 0, header);
    EXPECT_EQ(std::string(header.GetText()),
              std::string("GET / HTTP/1.0\r\n") + kAccept + "Accept-Language: en-us\r\nUser-Agent: Mozilla/4.0\r\nHost: HOST\r\n\r\n");
}

TEST(HttpClient, PostsTheBodyAndReturnsTheReply)
{
    CLoopbackServer server({{Ok("reply bytes")}});
    CHttpClient client;
    // The length is passed because the body contains a zero byte; built from the literal alone,
    // the string would end after two bytes.
    const std::string body("\x01\x02\x00\x03", 4);
    ASSERT_EQ(client.Request(server.Url("/_net/zenthar.php").c_str(), body.data(), body.size()), 1);
    EXPECT_EQ(WaitFinished(client), kHttpDone);
    EXPECT_EQ(Body(client), "reply bytes");
    // The peer stores a request before it answers, so a client that is done implies the record is
    // there.
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    DataBuffer header;
    // The Host line is expected without the port, although the URL names one.
    CHttpClient::BuildRequestHeader("127.0.0.1", "/_net/zenthar.php", 4, header);
    EXPECT_EQ(requests[0], std::string(header.GetText()) + body);
    EXPECT_EQ(client.GetBytesSent(), requests[0].size());
    // Both counters include the headers: this reply counts as 50 bytes, 39 of header and 11 of
    // body.
    EXPECT_EQ(client.GetBytesReceived(), Ok("reply bytes").size());
}

TEST(HttpClient, EmptyBodyOrNoPathIsAGetOfTheRoot)
{
    CLoopbackServer server({{Ok("a")}, {Ok("b")}});
    CHttpClient client;
    ASSERT_EQ(client.Request(server.Url("").c_str(), "", 0), 1);
    EXPECT_EQ(WaitFinished(client), kHttpDone);
    // The same client may start again once its last request has finished. The peer hands out
    // answers in connection order, so this one gets "b".
    ASSERT_EQ(client.Get(server.Url("/Page").c_str()), 1);
    EXPECT_EQ(WaitFinished(client), kHttpDone);
    EXPECT_EQ(Body(client), "b");
    const auto requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(requests[0].rfind("GET / HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(requests[0].find("Content-Length"), std::string::npos);
    EXPECT_EQ(requests[0].find("Content-type"), std::string::npos);
    EXPECT_EQ(requests[1].rfind("GET /Page HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(requests[0].find("Accept-Encoding"), std::string::npos);
}

TEST(HttpClient, AnotherSchemeFailsWithoutConnecting)
{
    CLoopbackServer server({{Ok("x")}});
    CHttpClient client;
    // Written out by hand because the server's Url() gives http only. The port is a live one, so a
    // connection attempt would reach the peer and be counted.
    const std::string url = "ftp://127.0.0.1:" + std::to_string(server.GetPort()) + "/x";
    ASSERT_EQ(client.Get(url.c_str()), 1);
    EXPECT_EQ(WaitFinished(client), kHttpFailed);
    EXPECT_EQ(server.GetConnections(), 0);
    EXPECT_EQ(Body(client), "<none>");
}

TEST(HttpClient, AcceptsOnlyACompleteReplyWithStatus200)
{
    // The filler alone is as long as the header cap, so with the status line added the header must
    // exceed it. The reply is otherwise valid, which leaves the cap as the reason to fail.
    const std::string bigHeader = "HTTP/1.0 200 OK\r\nX: " + std::string(kHttpMaxHeader, 'a') + "\r\n\r\nbody";
    // The peer closes after each answer. That close ends a reply without a length successfully,
    // but fails one that still owes bytes, such as 5 of 10. Extra bytes past the length are
    // dropped, and a repeated length passes only if both values agree.
    const struct {
        const char* szWhat;
        std::string sReply;
        uint32_t state;
        const char* szBody;
    } cases[] = {
        {"200 with length", Ok("abc"), kHttpDone, "abc"},
        {"200 read to close", "HTTP/1.1 200 OK\r\nServer: t\r\n\r\nto the end", kHttpDone, "to the end"},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", kHttpDone, "hi"},
        {"lower-case length name", "HTTP/1.0 200 OK\r\ncontent-length: 2\r\n\r\nhi", kHttpDone, "hi"},
        {"length shorter than sent", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi there", kHttpDone, "hi"},
        {"404", "HTTP/1.0 404 Not Found\r\nContent-Length: 1\r\n\r\nx", kHttpFailed, "<none>"},
        {"2000 is not 200", "HTTP/1.0 2000 OK\r\n\r\nx", kHttpFailed, "<none>"},
        {"no status line", "Content-Length: 1\r\n\r\nx", kHttpFailed, "<none>"},
        {"garbage", "\x89PNG garbage without any line end", kHttpFailed, "<none>"},
        {"nothing", "", kHttpFailed, "<none>"},
        {"body cut short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort", kHttpFailed, "<none>"},
        {"header cut short", "HTTP/1.0 200 OK\r\nContent-Len", kHttpFailed, "<none>"},
        {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\nx", kHttpFailed, "<none>"},
        {"two lengths that differ", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", kHttpFailed,
         "<none>"},
        {"one length twice", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nxy", kHttpDone, "xy"},
        {"length over the cap", "HTTP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\nx", kHttpFailed, "<none>"},
        {"header over the cap", bigHeader, kHttpFailed, "<none>"},
    };
    for (const auto& c : cases) {
        CLoopbackServer server({{c.sReply}});
        CHttpClient client;
        ASSERT_EQ(client.Request(server.Url("/p").c_str(), "q", 1), 1);
        EXPECT_EQ(WaitFinished(client), c.state) << c.szWhat;
        EXPECT_EQ(Body(client), c.szBody) << c.szWhat;
    }
}

TEST(HttpClient, HonouredLengthDoesNotWaitForTheClose)
{
    // The second value holds the connection open until the server is destroyed, so a client that
    // read on to the close would miss the 2 s limit below.
    CLoopbackServer server({{Ok("done"), true}});
    CHttpClient client;
    ASSERT_EQ(client.Get(server.Url("/p").c_str()), 1);
    EXPECT_EQ(WaitFinished(client, 2000), kHttpDone);
    EXPECT_EQ(Body(client), "done");
}

TEST(HttpClient, CancelEndsAStalledReplyAtOnce)
{
    // Promises 100 bytes and sends 4, then stays open, so only the cancel can end the request this
    // early.
    CLoopbackServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npart", true}});
    CHttpClient client;
    ASSERT_EQ(client.Get(server.Url("/p").c_str()), 1);
    // Gives the client time to get into its wait for the rest of the body.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(client.GetState(), kHttpBusy);
    EXPECT_EQ(client.Request(server.Url("/p").c_str(), "x", 1), 0) << "a busy client refuses a second request";
    const auto start = std::chrono::steady_clock::now();
    client.Cancel();
    EXPECT_EQ(WaitFinished(client), kHttpCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(Body(client), "<none>");
}

TEST(HttpClient, CancellingAFinishedRequestMarksItFailed)
{
    CLoopbackServer server({{Ok("x")}});
    CHttpClient client;
    ASSERT_EQ(client.Get(server.Url("/p").c_str()), 1);
    ASSERT_EQ(WaitFinished(client), kHttpDone);
    // Cancelling after the end gives kHttpFailed, not kHttpCancelled, and the body that was ready
    // can no longer be read.
    client.Cancel();
    EXPECT_EQ(client.GetState(), kHttpFailed);
    EXPECT_EQ(Body(client), "<none>");
}

TEST(HttpClient, StalledReplyTimesOut)
{
    // The blank line that ends a header never arrives, so the client stalls inside the header.
    CLoopbackServer server({{"HTTP/1.0 200 OK\r\n", true}});
    CHttpClient client;
    client.SetTimeouts(0, 300);
    ASSERT_EQ(client.Get(server.Url("/p").c_str()), 1);
    EXPECT_EQ(WaitFinished(client, 3000), kHttpFailed);
}

TEST(HttpClient, ADrippedReplyFailsWithinABoundedTime)
{
    // One byte every 100 ms never trips a stall limit of 300 ms; the reply
    // must still end, in the header and in the body alike.
    const std::string reply = Ok(std::string(400, 'b'));
    const struct {
        const char* szWhat;
        size_t dripFrom;
    } cases[] = {
        {"dripped header", 0},
        {"dripped body", reply.size() - 400},
    };
    for (const auto& c : cases) {
        CLoopbackServer server({{reply, false, 100, c.dripFrom}});
        CHttpClient client;
        client.SetTimeouts(0, 300);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(client.Request(server.Url("/p").c_str(), "q", 1), 1);
        EXPECT_EQ(WaitFinished(client, 5000), kHttpFailed) << c.szWhat;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << c.szWhat;
        EXPECT_EQ(Body(client), "<none>") << c.szWhat;
    }
}

TEST(HttpClient, RefusedConnectionFails)
{
    uint16_t port = 0;
    // Listening on port 0 lets the system choose a free port. Closing the listener then leaves a
    // port number on which nothing answers.
    const NetSocket listener = Net_Listen(0, &port);
    ASSERT_NE(listener, kNetNoSocket);
    Net_Close(listener);
    CHttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/p";
    ASSERT_EQ(client.Get(url.c_str()), 1);
    EXPECT_EQ(WaitFinished(client), kHttpFailed);
}

TEST(NetServer, BuildsPageUrlsFromTheSetting)
{
    NetServer_SetAddress("127.0.0.1", 8123);
    EXPECT_EQ(NetServer_PageUrl(kNetSyncPage), "http://127.0.0.1:8123/_net/zenthar.php");
    // A null host and port 0 select the defaults, which also clears the test address for whatever
    // runs next. The page URL spells out the port even when it is 80.
    NetServer_SetAddress(nullptr, 0);
    EXPECT_EQ(NetServer_GetHost(), kNetDefaultHost);
    EXPECT_EQ(NetServer_PageUrl(kNetBugReportPage), std::string("http://") + kNetDefaultHost + ":80/_net/bugreport.php");
}
