// The server address setting: the address syntax, the user's file and the
// variable that overrides it.
#include "online/NetServer.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks how a host with an optional port is parsed, and which of the built-in default, the user's
// file and the environment variable decides the server address. The parser tests call
// NetServer_ParseAddress directly on tables and on texts at the length limits. The setting tests
// write the file or set the variable, call NetServer_LoadSetting again after each change and read
// the result through the getters. That address is shared by the whole process, which is why the
// fixture restores it around each test.
struct AddressCase {
    const char* text;
    bool valid;
    const char* host;
    uint16_t port;
};

// Puts the default back and clears the variable, whatever a test did.
class NetServerSetting : public ::testing::Test {
protected:
    // A variable already set in the shell that runs the tests would override the file and spoil
    // the cases that rely on the file or the default.
    void SetUp() override { unsetenv("ZENTHAR_SERVER"); }
    void TearDown() override
    {
        unsetenv("ZENTHAR_SERVER");
        NetServer_SetAddress(nullptr, 0);
    }
    std::string Folder() const { return m_Folder.Path() + "/"; }

    CTestFolder m_Folder;
};

}  // namespace

TEST(NetServerAddress, ParsesHostAndOptionalPort)
{
    // Blanks and line ends around the address are dropped, but one inside it makes the text
    // invalid. A port is 1 to 65535, in digits alone.
    const AddressCase cases[] = {
        {"play.example.org", true, "play.example.org", kNetDefaultPort},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"  host-1.example:1 \r\n", true, "host-1.example", 1},
        {"localhost:65535\n", true, "localhost", 65535},
        {"Upper.Case.Example", true, "Upper.Case.Example", kNetDefaultPort},
        {"", false, nullptr, 0},
        {" \r\n", false, nullptr, 0},
        {":80", false, nullptr, 0},
        {"host:", false, nullptr, 0},
        {"host:0", false, nullptr, 0},
        {"host:65536", false, nullptr, 0},
        {"host:0080x", false, nullptr, 0},
        {"host:1234567", false, nullptr, 0},
        {"host:+80", false, nullptr, 0},
        {"host:80:81", false, nullptr, 0},
        {"-host", false, nullptr, 0},
        {".host", false, nullptr, 0},
        {"host/page", false, nullptr, 0},
        {"user@host", false, nullptr, 0},
        {"ho st", false, nullptr, 0},
        {"host\nother", false, nullptr, 0},
        {"[::1]:80", false, nullptr, 0},
        {"h\xc3\xa9te", false, nullptr, 0},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        // These values must survive a failed parse: the outputs are written on success and
        // otherwise left as they were.
        std::string host = "kept";
        uint16_t port = 7;
        EXPECT_EQ(NetServer_ParseAddress(c.text, std::strlen(c.text), &host, &port), c.valid);
        EXPECT_EQ(host, c.valid ? c.host : "kept");
        EXPECT_EQ(port, c.valid ? c.port : 7);
    }
}

TEST(NetServerAddress, LengthIsBoundedAndTheTextNeedsNoTerminator)
{
    // The host has a limit of its own: 253 characters pass and 254 fail. With ":65535" the text
    // grows to 259 characters and still passes, so the port does not count towards the host's
    // limit.
    const std::string longest(253, 'a');
    // Both outputs may be null when the caller just wants to know whether the text is valid.
    EXPECT_TRUE(NetServer_ParseAddress(longest.data(), longest.size(), nullptr, nullptr));
    const std::string tooLong(254, 'a');
    EXPECT_FALSE(NetServer_ParseAddress(tooLong.data(), tooLong.size(), nullptr, nullptr));
    const std::string withPort = longest + ":65535";
    EXPECT_TRUE(NetServer_ParseAddress(withPort.data(), withPort.size(), nullptr, nullptr));
    const std::string overLimit = std::string(kNetAddressMaxLength + 1, 'a');
    EXPECT_FALSE(NetServer_ParseAddress(overLimit.data(), overLimit.size(), nullptr, nullptr));
    // Only the given bytes count: what follows them is not read.
    const char text[] = "host.example:81garbage";
    std::string host;
    uint16_t port = 0;
    // 15 is the 12 characters of "host.example" plus the 3 of ":81". Reading further would take
    // "garbage" into the port and fail.
    ASSERT_TRUE(NetServer_ParseAddress(text, 15, &host, &port));
    EXPECT_EQ(host, "host.example");
    EXPECT_EQ(port, 81);
    EXPECT_FALSE(NetServer_ParseAddress(nullptr, 0, &host, &port));
}

TEST_F(NetServerSetting, TheFileSetsTheAddressAndABadOneKeepsTheDefault)
{
    NetServer_LoadSetting(Folder().c_str());  // no file
    EXPECT_EQ(NetServer_GetHost(), kNetDefaultHost);
    EXPECT_EQ(NetServer_GetPort(), kNetDefaultPort);

    // The last text is longer than an address may be, so a reader that cut it to fit its buffer
    // would wrongly accept a host of many letters.
    const std::string bad[] = {"", "two words\n", "host:99999\n", "host\nsecond.example\n",
                               std::string(kNetAddressMaxLength + 20, 'a') + "\n"};
    for (const std::string& text : bad) {
        CTestFolder::WriteAll(m_Folder.Path(kNetServerFile), text);
        NetServer_LoadSetting(Folder().c_str());
        EXPECT_EQ(NetServer_GetHost(), kNetDefaultHost) << text;
        EXPECT_EQ(NetServer_GetPort(), kNetDefaultPort) << text;
    }

    CTestFolder::WriteAll(m_Folder.Path(kNetServerFile), "sync.example.net:8081\r\n");
    NetServer_LoadSetting(Folder().c_str());
    // The host and port appear in the page address without the line end that the file had.
    EXPECT_EQ(NetServer_PageUrl(kNetSyncPage), "http://sync.example.net:8081/_net/zenthar.php");
}

TEST_F(NetServerSetting, TheVariableOverridesTheFileUnlessItIsBad)
{
    CTestFolder::WriteAll(m_Folder.Path(kNetServerFile), "file.example");
    // The file names another host and no port, so both values show which source was used.
    setenv("ZENTHAR_SERVER", "127.0.0.1:9000", 1);
    NetServer_LoadSetting(Folder().c_str());
    EXPECT_EQ(NetServer_GetHost(), "127.0.0.1");
    EXPECT_EQ(NetServer_GetPort(), 9000);

    setenv("ZENTHAR_SERVER", "127.0.0.1:port", 1);
    NetServer_LoadSetting(Folder().c_str());
    // A bad port discards the variable as a whole: its host is not used either, and the port is
    // the file's default, not the 9000 of the earlier load.
    EXPECT_EQ(NetServer_GetHost(), "file.example");
    EXPECT_EQ(NetServer_GetPort(), kNetDefaultPort);
}
