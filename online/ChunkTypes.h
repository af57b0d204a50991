// The chunk types of the protocol spoken with the game server, and their names
// for the log.
#pragma once

#include <cstdint>

constexpr uint32_t CHUNK_END = 255;
constexpr uint32_t CHUNK_HELLO = 0;
constexpr uint32_t CHUNK_HELLO_ACK = 1;
constexpr uint32_t CHUNK_HELLO_REJ = 2;
constexpr uint32_t CHUNK_LOGIN = 3;
constexpr uint32_t CHUNK_LOGIN_ACK = 4;
constexpr uint32_t CHUNK_LOGIN_REJ = 5;
constexpr uint32_t CHUNK_REGISTERPLAYER = 6;
constexpr uint32_t CHUNK_REGISTERPLAYER_ACK = 7;
constexpr uint32_t CHUNK_REGISTERPLAYER_REJ = 8;
constexpr uint32_t CHUNK_LOCAL_BT_LIST = 9;
constexpr uint32_t CHUNK_LOCAL_BT_LIST_ACK = 10;
constexpr uint32_t CHUNK_REQUEST_WORLD_BT_LIST = 11;
constexpr uint32_t CHUNK_WORLD_BT_LIST = 12;
constexpr uint32_t CHUNK_REQUEST_REPLAY_LIST = 13;
constexpr uint32_t CHUNK_REPLAY = 14;
constexpr uint32_t CHUNK_REQUEST_PLAYERNAMES_LIST = 15;
constexpr uint32_t CHUNK_PLAYERNAMES_LIST = 16;
constexpr uint32_t CHUNK_REQUEST_PLAYER_STATS = 17;
constexpr uint32_t CHUNK_PLAYER_STATS = 18;
constexpr uint32_t CHUNK_RESET_SYNC = 19;
constexpr uint32_t CHUNK_REQUEST_UPDATES_LIST = 20;
constexpr uint32_t CHUNK_UPDATES_LIST = 21;
constexpr uint32_t CHUNK_REQUEST_UPDATE = 22;
constexpr uint32_t CHUNK_UPDATE = 23;
constexpr uint32_t CHUNK_REQUEST_DOWNLOAD = 24;
constexpr uint32_t CHUNK_DOWNLOAD = 25;
constexpr uint32_t CHUNK_REQUEST_DUPLICATE = 29;
constexpr uint32_t CHUNK_REQUEST_RESEND = 30;
constexpr uint32_t CHUNK_INFO = 31;
constexpr uint32_t CHUNK_DELETE_RECORD = 33;
constexpr uint32_t CHUNK_DELETE_RECORD_ACK = 34;
constexpr uint32_t CHUNK_WORK_REGISTER_LEVELS = 254;
constexpr uint32_t CHUNK_WORK_UPLOAD_UPDATES = 253;

// The version word that opens every HELLO.
constexpr uint32_t kHelloVersion = 257;

struct ChunkNameRow {
    uint32_t id;
    char name[32];
};
extern const ChunkNameRow ChunkNameTable[];
extern const int kChunkNameCount;

// The chunk's name, or "" for a type not in the table.
const char* ChunkName(uint32_t type);
