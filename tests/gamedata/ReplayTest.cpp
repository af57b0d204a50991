// The replay recorder, packed replays and playback.
#include "GameDataTestUtil.h"

#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "foundation/Lzhuf.h"
#include "foundation/Memory.h"

#include <cstring>
#include <random>

namespace {

// Runs the global recorder g_Replay against an in-memory world and checks what it records, packs,
// stores and plays back. A test registers its world with Replay_SetWorld, Record steps that world
// and captures it frame by frame, and then the test inspects the stream, packs it or saves it to
// the level's replay database and loads it again. Playback writes through the same interface, so
// the world's state can be compared with the snapshots taken while recording. The recorder and the
// registered world pointer are shared global state, so the world has to be set before recording,
// loading or playing.
class CFakeWorld final : public IReplayWorld {
public:
    explicit CFakeWorld(int balls) : m_Balls(static_cast<size_t>(balls)) {}
    int GetBallCount() override { return static_cast<int>(m_Balls.size()); }
    void GetTiltSample(int8_t* p) override { p[0] = tilt[0], p[1] = tilt[1]; }
    void SetTiltSample(const int8_t* p) override { tilt[0] = p[0], tilt[1] = p[1]; }
    void GetTableTilt(float* p) override { std::memcpy(p, table, sizeof(table)); }
    void SetTableTilt(const float* p) override { std::memcpy(table, p, sizeof(table)); }
    void GetBall(int i, float* pPos, float* pVel) override
    {
        std::memcpy(pPos, m_Balls[i].pos, 12);
        std::memcpy(pVel, m_Balls[i].vel, 12);
    }
    void SetBall(int i, const float* pPos, const float* pVel) override
    {
        std::memcpy(m_Balls[i].pos, pPos, 12);
        std::memcpy(m_Balls[i].vel, pVel, 12);
    }

    struct Ball {
        float pos[3] = {};
        float vel[3] = {};
    };
    // GetBall and SetBall index this without a range check, so the caller must stay below
    // GetBallCount. The fixed 12 bytes copied there are the three floats of pos or vel.
    std::vector<Ball> m_Balls;
    int8_t tilt[2] = {0, 0};
    float table[3] = {0.0f, 0.0f, 1.0f};
};

// Holds the world's state at one step, with the balls copied by value so that later steps cannot
// change it.
struct Snapshot {
    int8_t tilt[2];
    float table[3];
    std::vector<CFakeWorld::Ball> balls;
};

// Moves the fake physics one step in a way that depends only on the step.
void StepWorld(CFakeWorld& world, int step, std::mt19937& random)
{
    // The tilt changes at every fifth step and holds in between, matching the steps at which the
    // playback test compares it.
    if (step % 5 == 0) {
        // The remainder 0..254 is cast to int before the subtraction, because the generator's
        // result is unsigned and would wrap below zero. The range is -127..127: remainder 0 gives
        // -127 and 254 gives 127.
        world.tilt[0] = static_cast<int8_t>(static_cast<int>(random() % 255) - 127);
        world.tilt[1] = static_cast<int8_t>(static_cast<int>(random() % 255) - 127);
    }
    world.table[0] = static_cast<float>(step) * 0.001f;
    for (size_t i = 0; i < world.m_Balls.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            world.m_Balls[i].pos[k] = static_cast<float>(random()) * 1e-9f;
            // Velocity follows from step and ball index, so neighbouring steps and balls differ:
            // step 10, ball 1 gives -5 + 1 = -4.
            world.m_Balls[i].vel[k] = -static_cast<float>(step) * 0.5f + static_cast<float>(i);
        }
}

// The world passed here must be the one registered with Replay_SetWorld, since RecordFrame takes
// no world argument. Equal seeds give equal runs for the same ball count, because the generator is
// created afresh on entry.
void Record(CFakeWorld& world, int steps, std::vector<Snapshot>* pSnapshots, uint32_t seed = 1)
{
    std::mt19937 random(seed);
    g_Replay.StartRecording();
    for (int step = 0; step < steps; ++step) {
        StepWorld(world, step, random);
        // The snapshot is taken after the step and before RecordFrame, so entry n of the list is
        // the state that frame n captured.
        if (pSnapshots)
            pSnapshots->push_back({{world.tilt[0], world.tilt[1]},
                                   {world.table[0], world.table[1], world.table[2]},
                                   world.m_Balls});
        g_Replay.RecordFrame();
    }
    g_Replay.Finish();
}

}  // namespace

