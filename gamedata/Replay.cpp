// The replay recorder, the packed replay format and playback.
#include "gamedata/Replay.h"

#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/SyncState.h"
#include "foundation/Log.h"
#include "foundation/Lzhuf.h"
#include "foundation/Memory.h"
#include "world/Level.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Records a run as a byte stream of tilt changes and periodic key frames, packs it into a
// compressed block with a header, and plays such a stream back into the world. Recording goes
// SetOwner, StartRecording, RecordFrame once per step, Finish, then Save, which packs the stream
// and hands it to the level's replay database. Playback goes Load, Rewind, then PlayFrame per
// step. RecordFrame and PlayFrame share the step counter, stream position and last tilt, and must
// agree on the byte order of each sample. CheckPackedReplay tests a packed replay without touching
// the recorder.
CReplay g_Replay;
// Replay_FindDatabase chooses this one for tutorial keys, whatever level is passed.
CReplayDB g_TutorialReplayDB;

namespace {

// Three table tilt floats; the 24 bytes per ball below are the six floats that GetBall fills.
constexpr uint32_t kKeyFrameHeadBytes = 12;
constexpr uint32_t kKeyFrameBallBytes = 24;

// While this is null, Replay_GetWorld falls back to the default world.
IReplayWorld* g_pReplayWorld = nullptr;

void PutFloats(uint8_t* p, const float* pValues, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        // Copies the bit pattern rather than converting the value, so GetFloats restores exactly
        // the same float.
        std::memcpy(&bits, &pValues[i], 4);
        PutU32LE(p + 4 * i, bits);
    }
}

void GetFloats(const uint8_t* p, float* pValues, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = GetU32LE(p + 4 * i);
        std::memcpy(&pValues[i], &bits, 4);
    }
}

bool IsTutorialKey(const RecordKey& key)
{
    // Level and time are left out of the comparison, so one set of fixed IDs covers the tutorial
    // replays of different levels.
    return key.dwGameUID == 1 && key.dwPlayerUID == 2 && key.dwDate == 3;
}

}  // namespace

IReplayWorld* Replay_DefaultWorld();

void Replay_SetWorld(IReplayWorld* pWorld)
{
    g_pReplayWorld = pWorld;
}

IReplayWorld& Replay_GetWorld()
{
    return g_pReplayWorld ? *g_pReplayWorld : *Replay_DefaultWorld();
}

uint32_t ReplayChecksum(const uint8_t* pBlock, size_t size)
{
    uint32_t hash = 0x811C9DC5u;
    // Takes whole 32-bit words: a 10-byte block hashes bytes 0 to 7. Packed replays store this
    // value, so a change to the mixing makes UnpackReplay refuse existing ones.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        hash ^= GetU32LE(pBlock + i);
        hash *= 0x01000193u;
        hash ^= hash >> 15;
    }
    return hash;
}

CReplay::CReplay()
{
    // The allocation can fail; RecordFrame, Save and Load each test the pointer before they use
    // the stream.
    m_pStream = static_cast<uint8_t*>(memAlloc(kReplayStreamBytes));
}

CReplay::~CReplay()
{
    memFree(m_pStream);
}

void CReplay::SetOwner(CLevel* pLevel, PlayerProfile* pPlayer)
{
    m_pOwnerLevel = pLevel;
    m_pOwnerPlayer = pPlayer;
    // A missing level or player gives ID 0. Date and time are not set here: Finish fills them in
    // once the run is over.
    m_Key.dwLevelID = pLevel ? pLevel->GetID() : 0;
    m_Key.dwGameUID = gameUID;
    m_Key.dwPlayerUID = pPlayer ? pPlayer->dwPlayerUID : 0;
}

void CReplay::StartRecording()
{
    m_nState = kReplayRecording;
    // The count is fixed for the whole recording, because it determines the size of each key
    // frame.
    m_nBallCount = Replay_GetWorld().GetBallCount();
    m_nStep = 0;
    m_nStreamPos = 0;
    m_nStreamLength = 0;
    m_nFrameCount = 0;
    m_bFinished = 0;
    m_bOverflow = false;
    m_Key.dwDate = 0;
    m_Key.dwTime = 0;
    // Both recording and playback start from tilt 0, so the first stored change equals the first
    // sample itself.
    m_LastTilt[0] = m_LastTilt[1] = 0;
}

