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