class ReplayTest : public CGameDataTest {
protected:
    void SetUp() override
    {
        CGameDataTest::SetUp();
        m_Level.GetReplayDB().Open((User() + "lev.replayDB").c_str(), 0);
        gameUID = 12;
        AddPlayer("Ann", 0);
        // The recorder is global while m_Level belongs to one test, so the owner is set again in
        // each SetUp. This follows AddPlayer because g_pCurrentPlayer is read here.
        g_Replay.SetOwner(&m_Level, g_pCurrentPlayer);
    }

    CLevel m_Level;
};

TEST_F(ReplayTest, ThousandStepsWithOneBallTake544Bytes)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 1000, nullptr);
    // One tilt sample of 2 bytes per five steps gives 200 * 2 = 400. Key frames at 0, 250, 500 and
    // 750 hold 12 bytes of table tilt and 24 per ball, 4 * 36 = 144, together 544.
    EXPECT_EQ(g_Replay.GetStreamLength(), 544u);
    // A step lasts 4 ms, so 1000 steps make 4000 ms, and the key carries the same time.
    EXPECT_EQ(g_Replay.GetTimeMs(), 4000u);
    EXPECT_EQ(g_Replay.GetKey().dwTime, 4000u);
    EXPECT_EQ(g_Replay.GetFrameCount(), 1000);
    EXPECT_EQ(g_Replay.GetKey().dwGameUID, 12u);
    EXPECT_EQ(g_Replay.GetKey().dwPlayerUID, 1000u);
}

TEST_F(ReplayTest, RecordSaveLoadPlayReproducesTheRun)
{
    CFakeWorld world(2);
    Replay_SetWorld(&world);
    std::vector<Snapshot> recorded;
    // 1234 is a multiple of neither 5 nor 250, so the run ends between samples: the last tilt
    // sample is at step 1230 and the last key frame at 1000.
    Record(world, 1234, &recorded);
    ASSERT_EQ(g_Replay.Save(), 1);
    const RecordKey key = g_Replay.GetKey();
    ASSERT_TRUE(m_Level.GetReplayDB().Has(key));

    // A fresh world starts with zeroed balls, so matching values must have come from the replay.
    CFakeWorld player(2);
    Replay_SetWorld(&player);
    g_Replay.Stop();
    ASSERT_EQ(g_Replay.Load(key), 1);
    EXPECT_TRUE(g_Replay.IsPlaying());
    EXPECT_EQ(g_Replay.GetFrameCount(), 1234);
    g_Replay.Rewind();
    int steps = 0;
    while (g_Replay.PlayFrame()) {
        const Snapshot& expected = recorded[static_cast<size_t>(steps)];
        if (steps % 5 == 0) {
            ASSERT_EQ(player.tilt[0], expected.tilt[0]) << steps;
            ASSERT_EQ(player.tilt[1], expected.tilt[1]) << steps;
        }
        // Table and balls are compared at key frames alone, here steps 0, 250, 500, 750 and 1000.
        // The comparison is bytewise because stored floats must come back bit for bit.
        if (steps % 250 == 0) {
            ASSERT_EQ(std::memcmp(player.table, expected.table, sizeof(player.table)), 0) << steps;
            for (size_t i = 0; i < 2; ++i) {
                ASSERT_EQ(std::memcmp(player.m_Balls[i].pos, expected.balls[i].pos, 12), 0) << steps;
                ASSERT_EQ(std::memcmp(player.m_Balls[i].vel, expected.balls[i].vel, 12), 0) << steps;
            }
        }
        ++steps;
    }
    EXPECT_EQ(steps, 1234);
    EXPECT_TRUE(g_Replay.IsFinished());
}

TEST_F(ReplayTest, FindKeyFrame)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 1000, nullptr);
    // The result is the last key frame strictly before the given step, so 251 gives 250 but 250
    // itself gives 0. Steps past the end give the last recorded key frame, 750, and step 0 stays
    // at 0.
    EXPECT_EQ(g_Replay.FindKeyFrame(500), 250);
    EXPECT_EQ(g_Replay.FindKeyFrame(251), 250);
    EXPECT_EQ(g_Replay.FindKeyFrame(250), 0);
    EXPECT_EQ(g_Replay.FindKeyFrame(5000), 750);
    EXPECT_EQ(g_Replay.FindKeyFrame(0), 0);
}