// Called once per simulation step. It returns 1 on every path, so a recorder that is idle or full
// does not stop the run.
int CReplay::RecordFrame()
{
    if (m_nState != kReplayRecording || !m_pStream)
        return 1;
    if (m_nStep % kReplayStepsPerSample != 0) {
        ++m_nStep;
        return 1;
    }
    const bool bKeyFrame = m_nStep % kReplayStepsPerKeyFrame == 0;
    // With two balls, a sample that carries a key frame takes 2 + 12 + 2 * 24 = 62 bytes; other
    // samples take 2.
    const uint64_t needed =
        2 + (bKeyFrame ? kKeyFrameHeadBytes + static_cast<uint64_t>(kKeyFrameBallBytes) * m_nBallCount : 0);
    // The full size is tested before the first byte is written, so the stream does not end in half
    // a sample.
    if (m_nStreamPos + needed > kReplayStreamBytes) {
        // The run goes on without a replay.
        LogPrintf("CReplay: stream full at step %i; the run keeps no replay\n", m_nStep);
        // Save refuses a recording with this flag, and leaving the recording state makes Finish do
        // nothing.
        m_bOverflow = true;
        m_nState = kReplayIdle;
        return 1;
    }
    IReplayWorld& world = Replay_GetWorld();
    int8_t sample[2];
    world.GetTiltSample(sample);
    // The difference wraps modulo 256, so one byte is enough for a jump across the whole range.
    // From 100 to -100 it stores 156 - 100 = 56, and playback adds 100 + 56 = 156, which is -100
    // again.
    m_pStream[m_nStreamPos++] = static_cast<uint8_t>(static_cast<uint8_t>(sample[0]) - static_cast<uint8_t>(m_LastTilt[0]));
    m_pStream[m_nStreamPos++] = static_cast<uint8_t>(static_cast<uint8_t>(sample[1]) - static_cast<uint8_t>(m_LastTilt[1]));
    m_LastTilt[0] = sample[0];
    m_LastTilt[1] = sample[1];
    if (bKeyFrame) {
        // Key frame data follows the two tilt bytes; PlayFrame reads in this same order.
        float tilt[3];
        world.GetTableTilt(tilt);
        PutFloats(m_pStream + m_nStreamPos, tilt, 3);
        m_nStreamPos += kKeyFrameHeadBytes;
        for (int i = 0; i < m_nBallCount; ++i) {
            float state[6];
            world.GetBall(i, state, state + 3);
            PutFloats(m_pStream + m_nStreamPos, state, 6);
            m_nStreamPos += kKeyFrameBallBytes;
        }
    }
    m_nStreamLength = m_nStreamPos;
    ++m_nStep;
    return 1;
}

void CReplay::Finish()
{
    if (m_nState != kReplayRecording)
        return;
    m_nFrameCount = m_nStep;
    m_bFinished = 1;
    // 250 steps make one second, so 1000 steps give 4000 ms. The product is 64-bit because a
    // 32-bit one would overflow on a very long run.
    m_dwTimeMs = static_cast<uint32_t>(static_cast<uint64_t>(m_nStep) * 1000 / 250);
    m_Key.dwDate = CurrentMinutes();
    // The key is complete only from here on, and Save stores the replay under it.
    m_Key.dwTime = m_dwTimeMs;
}

// Builds header and compressed block in one allocation, which the caller releases with memFree. On
// failure it returns null and leaves the size at 0.
uint8_t* CReplay::Pack(uint32_t* pSize) const
{
    *pSize = 0;
    const size_t capacity = static_cast<size_t>(m_nStreamLength) + kReplayHeaderBytes + kReplayPackSlack;
    auto* pBlob = static_cast<uint8_t*>(memAlloc(capacity));
    if (!pBlob)
        return nullptr;
    const uint32_t words[9] = {FourCC("ZTRY"),
                               m_Key.dwLevelID,
                               m_Key.dwGameUID,
                               m_Key.dwPlayerUID,
                               m_Key.dwDate,
                               m_Key.dwTime,
                               static_cast<uint32_t>(m_nBallCount),
                               static_cast<uint32_t>(m_nFrameCount),
                               FourCC("LZHH")};
    for (int i = 0; i < 9; ++i)
        PutU32LE(pBlob + 4 * i, words[i]);
    const size_t blockSize = LzhufEncode(m_pStream, m_nStreamLength, pBlob + kReplayHeaderBytes,
                                         capacity - kReplayHeaderBytes);
    if (blockSize == 0) {
        memFree(pBlob);
        return nullptr;
    }
    // Block size and checksum are known only after encoding, so they go in last. The checksum
    // covers the compressed bytes, which lets UnpackReplay verify them before decoding.
    PutU32LE(pBlob + 36, static_cast<uint32_t>(blockSize));
    PutU32LE(pBlob + 40, ReplayChecksum(pBlob + kReplayHeaderBytes, blockSize));
    *pSize = static_cast<uint32_t>(kReplayHeaderBytes + blockSize);
    return pBlob;
}

