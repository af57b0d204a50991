// The game server's address: a host and port with a default, kept apart from
// the options block and replaceable (by a setting or a test) before a task
// starts. The pages on it are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kNetSyncPage[] = "/_net/zenthar.php";
constexpr char kNetBugReportPage[] = "/_net/bugreport.php";
// The reserved ".example" name resolves nowhere, so nothing leaves the machine
// until a real server is configured.
constexpr char kNetDefaultHost[] = "server.zenthar.example";
constexpr uint16_t kNetDefaultPort = 80;

// Sets the server; a null or empty host or a port of 0 restores the default.
void NetServer_SetAddress(const char* szHost, uint16_t port);

// The current host and port.
std::string NetServer_GetHost();
uint16_t NetServer_GetPort();

// "http://host:port" followed by the page, for CHttpClient::Request.
std::string NetServer_PageUrl(const char* szPage);

// The user's setting of the address: one line "host" or "host:port" in this
// file of the user's data folder.
constexpr char kNetServerFile[] = "Server.txt";
// Longest address accepted, in characters ("host:port").
constexpr size_t kNetAddressMaxLength = 260;

// Parses "host" or "host:port" (length bytes, no terminator needed). The host is
// 1 to 253 letters, digits, '.' and '-', not starting with '.' or '-'; the port,
// when given, is 1 to 65535 in decimal digits, else the default port. Blanks and
// line ends around the address are ignored. On anything else (an empty text, a
// second line, other characters, a longer text) returns false and leaves the
// outputs untouched.
bool NetServer_ParseAddress(const char* pText, size_t length, std::string* pHost, uint16_t* pPort);

// Thread: main, at start-up before any task runs. Sets the address from
// kNetServerFile in szUserFolder when it holds a valid address, then from
// ZENTHAR_SERVER when that is set and valid. A missing file keeps the default; a
// bad file or variable is logged and ignored.
void NetServer_LoadSetting(const char* szUserFolder);