TEST_F(ReplayTest, PackedReplaysAreCheckedBeforeUnpacking)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 600, nullptr);
    uint32_t size = 0;
    uint8_t* pBlob = g_Replay.Pack(&size);
    ASSERT_NE(pBlob, nullptr);
    const std::vector<uint8_t> good(pBlob, pBlob + size);
    // The caller owns the buffer that Pack returns and frees it with memFree, after the bytes have
    // been copied.
    memFree(pBlob);
    const RecordKey key = g_Replay.GetKey();
    std::vector<uint8_t> stream(kReplayStreamBytes);
    uint32_t frames = 0;
    EXPECT_EQ(UnpackReplay(good.data(), good.size(), key, 1, stream.data(), &frames),
              static_cast<int64_t>(g_Replay.GetStreamLength()));
    EXPECT_EQ(frames, 600u);

    // Returns a copy of the good blob with one little-endian word replaced, so every case starts
    // from valid bytes.
    auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutU32LE(bytes.data() + offset, value);
        return bytes;
    };
    // A checksum word of 0 means that the block is not checked, which lets the cases below alter
    // the block without failing on the checksum first.
    std::vector<uint8_t> noChecksum = with(40, 0);
    EXPECT_GE(UnpackReplay(noChecksum.data(), noChecksum.size(), key, 1, stream.data(), &frames), 0);

    RecordKey otherKey = key;
    otherKey.dwDate += 1;
    std::vector<uint8_t> hugeClaim = good;
    // The block starts at byte 44 with its unpacked size, here one byte more than the stream
    // buffer holds.
    PutU32LE(hugeClaim.data() + 44, kReplayStreamBytes + 1);
    PutU32LE(hugeClaim.data() + 40, 0);
    // Three bytes are too few for the block's four-byte size word. The size field at 36 says 3 as
    // well, so it agrees with the blob and the short block itself is what gets refused.
    const std::vector<uint8_t> tinyBlock = [&] {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + 44 + 3);
        PutU32LE(bytes.data() + 36, 3);
        PutU32LE(bytes.data() + 40, 0);
        return bytes;
    }();
    // Cut inside its bit stream, with the sizes and the checksum made to fit:
    // only the decoder can tell that the stream's end is missing.
    const std::vector<uint8_t> cutStream = [&] {
        std::vector<uint8_t> bytes(good.begin(), good.end() - 1);
        PutU32LE(bytes.data() + 36, static_cast<uint32_t>(bytes.size() - 44));
        PutU32LE(bytes.data() + 40, ReplayChecksum(bytes.data() + 44, bytes.size() - 44));
        return bytes;
    }();
    // Each row breaks one property of a valid blob or of the arguments and must give -1. The
    // checksum row flips a bit of the right value, and the block size row claims one byte more
    // than the size() - 44 present.
    const struct {
        const char* szWhat;
        std::vector<uint8_t> bytes;
        RecordKey key;
        int balls;
    } refused[] = {
        {"stream cut short", cutStream, key, 1},
        {"another key", good, otherKey, 1},
        {"wrong checksum", with(40, ReplayChecksum(good.data() + 44, good.size() - 44) ^ 1), key, 1},
        {"wrong magic", with(0, 0), key, 1},
        {"wrong packer tag", with(32, 0), key, 1},
        {"block size not the blob's", with(36, static_cast<uint32_t>(good.size() - 43)), key, 1},
        {"block shorter than its header", tinyBlock, key, 1},
        {"ball count not the level's", good, key, 2},
        {"unpacked size beyond 1 MiB", hugeClaim, key, 1},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40), key, 1},
    };
    for (const auto& c : refused)
        EXPECT_EQ(UnpackReplay(c.bytes.data(), c.bytes.size(), c.key, c.balls, stream.data(), &frames), -1)
            << c.szWhat;
}

TEST_F(ReplayTest, RefusedLoadKeepsTheState)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 500, nullptr);
    ASSERT_EQ(g_Replay.Save(), 1);
    const RecordKey key = g_Replay.GetKey();
    CFakeWorld twoBalls(2);
    Replay_SetWorld(&twoBalls);
    // The replay holds one ball and the world has two, so Load refuses it and playback does not
    // start.
    EXPECT_EQ(g_Replay.Load(key), 0);
    EXPECT_FALSE(g_Replay.IsPlaying());
    RecordKey missing = key;
    missing.dwTime += 1;
    Replay_SetWorld(&world);
    EXPECT_EQ(g_Replay.Load(missing), 0);
    // The same key still loads after both refusals, so neither harmed the stored replay or left
    // the recorder unusable.
    EXPECT_EQ(g_Replay.Load(key), 1);
}