int CReplay::Save()
{
    if (!m_bFinished || m_bOverflow || !m_pOwnerLevel || !m_pStream) {
        LogPrintf("CReplay::Save: no finished recording to store\n");
        return 0;
    }
    uint32_t size = 0;
    uint8_t* pBlob = Pack(&size);
    if (!pBlob) {
        LogPrintf("CReplay::Save: packing failed; replay not stored\n");
        return 0;
    }
    CReplayDB& db = m_pOwnerLevel->GetReplayDB();
    db.Add(m_Key, pBlob, size, 1);
    memFree(pBlob);
    // Asks the database whether the replay is really there, since the call to Add reports nothing
    // back here.
    return db.Has(m_Key);
}

// Returns the unpacked length or -1; 0 is a valid empty stream. The target must hold
// kReplayStreamBytes, and the frame count is written only on success.
int64_t UnpackReplay(const uint8_t* pBlob, size_t size, const RecordKey& key, int nLevelBalls, uint8_t* pStream,
                     uint32_t* pFrameCount)
{
    if (!pBlob || size < kReplayHeaderBytes)
        return -1;
    const RecordKey blobKey = {GetU32LE(pBlob + 4), GetU32LE(pBlob + 8), GetU32LE(pBlob + 12),
                               GetU32LE(pBlob + 16), GetU32LE(pBlob + 20)};
    const uint32_t ballCount = GetU32LE(pBlob + 24);
    const uint32_t blockSize = GetU32LE(pBlob + 36);
    const uint32_t checksum = GetU32LE(pBlob + 40);
    const uint8_t* pBlock = pBlob + kReplayHeaderBytes;
    // The header must name the requested record and the expected ball count, and the block must
    // fill the rest of the blob exactly, with no bytes left over.
    if (GetU32LE(pBlob) != FourCC("ZTRY") || !(blobKey == key) || GetU32LE(pBlob + 32) != FourCC("LZHH") ||
        blockSize != size - kReplayHeaderBytes || blockSize < kLzhufHeaderSize ||
        ballCount != static_cast<uint32_t>(nLevelBalls))
        return -1;
    // A stored checksum of 0 skips the comparison.
    if (checksum != 0 && checksum != ReplayChecksum(pBlock, blockSize))
        return -1;
    const uint32_t unpacked = LzhufDecodedSize(pBlock, blockSize);
    // Checked before decoding, because the target buffer is no larger than this.
    if (unpacked > kReplayStreamBytes)
        return -1;
    size_t consumed = kLzhufHeaderSize;
    // An empty stream is not decoded; consumed then stays at the block's header size and passes
    // the test below.
    if (unpacked > 0 && LzhufDecode(pBlock, blockSize, pStream, kReplayStreamBytes, &consumed) != unpacked)
        return -1;
    if (consumed > blockSize)
        return -1;  // the stream was cut short: its end would be made up
    *pFrameCount = GetU32LE(pBlob + 28);
    return unpacked;
}

const CReplayDB* Replay_FindDatabase(const RecordKey& key, const CLevel* pLevel)
{
    if (IsTutorialKey(key))
        return &g_TutorialReplayDB;
    return pLevel ? &pLevel->GetReplayDB() : nullptr;
}

bool CheckPackedReplay(const uint8_t* pBlob, size_t size, const RecordKey& key)
{
    if (!pBlob || size < kReplayHeaderBytes || size > kReplayMaxPackedBytes)
        return false;
    const uint32_t ballCount = GetU32LE(pBlob + 24);
    // Limited before the count is cast to int and used in the size calculation.
    if (ballCount > static_cast<uint32_t>(kLevelMaxBalls))
        return false;
    std::vector<uint8_t> stream(kReplayStreamBytes);
    uint32_t frameCount = 0;
    // There is no level to compare with, so the blob's own ball count is passed and that test is
    // met by definition.
    const int64_t unpacked = UnpackReplay(pBlob, size, key, static_cast<int>(ballCount), stream.data(), &frameCount);
    if (unpacked < 0)
        return false;
    // What the recorder writes for that many steps: a tilt sample every 5th, a
    // key frame every 250th.
    const uint64_t samples = (uint64_t(frameCount) + kReplayStepsPerSample - 1) / kReplayStepsPerSample;
    const uint64_t keyFrames = (uint64_t(frameCount) + kReplayStepsPerKeyFrame - 1) / kReplayStepsPerKeyFrame;
    // 251 steps with one ball need 51 samples and 2 key frames: 2 * 51 + 2 * (12 + 24) = 174
    // bytes. Both divisions round up because step 0 already writes a sample and a key frame.
    const uint64_t expected = 2 * samples + keyFrames * (kKeyFrameHeadBytes + uint64_t(kKeyFrameBallBytes) * ballCount);
    return uint64_t(unpacked) == expected;
}

