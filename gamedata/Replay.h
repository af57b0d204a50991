// The replay recorder and player. A run is recorded as a stream: every 5th
// physics step two bytes (the changes of the two tilt bytes), every 250th step
// also a key frame (table tilt, then each ball's position and velocity, floats).
// A finished run's stream is packed behind an 11-word header
//   "ZTRY", key (5 words), ball count, frame count, "LZHH", LZHUF block size,
//   integrity value (0: none)
// followed by the LZHUF block, and stored in the level's replay database.
// Thread: main.
#pragma once

#include "gamedata/Records.h"
#include "gamedata/ReplayDB.h"

#include <cstddef>
#include <cstdint>

class CLevel;
struct PlayerProfile;

// What the recorder reads from and writes into the physics.
class IReplayWorld {
public:
    virtual ~IReplayWorld() = default;
    virtual int GetBallCount() = 0;
    virtual void GetTiltSample(int8_t* pSample) = 0;        // two bytes, x first
    virtual void SetTiltSample(const int8_t* pSample) = 0;
    virtual void GetTableTilt(float* pTilt) = 0;            // three floats
    virtual void SetTableTilt(const float* pTilt) = 0;
    virtual void GetBall(int index, float* pPos, float* pVel) = 0;
    virtual void SetBall(int index, const float* pPos, const float* pVel) = 0;
};

// The physics the recorder works on (the world's own state unless a test sets
// another one; null restores it).
void Replay_SetWorld(IReplayWorld* pWorld);
IReplayWorld& Replay_GetWorld();

constexpr uint32_t kReplayStreamBytes = 1u << 20;
constexpr uint32_t kReplayHeaderWords = 11;
constexpr uint32_t kReplayHeaderBytes = kReplayHeaderWords * 4;
constexpr int kReplayStepsPerSample = 5;
constexpr int kReplayStepsPerKeyFrame = 250;
// Room the packer leaves beyond the stream for LZHUF's growth on noise.
constexpr uint32_t kReplayPackSlack = 212;
// The largest packed replay there can be: a full stream, its header and the slack.
constexpr uint32_t kReplayMaxPackedBytes = kReplayStreamBytes + kReplayHeaderBytes + kReplayPackSlack;

enum EReplayState { kReplayIdle = 0, kReplayRecording = 1, kReplayPlaying = 2 };

class CReplay {
public:
    CReplay();
    ~CReplay();
    CReplay(const CReplay&) = delete;
    CReplay& operator=(const CReplay&) = delete;

    void SetOwner(CLevel* pLevel, PlayerProfile* pPlayer);
    void StartRecording();
    int RecordFrame();
    void Finish();
    // Packs and stores the finished recording; 0 when nothing was stored.
    int Save();
    int Load(const RecordKey& key);
    int PlayFrame();
    void Rewind();
    void Stop() { m_nState = kReplayIdle; }
    int FindKeyFrame(int step) const;

    void GetKey(RecordKey* pOut) const { *pOut = m_Key; }
    const RecordKey& GetKey() const { return m_Key; }
    float GetTime() const { return static_cast<float>(m_dwTimeMs) * 0.001f; }
    uint32_t GetTimeMs() const { return m_dwTimeMs; }
    int GetStep() const { return m_nStep; }
    int GetFrameCount() const { return m_nFrameCount; }
    int GetBallCount() const { return m_nBallCount; }
    uint32_t GetStreamLength() const { return m_nStreamLength; }
    const uint8_t* GetStream() const { return m_pStream; }
    int IsRecording() const { return m_nState == kReplayRecording; }
    int IsPlaying() const { return m_nState == kReplayPlaying; }
    int IsFinished() const { return m_bFinished; }
    int GetState() const { return m_nState; }

    // Packs the current stream into a replay blob (tracked memory, memFree);
    // null when packing failed. Used by Save and by tests.
    uint8_t* Pack(uint32_t* pSize) const;

private:
    int m_nState = kReplayIdle;
    int m_nStep = 0;
    int m_nBallCount = 0;
    int m_nFrameCount = 0;
    uint8_t* m_pStream = nullptr;  // tracked, kReplayStreamBytes
    uint32_t m_nStreamPos = 0;
    uint32_t m_nStreamLength = 0;  // bytes written, or unpacked on load
    int m_bFinished = 0;
    bool m_bOverflow = false;
    int8_t m_LastTilt[2] = {0, 0};
    CLevel* m_pOwnerLevel = nullptr;
    PlayerProfile* m_pOwnerPlayer = nullptr;
    uint32_t m_dwTimeMs = 0;
    RecordKey m_Key = {};
};

extern CReplay g_Replay;
extern CReplayDB g_TutorialReplayDB;

// The database CReplay::Load reads a key from: the tutorials' for a
// demonstration key {level, 1, 2, 3, time}, else the level's own; null when
// there is no level.
const CReplayDB* Replay_FindDatabase(const RecordKey& key, const CLevel* pLevel);

// The integrity value of an LZHUF block: a hash of its whole 32-bit
// little-endian words (a final partial word is left out).
uint32_t ReplayChecksum(const uint8_t* pBlock, size_t size);

// Checks a packed replay against the key and the level's ball count and unpacks
// its stream into pStream (capacity kReplayStreamBytes). Returns the unpacked
// size, or -1 when the blob is refused (also when its LZHUF block ends before
// its stream does). Exposed for the fuzz target.
int64_t UnpackReplay(const uint8_t* pBlob, size_t size, const RecordKey& key, int nLevelBalls, uint8_t* pStream,
                     uint32_t* pFrameCount);

// Checks a packed replay that came from elsewhere before it is stored under the
// key: no larger than a replay can be, of that key, with a ball count a level
// may have, and unpacking to exactly the stream its frames and balls make.
// (The level's own ball count is checked when the replay is played.)
bool CheckPackedReplay(const uint8_t* pBlob, size_t size, const RecordKey& key);
