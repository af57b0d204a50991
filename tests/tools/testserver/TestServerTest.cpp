// The test server itself, over real HTTP: control pages, the report page and
// one protocol round trip.
#include "tests/online/TestServerProcess.h"

#include "foundation/Chunk.h"

#include <gtest/gtest.h>

// Starts the server as a process of its own and checks that what goes in by one route comes out by
// another: a posted report through the control page, a seeded record and a new account through the
// dump. The login is built with ChunkWriter and its answer read with ChunkReader.
TEST(TestServer, StoresBugReportsAndAnswersTheProtocol)
{
    CTestServerProcess server;
    ASSERT_TRUE(server.IsRunning());
    EXPECT_EQ(server.Control("/_net/bugreport.php", "BugReport\nline"), "OK");
    EXPECT_EQ(server.Control("/_control/bugreport?index=0"), "BugReport\nline");
    ASSERT_TRUE(server.Seed("record 7 5000 70000 100 1234\n"));
    EXPECT_NE(server.Seed("nonsense\n"), true);

    ChunkWriter writer;
    writer.BeginChunk(3);  // login, new account
    writer.WriteU32(0);
    writer.WriteString("");
    writer.BeginChunk(255);
    writer.EndChunk();
    // The length is passed explicitly because the chunk data holds zero bytes.
    const std::string reply =
        server.Control("/_net/zenthar.php", std::string(reinterpret_cast<const char*>(writer.GetData()), writer.GetLength()));
    ChunkReader reader;
    ASSERT_TRUE(reader.Load(reply.data(), reply.size()));
    // The reply has one 32-bit value ahead of its first chunk; it must be read before NextChunk.
    reader.ReadU32();
    ASSERT_EQ(reader.NextChunk(), 4u);
    const uint32_t install = reader.ReadU32();
    const uint32_t game = reader.ReadU32();
    EXPECT_NE(install, 0u);
    EXPECT_NE(game, 0u);
    const std::string dump = server.Dump();
    EXPECT_NE(dump.find("install " + std::to_string(install) + " " + std::to_string(game)), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 7 5000 70000 100 1234"), std::string::npos) << dump;
    EXPECT_NE(dump.find("bugreports 1"), std::string::npos) << dump;
}