TEST_F(ReplayTest, TutorialKeysReadTheTutorialDatabase)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 300, nullptr);
    uint32_t size = 0;
    // The last word is the time and agrees with the recording: 300 steps of 4 ms are 1200 ms.
    const RecordKey tutorialKey = {m_Level.GetID(), 1, 2, 3, 1200};
    // Pack under the tutorial key: the recorder's key words are its own.
    g_Replay.SetOwner(&m_Level, nullptr);
    uint8_t* pBlob = g_Replay.Pack(&size);
    ASSERT_NE(pBlob, nullptr);
    for (int i = 0; i < 5; ++i)
        PutU32LE(pBlob + 4 + 4 * i, (&tutorialKey.dwLevelID)[i]);
    PutU32LE(pBlob + 40, 0);
    g_TutorialReplayDB.Open((User() + "tutorials.replayDB").c_str(), 1);
    g_TutorialReplayDB.Add(tutorialKey, pBlob, size, 1);
    memFree(pBlob);
    // The level's own database lacks the key, so the successful load below must have read the
    // tutorial database.
    EXPECT_FALSE(m_Level.GetReplayDB().Has(tutorialKey));
    EXPECT_EQ(g_Replay.Load(tutorialKey), 1);
    EXPECT_EQ(g_Replay.GetTimeMs(), 1200u);
    g_TutorialReplayDB.Open("", 1);
}

TEST_F(ReplayTest, IncompressibleStreamIsAFailedSave)
{
    CFakeWorld world(60);
    Replay_SetWorld(&world);
    std::mt19937 random(7);
    // Copies raw generator bits into the floats, so all four bytes vary and leave the packer
    // nothing to compress.
    auto noise = [&random](float* p, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t bits = static_cast<uint32_t>(random());
            std::memcpy(&p[i], &bits, 4);
        }
    };
    g_Replay.StartRecording();
    for (int step = 0; step < 150000; ++step) {
        world.tilt[0] = static_cast<int8_t>(random());
        world.tilt[1] = static_cast<int8_t>(random());
        if (step % 250 == 0) {
            noise(world.table, 3);
            for (CFakeWorld::Ball& ball : world.m_Balls) {
                noise(ball.pos, 3);
                noise(ball.vel, 3);
            }
        }
        g_Replay.RecordFrame();
    }
    g_Replay.Finish();
    // 600 key frames of 12 + 60 * 24 = 1452 bytes and 30000 tilt samples of 2 bytes make 931200,
    // close to the stream's limit but still within it.
    ASSERT_GT(g_Replay.GetStreamLength(), 900000u);
    // Nearly a mebibyte of random bytes grows under LZHUF by more than the
    // packer's 212 bytes of room: the coder gives 0, and nothing is stored.
    EXPECT_EQ(g_Replay.Save(), 0);
    EXPECT_EQ(m_Level.GetReplayDB().GetCount(), 0u);
}

TEST_F(ReplayTest, FullStreamEndsTheRecordingWithoutAReplay)
{
    CFakeWorld world(200);
    Replay_SetWorld(&world);
    g_Replay.StartRecording();
    // 200 balls need 4812 bytes per key frame plus 100 of tilt per 250 steps, so the stream fills
    // after roughly 53000 steps and the recorder stops itself well before the loop's bound.
    for (int step = 0; step < 150000 && g_Replay.IsRecording(); ++step)
        g_Replay.RecordFrame();
    EXPECT_FALSE(g_Replay.IsRecording());
    EXPECT_LE(g_Replay.GetStreamLength(), kReplayStreamBytes);
    g_Replay.Finish();
    EXPECT_EQ(g_Replay.Save(), 0);
}

TEST_F(ReplayTest, StreamShorterThanItsFrameCountEndsThePlayback)
{
    CFakeWorld world(1);
    Replay_SetWorld(&world);
    Record(world, 500, nullptr);
    uint32_t size = 0;
    uint8_t* pBlob = g_Replay.Pack(&size);
    ASSERT_NE(pBlob, nullptr);
    // The checksum covers the block from byte 44 on, so this header word can change without a new
    // checksum and Load still accepts the blob.
    PutU32LE(pBlob + 28, 100000);  // claims far more steps than the stream holds
    const RecordKey key = g_Replay.GetKey();
    m_Level.GetReplayDB().Add(key, pBlob, size, 1);
    memFree(pBlob);
    ASSERT_EQ(g_Replay.Load(key), 1);
    g_Replay.Rewind();
    int steps = 0;
    while (g_Replay.PlayFrame())
        ++steps;
    // Step 500 would need both a tilt sample and a key frame, and the stream has no bytes left, so
    // playback ends after exactly the 500 recorded steps.
    EXPECT_EQ(steps, 500);
    EXPECT_TRUE(g_Replay.IsFinished());
}
