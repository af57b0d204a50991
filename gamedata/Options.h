// The options block g_Options: 60 little-endian words kept at the start of the
// settings payload, with its defaults and the stack of saved copies that the
// options screen and the start-up switches commit or cancel.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer;

struct Options {
    uint32_t dwWidth;                // 0: full-screen width
    uint32_t dwHeight;               // 1
    uint32_t dwBpp;                  // 2: full-screen colour depth
    int32_t nPlayer;                 // 3: index of the selected local profile
    float fMusicVolume;              // 4
    float fSoundVolume;              // 5
    uint32_t bInvertY;               // 6
    float fSensitivity;              // 7
    uint32_t bFullscreen;            // 8
    float fDetail;                   // 9: mesh detail
    uint32_t bFullscreenCursor;      // 10
    uint32_t bDrawMirror;            // 11
    uint32_t nBallMode;              // 12: shadow mode
    uint32_t dwDataVersion;          // 13: data stamp of every record file and replay database
    uint32_t syncCount;              // 14: HELLO chunks sent
    uint32_t nAutoSync;              // 15: 0 off, 1 daily, 2 weekly
    uint32_t nMaxGlobalRecords;      // 16: global chart cap
    uint32_t nMaxReplayRequests;     // 17
    uint32_t nLoadSteps;             // 18: loading steps of the last loading screen
    uint32_t nLoadSteps2;            // 19: written with word 18, not read
    uint32_t dwReserved20;           // 20
    int32_t rcWindow[4];             // 21-24: left, top, right, bottom
    uint32_t dwReserved25;           // 25
    float fTaskTimes[4];             // 26-29: online task phase estimates (s)
    uint64_t ftLastSync;             // 30-31: file time of the last successful sync
    uint64_t ftLastAutoSyncCheck;    // 32-33
    uint32_t dwReserved34[2];        // 34-35
    uint32_t nStarts;                // 36
    uint32_t nRunsStarted;           // 37
    uint32_t nRunsFinished;          // 38
    uint32_t nOwnReplaysWatched;     // 39
    uint32_t nOtherReplaysWatched;   // 40
    uint32_t nSyncCounters[4];       // 41-44: kept by the synchronisation
    uint32_t nPackDownloadsStarted;  // 45
    uint32_t nPackDownloadsFinished; // 46
    uint32_t bAccountsLost;          // 47: 1 while the data stamp outlived a lost player section (see LoadConfig)
    uint32_t nReplayDBCompactions;   // 48: counted up to 255
    uint32_t nBytesSent;             // 49
    uint32_t nBytesReceived;         // 50
    char szController[36];           // 51-59: preferred tilt controller, NUL-terminated
};

constexpr size_t kOptionsBytes = 240;
static_assert(sizeof(Options) == kOptionsBytes, "the options block is 60 words");
static_assert(offsetof(Options, dwDataVersion) == 13 * 4);
static_assert(offsetof(Options, rcWindow) == 21 * 4);
static_assert(offsetof(Options, ftLastSync) == 30 * 4);
static_assert(offsetof(Options, nStarts) == 36 * 4);
static_assert(offsetof(Options, nReplayDBCompactions) == 48 * 4);
static_assert(offsetof(Options, szController) == 51 * 4);

extern Options g_Options;
// The constant default block (its data stamp is never used: a reset draws one).
extern const Options g_DefaultOptions;

constexpr int kOptionStackDepth = 5;

// Copies the default block into g_Options and draws a new data stamp.
void ResetOptions();

// Takes 240 bytes from the payload; the position after them, or null when fewer remain.
const uint8_t* ReadOptions(const uint8_t* pPayload, size_t size);

// Appends the 240 bytes of g_Options; false when the heap failed.
[[nodiscard]] bool WriteOptions(DataBuffer& buffer);

// Saves a copy of g_Options (at most 5 deep; a sixth push is ignored).
void PushOptions();

// Commit 1: every copy still on the stack takes g_Options, then the settings are
// saved. Commit 0: g_Options goes back to the copy just popped. Nothing on an
// empty stack.
void PopOptions(int commit);

int GetOptionsDepth();

// Counts a replay-database compaction (up to 255).
void CountReplayDBCompaction();

// Test seam: the data stamp source (null restores the random generator).
void Options_SetStampSourceForTests(uint32_t (*pSource)());