// Replaces the stream with a stored replay and returns 1, or returns 0 with the recorder
// unchanged. Step and stream position are not reset here; Rewind does that before playback.
int CReplay::Load(const RecordKey& key)
{
    const CReplayDB* pDB = Replay_FindDatabase(key, m_pOwnerLevel);
    if (!pDB || !m_pStream)
        return 0;
    const uint32_t size = pDB->GetSize(key);
    if (size == 0)
        return 0;
    auto* pBlob = static_cast<uint8_t*>(memAlloc(size));
    if (!pBlob)
        return 0;
    // Unpacked into a scratch block first, so a refused replay leaves the
    // current stream as it was.
    auto* pStream = static_cast<uint8_t*>(memAlloc(kReplayStreamBytes));
    uint32_t frameCount = 0;
    int64_t unpacked = -1;
    if (pStream && pDB->Read(key, pBlob, size))
        unpacked = UnpackReplay(pBlob, size, key, Replay_GetWorld().GetBallCount(), pStream, &frameCount);
    if (unpacked < 0) {
        memFree(pStream);
        memFree(pBlob);
        return 0;
    }
    // Ownership of the scratch block passes to the recorder, so only the old stream is freed.
    memFree(m_pStream);
    m_pStream = pStream;
    m_nStreamLength = static_cast<uint32_t>(unpacked);
    m_Key = key;
    m_dwTimeMs = key.dwTime;
    m_nBallCount = static_cast<int>(GetU32LE(pBlob + 24));
    // Steps are counted in a signed int, so a larger stored count is clamped instead of turning
    // negative.
    m_nFrameCount = static_cast<int>(std::min<uint32_t>(frameCount, INT32_MAX));
    m_nState = kReplayPlaying;
    memFree(pBlob);
    return 1;
}

// Advances one step and returns 1, or returns 0 when the frames or the stream run out. Steps
// between samples only count up.
int CReplay::PlayFrame()
{
    if (m_nStep >= m_nFrameCount) {
        m_bFinished = 1;
        return 0;
    }
    if (m_nStep % kReplayStepsPerSample == 0) {
        IReplayWorld& world = Replay_GetWorld();
        const bool bKeyFrame = m_nStep % kReplayStepsPerKeyFrame == 0;
        const uint64_t needed =
            2 + (bKeyFrame ? kKeyFrameHeadBytes + static_cast<uint64_t>(kKeyFrameBallBytes) * m_nBallCount : 0);
        if (m_nStreamPos + needed > m_nStreamLength) {
            // A damaged or foreign stream ends the playback here.
            m_bFinished = 1;
            return 0;
        }
        m_LastTilt[0] = static_cast<int8_t>(static_cast<uint8_t>(m_LastTilt[0]) + m_pStream[m_nStreamPos++]);
        m_LastTilt[1] = static_cast<int8_t>(static_cast<uint8_t>(m_LastTilt[1]) + m_pStream[m_nStreamPos++]);
        world.SetTiltSample(m_LastTilt);
        if (bKeyFrame) {
            float tilt[3];
            GetFloats(m_pStream + m_nStreamPos, tilt, 3);
            world.SetTableTilt(tilt);
            m_nStreamPos += kKeyFrameHeadBytes;
            const int worldBalls = world.GetBallCount();
            // The loop follows the recorded count even if the world has fewer balls: the extra
            // states are skipped, but their bytes must be passed over to reach the next sample.
            for (int i = 0; i < m_nBallCount; ++i) {
                float state[6];
                GetFloats(m_pStream + m_nStreamPos, state, 6);
                if (i < worldBalls)
                    world.SetBall(i, state, state + 3);
                m_nStreamPos += kKeyFrameBallBytes;
            }
        }
    }
    ++m_nStep;
    return 1;
}

void CReplay::Rewind()
{
    m_nStep = 0;
    m_nStreamPos = 0;
    m_bFinished = 0;
    // Clears the date and time that Load took from the key, so a caller that still needs the full
    // key has to keep its own copy.
    m_Key.dwDate = 0;
    m_Key.dwTime = 0;
    m_LastTilt[0] = m_LastTilt[1] = 0;
}

// Finds the last key frame strictly before the given step, limited to the replay's length: step
// 600 gives 500, 251 gives 250, and 250 gives 0. Zero or negative steps give 0.
int CReplay::FindKeyFrame(int step) const
{
    const int limit = std::min(step, m_nFrameCount);
    if (limit <= 0)
        return 0;
    return (limit - 1) / kReplayStepsPerKeyFrame * kReplayStepsPerKeyFrame;
}
