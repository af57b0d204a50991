// The levels the game ships: every level file is read whole and inside the
// limits the level loader enforces, the catalogue has its packs, unique ids and
// the three tutorials with the objects their hints point at, every catalogue
// level is finished by the level bot's stored run (played back through the
// game's replay code and re-simulated live, bit for bit, to the finish rule),
// the tutorials database in the built pack opens with the replay database code
// and its runs finish their levels in step with the hints, and the bot gives
// the same bytes again.
#include "tools/levelbot/LevelBot.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "gamedata/Bytes.h"
#include "gamedata/Replay.h"
#include "gamedata/ReplayDB.h"
#include "gamedata/WorldLink.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "tests/support/TestScratch.h"
#include "world/WorldHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Two paths run through these tests. Level texts, cached once by Levels(), are checked line by
// line and then parsed into the global world, whose object counts must match the lines. Runs go
// through ExpectRunFinishes: PlayBack drives the world from g_Replay and collects the tilt
// samples, RunLive feeds those samples to the same level without a replay, and the two end states
// are compared. World, replay, tutorials database and file system are globals shared by all tests,
// so a level must be parsed before its objects are read, and the fixture's TearDown clears what a
// test leaves behind.
fs::path SourcePath(const char* szRelative)
{
    // An unset and an empty variable both fall back to the working directory, so the tests also
    // run from the source root without it.
    const char* szRoot = std::getenv("ZENTHAR_SOURCE_DIR");
    return fs::path(szRoot && szRoot[0] ? szRoot : ".") / szRelative;
}

struct LevelFile {
    std::string relative;  // below data/levels, '/' between folders
    std::string text;
    // 0 marks a level without an id, such as the editor's; CatalogueLevels leaves those out.
    uint32_t id = 0;
};

// The files are read on the first call only. The vector does not change afterwards, so the
// pointers that CatalogueLevels and FindLevel hand out stay valid across tests.
const std::vector<LevelFile>& Levels()
{
    static const std::vector<LevelFile> levels = [] {
        std::vector<LevelFile> out;
        const fs::path root = SourcePath("data/levels");
        std::vector<fs::path> files;
        (void)Bot_ListLevels(root, files);  // no levels fails the tests that need them
        for (const fs::path& file : files) {
            LevelFile level;
            // The generic form has '/' on every platform; the searches for a folder separator and
            // the comparison with the editor's path rely on it.
            level.relative = fs::relative(file, root).generic_string();
            // A file that cannot be read is left out of the list, so FindLevel gives null for its
            // id.
            if (!Bot_ReadFile(file.string(), level.text))
                continue;
            level.id = Bot_ReadLevelID(level.text);
            out.push_back(std::move(level));
        }
        return out;
    }();
    return levels;
}

// Builds a new list on each call, but the pointers lead into the cached vector and outlive the
// list itself.
std::vector<const LevelFile*> CatalogueLevels()
{
    std::vector<const LevelFile*> out;
    for (const LevelFile& level : Levels())
        if (level.id != 0)
            out.push_back(&level);
    return out;
}

// The first match in list order wins, which is enough because the catalogue test requires unique
// ids. Null means no such level, and callers assert on that before using the result.
const LevelFile* FindLevel(uint32_t id)
{
    for (const LevelFile& level : Levels())
        if (level.id == id)
            return &level;
    return nullptr;
}

// The replay tree mirrors the level tree: "Pack/a.lev" has its run in data/replays at
// "Pack/a.replay".
fs::path StoredRunPath(const LevelFile& level)
{
    fs::path path = SourcePath("data/replays") / level.relative;
    path.replace_extension(".replay");
    return path;
}

// The result of the read is not looked at here. Callers judge the bytes instead: ReadStoredRun by
// length and tag, the bot test by comparing them with a new run.
std::string ReadBytes(const fs::path& path)
{
    std::string bytes;
    Bot_ReadFile(path.string(), bytes);
    return bytes;
}

// The loader's limits and the table: every value of every object line.
struct Limits {
    const char* keyword;
    // How many pairs must lie within 5 units of the table's centre on both axes: with 2, the first
    // four values are checked.
    int points;       // leading (x, y) pairs
    int minValues;    // values the line must carry
    int maxValues;
};

// Keywords are lower case because CheckLine lowers a word before looking it up. A range shows
// optional values: a ball needs x, y and radius, and may add weight and charge.
constexpr Limits kObjectLines[] = {
    {"line", 2, 4, 4}, {"lineex", 2, 5, 5}, {"arc", 1, 5, 5},    {"arcex", 1, 6, 6},  {"circle", 1, 3, 3},
    {"ball", 1, 3, 5}, {"finish", 1, 4, 4}, {"hole", 1, 3, 4},   {"mushroom", 1, 4, 4}, {"magnet", 1, 3, 3},
    {"wind", 1, 4, 4},
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Checks one line against the limits; returns the keyword of an object line, else "".
std::string CheckLine(const std::string& where, const std::string& line)
{
    std::istringstream words(line);
    std::string keyword;
    // A blank line has no first word, so the extraction fails; it is skipped in the same way as a
    // comment line.
    if (!(words >> keyword) || keyword[0] == '#')
        return "";
    keyword = Lower(keyword);
    if (keyword == "levelid") {
        unsigned id = 0;
        char rest = 0;
        // The skipped keyword does not count as a conversion, so exactly 1 means a number with
        // nothing behind it. In "levelid 0x80010002z" the letter fills the second conversion and
        // gives 2; a ninth hex digit does the same, and a missing 0x gives 0.
        EXPECT_EQ(std::sscanf(line.c_str(), "%*s 0x%08x%c", &id, &rest), 1) << where << ": " << line;
        return "";
    }
    if (keyword == "material" || keyword == "materialball" || keyword == "background" || keyword == "music") {
        std::string name;
        EXPECT_TRUE(static_cast<bool>(words >> name)) << where << ": " << line;
        EXPECT_TRUE(Level_IsSafeAssetName(name.c_str())) << where << ": " << line;
        return "";
    }
    if (keyword == "wallheight")
        return "";
    const Limits* pLimits = nullptr;
    for (const Limits& l : kObjectLines)
        if (keyword == l.keyword)
            pLimits = &l;
    if (!pLimits) {
        ADD_FAILURE() << where << ": unknown keyword in " << line;
        return "";
    }
    std::vector<float> v;
    for (float value; words >> value;)
        v.push_back(value);
    // After the last number the loop fails at the end of the line, which sets eof. A word such as
    // "abc" stops it earlier and leaves eof unset.
    EXPECT_TRUE(words.eof()) << where << ": a value that is not a number in " << line;
    EXPECT_GE(static_cast<int>(v.size()), pLimits->minValues) << where << ": " << line;
    EXPECT_LE(static_cast<int>(v.size()), pLimits->maxValues) << where << ": " << line;
    // Must follow the count checks, which need the real number of values. Filling up to six lets
    // the checks below index up to v[5]; "ball 1 2 0.3" gets weight 0 and charge 0, which are both
    // in range.
    v.resize(6, 0.0f);
    for (int i = 0; i < 2 * pLimits->points; ++i)
        EXPECT_LE(std::fabs(v[static_cast<size_t>(i)]), 5.0f) << where << ": off the table: " << line;
    // Used for line widths as well as radii. Zero is refused, the limit itself is accepted.
    const auto radius = [&](float r, float limit) {
        EXPECT_GT(r, 0.0f) << where << ": " << line;
        EXPECT_LE(r, limit) << where << ": " << line;
    };
    if (keyword == "arc" || keyword == "arcex" || keyword == "circle")
        radius(v[2], kLevelMaxRadius);
    if (keyword == "arc" || keyword == "arcex") {
        // The start angle may have either sign, but the sweep must be positive.
        EXPECT_LE(std::fabs(v[3]), kLevelMaxArcAngleDegrees) << where << ": " << line;
        EXPECT_GT(v[4], 0.0f) << where << ": " << line;
        EXPECT_LE(v[4], kLevelMaxSweepDegrees) << where << ": " << line;
    }
    // The width stands last, so its index depends on the shape: 4 after the two points of a line,
    // 5 after the centre, radius and two angles of an arc.
    if (keyword == "lineex")
        radius(v[4], kLevelMaxWidth);
    if (keyword == "arcex")
        radius(v[5], kLevelMaxWidth);
    if (keyword == "ball") {
        radius(v[2], kLevelMaxBallRadius);
        // The ball's edge counts, not just its centre: radius 0.3 at x = 4.8 reaches 5.1 and
        // fails, although 4.8 passes the point check above.
        EXPECT_LE(std::fabs(v[0]) + v[2], 5.0f) << where << ": the ball does not lie on the table: " << line;
        EXPECT_LE(std::fabs(v[1]) + v[2], 5.0f) << where << ": the ball does not lie on the table: " << line;
        EXPECT_GE(v[3], 0.0f) << where << ": " << line;
        EXPECT_LE(v[3], kLevelMaxWeight) << where << ": " << line;
        EXPECT_LE(std::fabs(v[4]), kLevelMaxCharge) << where << ": " << line;
    }
    if (keyword == "finish") {
        radius(v[2], kLevelMaxRadius);
        // The number of balls the circle asks for. It was read as a float, so the comparison with
        // its floor is what refuses 1.5.
        EXPECT_GE(v[3], 1.0f) << where << ": " << line;
        EXPECT_EQ(v[3], std::floor(v[3])) << where << ": " << line;
    }
    if (keyword == "hole" || keyword == "mushroom")
        radius(v[2], kLevelMaxRadius);
    if (keyword == "mushroom" || keyword == "wind") {
        EXPECT_LE(std::fabs(v[3]), kLevelMaxStrength) << where << ": " << line;
    }
    // A magnet has no radius, so its strength is the third value, where a mushroom's strength is
    // the fourth.
    if (keyword == "magnet") {
        EXPECT_LE(std::fabs(v[2]), kLevelMaxStrength) << where << ": " << line;
    }
    if (keyword == "wind") {
        EXPECT_LE(std::fabs(v[2]), kLevelMaxWindAngle) << where << ": " << line;
    }
    return keyword;
}

// ---- runs --------------------------------------------------------------------

struct StoredRun {
    // The key under which the run is added to the database and later loaded by PlayBack.
    RecordKey key{};
    uint32_t balls = 0;
    // Physics steps of 4 ms each, so 2500 frames go with a key time of 10000.
    int frames = 0;
    // The complete file, header included, as it is handed to the database.
    std::string blob;
};

// The length is checked before the header is read: a tag at byte 0, five key words from byte 4,
// the ball count at 24 and the steps at 28. The tag is compared last, so run is already filled
// when a wrong tag gives false; use it only after true.
bool ReadStoredRun(const std::string& blob, StoredRun& run)
{
    if (blob.size() < kReplayHeaderBytes)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(blob.data());
    run.key = {GetU32LE(p + 4), GetU32LE(p + 8), GetU32LE(p + 12), GetU32LE(p + 16), GetU32LE(p + 20)};
    run.balls = GetU32LE(p + 24);
    run.frames = static_cast<int>(GetU32LE(p + 28));
    run.blob = blob;
    return GetU32LE(p) == FourCC("ZTRY");
}

struct BallBits {
    float v[6];
    // Compares bits, not values: 0.0 and -0.0 count as different, which an ordinary float
    // comparison would let pass. This works because the struct holds nothing but the six floats.
    bool operator==(const BallBits& o) const { return std::memcmp(v, o.v, sizeof(v)) == 0; }
};

// Copies position and velocity in the order of g_Balls, so a snapshot survives the parsing of the
// next level. Comparing two snapshots also compares the number of balls.
std::vector<BallBits> BallStates()
{
    std::vector<BallBits> out;
    for (const CBall* b : g_Balls)
        out.push_back({{b->vPos.x, b->vPos.y, b->vPos.z, b->vVel.x, b->vVel.y, b->vVel.z}});
    return out;
}

// The physics seen by the replay player: every key frame the replay puts into
// the world is compared, bit for bit, with what the world computed itself.
class CKeyFrameCheck final : public IReplayWorld {
public:
    // Holds a reference to the world it wraps and forwards every call to it, so that world must
    // outlive the check.
    explicit CKeyFrameCheck(IReplayWorld& world) : m_World(world) {}
    int GetBallCount() override { return m_World.GetBallCount(); }
    void GetTiltSample(int8_t* p) override { m_World.GetTiltSample(p); }
    void SetTiltSample(const int8_t* p) override { m_World.SetTiltSample(p); }
    void GetTableTilt(float* p) override { m_World.GetTableTilt(p); }
    void SetTableTilt(const float* p) override
    {
        float now[3];
        // The computed tilt has to be fetched before the stored one is written, or the stored
        // value would be compared with itself.
        m_World.GetTableTilt(now);
        // Counted here and not in SetBall, so a key frame counts once however many balls it
        // restores.
        ++nKeyFrames;
        if (std::memcmp(now, p, sizeof(now)) != 0)
            ++nMismatches;
        m_World.SetTableTilt(p);
    }
    void GetBall(int index, float* pPos, float* pVel) override { m_World.GetBall(index, pPos, pVel); }
    void SetBall(int index, const float* pPos, const float* pVel) override
    {
        float pos[3];
        float vel[3];
        m_World.GetBall(index, pos, vel);
        if (std::memcmp(pos, pPos, sizeof(pos)) != 0 || std::memcmp(vel, pVel, sizeof(vel)) != 0)
            ++nMismatches;
        m_World.SetBall(index, pPos, pVel);
    }

    int nKeyFrames = 0;
    // Counts differing parts, not frames: a wrong tilt and two wrong balls in one key frame add 3.
    int nMismatches = 0;

private:
    IReplayWorld& m_World;
};

struct Playback {
    int ticks = 0;
    int keyFrames = 0;
    int mismatches = 0;
    // x and y in turn, one pair for each sampled tick; RunLive takes this list as its input.
    std::vector<int8_t> samples;
    std::vector<BallBits> end;
    // Entry 0 is the state at 0.5 s and entry n the state at (n + 1) / 2 seconds; the start itself
    // is not stored.
    std::vector<std::vector<BallBits>> halfSeconds;  // the balls after every 125 ticks
};

// Seconds per physics step, 250 steps to the second. The tests' factors of 4 ms, 125 and 250 ticks
// all rest on this value.
constexpr float kTick = 0.004f;

// Plays the replay of key through g_Replay (from g_TutorialReplayDB, where
// demonstration keys are read) on the level text.
bool PlayBack(const std::string& levelText, const RecordKey& key, Playback& out)
{
    // The level comes first, because the key frames are written into its balls.
    ParseLevelText(levelText.c_str());
    GameData_InstallReplayHook();
    ResetRun();
    if (!g_Replay.Load(key))
        return false;
    g_Replay.Rewind();
    // The current world must be fetched before the check is installed; in the other order the
    // check would wrap itself and its calls would not end.
    CKeyFrameCheck check(Replay_GetWorld());
    Replay_SetWorld(&check);
    // Set after ResetRun here and in RunLive, so both simulations begin with the same countdown.
    g_fStartCountdown = 0.0f;
    for (;;) {
        // Decided before the tick, because g_nTick has moved on by the time the sample is read.
        // With five ticks to a sample, ticks 0, 5 and 10 are sampled.
        const bool bSample = g_nTick % g_nTicksPerSample == 0;
        // The call that reports the end is not counted, so ticks holds just the steps that were
        // simulated.
        if (!SimulatePhysicsTick(kTick))
            break;
        g_fRunTime += kTick;
        ++g_nTick;
        if (bSample) {
            out.samples.push_back(g_TiltSample[0]);
            out.samples.push_back(g_TiltSample[1]);
        }
        if (g_nTick % 125 == 0)
            out.halfSeconds.push_back(BallStates());
        // Ends a replay that does not stop by itself after about 600 s of run time (250 ticks a
        // second); IsFinished then decides the result.
        if (g_nTick > 600 * 250)
            break;
    }
    out.ticks = g_nTick;
    out.keyFrames = check.nKeyFrames;
    out.mismatches = check.nMismatches;
    out.end = BallStates();
    // Asked before Stop, while the playback's state is still in place.
    const bool bFinished = g_Replay.IsFinished() != 0;
    // The check is a local object, so the replay must let go of it before this function returns.
    Replay_SetWorld(nullptr);
    g_Replay.Stop();
    World_SetReplay(nullptr);
    return bFinished;
}

struct LiveRun {
    int ticks = 0;       // the tick at which the run ended
    bool bTimeout = false;
    // Stays true until a fed sample comes back different, so it is also true when no samples were
    // given.
    bool bSamplesMatch = true;
    std::vector<BallBits> end;
};

// Re-simulates the run live from its tilt bytes, with the game's finish rule.
LiveRun RunLive(const std::string& levelText, const std::vector<int8_t>& samples)
{
    LiveRun out;
    // Detaches any replay first, so that the tilt target set below drives the physics.
    World_SetReplay(nullptr);
    ParseLevelText(levelText.c_str());
    ResetRun();
    g_fStartCountdown = 0.0f;
    for (;;) {
        const bool bSample = g_nTick % g_nTicksPerSample == 0;
        // Index of the x value: tick 10 is the third sample, 10 / 5 * 2 = 4, with its y at 5. Once
        // the samples run out, the last target stays in force.
        const size_t sample = static_cast<size_t>(g_nTick / g_nTicksPerSample) * 2;
        if (bSample && sample + 1 < samples.size()) {
            g_vTiltTarget.x = Bot_TiltForSample(samples[sample]);
            g_vTiltTarget.y = Bot_TiltForSample(samples[sample + 1]);
        }
        // Unlike in PlayBack, a false result does not end the loop: the counters stand still and
        // CheckFinish alone decides when the run is over.
        if (SimulatePhysicsTick(kTick)) {
            g_fRunTime += kTick;
            ++g_nTick;
        }
        // The physics turns the target back into a byte. This must give the byte it was made from,
        // or the live run would no longer follow the stored one.
        if (bSample && sample + 1 < samples.size() &&
            (g_TiltSample[0] != samples[sample] || g_TiltSample[1] != samples[sample + 1]))
            out.bSamplesMatch = false;
        // Checked after the counters have moved, so the finishing tick is included and ticks can
        // be compared directly with the replay's step count.
        if (CheckFinish())
            break;
    }
    out.ticks = g_nTick;
    out.bTimeout = g_bTimeout != 0;
    out.end = BallStates();
    return out;
}

class LevelContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = TestScratch_Make("zenthar_levels_");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        // The pointers into the replay and world go first. The database is replaced by an empty
        // one and the files are closed before the folder is removed, since a test may have its
        // database file there.
        Replay_SetWorld(nullptr);
        World_SetReplay(nullptr);
        g_Replay.Stop();
        ClearLevel();
        g_TutorialReplayDB = CReplayDB();
        g_FileSystem.CloseAll();
        TestScratch_Remove(m_Folder);
    }

    // Checks that the stored run finishes the level, both ways, bit for bit.
    void ExpectRunFinishes(const std::string& where, const std::string& levelText, const RecordKey& key, int frames,
                           Playback* pPlayback = nullptr)
    {
        Playback playback;
        // A failed assertion leaves only this helper. The calling test goes on, and its pPlayback
        // stays as it was.
        ASSERT_TRUE(PlayBack(levelText, key, playback)) << where << ": the replay did not load or end";
        EXPECT_EQ(playback.ticks, frames) << where;
        // Rounds up, as a key frame opens each stretch of 250 steps: 1000 steps have 4, at 0, 250,
        // 500 and 750, and 1001 steps have 5.
        EXPECT_EQ(playback.keyFrames, (frames + 249) / 250) << where;
        EXPECT_EQ(playback.mismatches, 0) << where << ": a key frame differs from the re-simulated physics";
        // The live run takes the samples the playback collected, not the file's bytes, so it has
        // to come second.
        const LiveRun live = RunLive(levelText, playback.samples);
        EXPECT_TRUE(live.bSamplesMatch) << where;
        EXPECT_FALSE(live.bTimeout) << where;
        EXPECT_EQ(live.ticks, frames) << where << ": the finish rule did not end the run at the replay's last step";
        EXPECT_TRUE(live.end == playback.end) << where << ": the live run ends elsewhere than the playback";
        if (pPlayback)
            *pPlayback = playback;
    }

    fs::path m_Folder;
};

}  // namespace

TEST_F(LevelContentTest, CatalogueHasPacksUniqueIDsAndTheTutorials)
{
    const std::vector<const LevelFile*> catalogue = CatalogueLevels();
    ASSERT_GE(catalogue.size(), 30u);
    // The main levels lie in the top folder, the further packs one folder
    // down (the top folder's levels are the ones the game congratulates on).
    std::map<std::string, int> packs;
    std::set<uint32_t> ids;
    int mainLevels = 0;
    for (const LevelFile* level : catalogue) {
        // The insertion reports false for an id that is already in the set.
        EXPECT_TRUE(ids.insert(level->id).second) << level->relative << ": id taken";
        const size_t slash = level->relative.find('/');
        if (slash == std::string::npos)
            ++mainLevels;
        else
            ++packs[level->relative.substr(0, slash)];
        // The catalogue's path fields hold 63 characters.
        EXPECT_LT(("Levels\\" + level->relative).size(), 64u) << level->relative;
    }
    EXPECT_GE(mainLevels, 10) << "the main levels in the top folder";
    int filled = 0;
    for (const auto& [pack, count] : packs)
        filled += count >= 5 ? 1 : 0;
    // Small packs are allowed but do not count: packs of 6, 5 and 2 levels give 2.
    EXPECT_GE(filled, 2) << "levels in at least two packs";
    for (uint32_t id : kTutorialLevelIDs) {
        const LevelFile* tutorial = FindLevel(id);
        ASSERT_NE(tutorial, nullptr);
        EXPECT_EQ(tutorial->relative.find('/'), std::string::npos) << tutorial->relative << ": a tutorial is a main level";
    }

    // The editor's level is no catalogue level.
    const LevelFile* editor = nullptr;
    for (const LevelFile& level : Levels())
        if (level.relative == "Edited Levels/editor.lev")
            editor = &level;
    ASSERT_NE(editor, nullptr) << "the editor's default level file";
    EXPECT_EQ(editor->id, 0u);

    // The tutorials and the objects their hints point at.
    const LevelFile* basic = FindLevel(kTutorialLevelIDs[0]);
    const LevelFile* walls = FindLevel(kTutorialLevelIDs[1]);
    const LevelFile* holes = FindLevel(kTutorialLevelIDs[2]);
    ASSERT_TRUE(basic && walls && holes);
    // Each parse replaces the objects of the level before, so the checks of a tutorial must stand
    // between its own parse and the next.
    ParseLevelText(basic->text.c_str());
    EXPECT_EQ(g_Balls.GetCount(), 1u) << "the first tutorial moves one ball";
    EXPECT_GE(g_Finishes.GetCount(), 1u);
    ParseLevelText(walls->text.c_str());
    EXPECT_GE(g_Balls.GetCount(), 2u);
    // The table's border accounts for four walls, so more than four means that the level adds one
    // of its own.
    EXPECT_GT(g_Walls.GetCount(), 4u) << "a wall to hold a ball";
    ParseLevelText(holes->text.c_str());
    ASSERT_GE(g_Balls.GetCount(), 2u);
    ASSERT_GE(g_Holes.GetCount(), 2u);
    // "...safely to the finish!" points at the second hole.
    bool bFinishAtHole = false;
    // The hole's centre must lie inside the radius of at least one finish circle.
    for (const CFinish* f : g_Finishes)
        bFinishAtHole = bFinishAtHole || Vec3Distance(&f->vPos, &g_Holes[1]->vPos) < f->R;
    EXPECT_TRUE(bFinishAtHole);
}

TEST_F(LevelContentTest, EveryLevelIsReadWholeInsideTheLoaderLimits)
{
    ASSERT_FALSE(Levels().empty());
    for (const LevelFile& level : Levels()) {
        const std::string where = level.relative;
        std::map<std::string, int> lines;
        std::istringstream in(level.text);
        std::string line;
        while (std::getline(in, line)) {
            // Splitting at '\n' leaves the '\r' of a Windows line end, which would otherwise count
            // towards the length.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            EXPECT_LT(line.size(), 256u) << where << ": the loader reads 255 characters of a line";
            const std::string keyword = CheckLine(where, line);
            if (!keyword.empty())
                ++lines[keyword];
        }
        // std::getline also returns a last line without a line end, so the loop above counts it
        // all the same; this check is what catches it.
        EXPECT_TRUE(!level.text.empty() && level.text.back() == '\n') << where << ": a last line without its end is not read";

        ParseLevelText(level.text.c_str());
        // Five keywords make walls. A keyword the level does not use reads as 0 from the map, and
        // the 4 added below is the table's border. A difference means the loader dropped or added
        // an object.
        const int walls = lines["line"] + lines["lineex"] + lines["arc"] + lines["arcex"] + lines["circle"];
        EXPECT_EQ(static_cast<int>(g_Walls.GetCount()), 4 + walls) << where;
        EXPECT_EQ(static_cast<int>(g_Balls.GetCount()), lines["ball"]) << where;
        EXPECT_EQ(static_cast<int>(g_Finishes.GetCount()), lines["finish"]) << where;
        EXPECT_EQ(static_cast<int>(g_Holes.GetCount()), lines["hole"]) << where;
        EXPECT_EQ(static_cast<int>(g_Mushrooms.GetCount()), lines["mushroom"]) << where;
        EXPECT_EQ(static_cast<int>(g_Magnets.GetCount()), lines["magnet"]) << where;
        EXPECT_EQ(static_cast<int>(g_Winds.GetCount()), lines["wind"]) << where;
        EXPECT_LE(g_Balls.GetCount(), static_cast<uint32_t>(kLevelMaxBalls)) << where;

        ASSERT_GE(g_Balls.GetCount(), 1u) << where;
        ASSERT_GE(g_Finishes.GetCount(), 1u) << where;
        int required = 0;
        // Sums what all circles ask for together: two circles of 2 balls need at least 4 balls in
        // the level.
        for (const CFinish* f : g_Finishes)
            required += f->balls;
        EXPECT_LE(required, static_cast<int>(g_Balls.GetCount())) << where << ": the circles need more balls";
        // Balls start clear of the walls, the springs and each other.
        for (uint32_t i = 0; i < g_Balls.GetCount(); ++i) {
            const CBall* ball = g_Balls[i];
            for (CWall* wall : g_Walls) {
                Vec3 closest;
                // Touching is allowed: a distance equal to the radius passes.
                EXPECT_GE(wall->ClosestPoint(ball->vPos.x, ball->vPos.y, ball->vPos.z, ball->R, &closest), ball->R)
                    << where << ": ball " << i << " starts in a wall";
            }
            for (const CMushroom* spring : g_Mushrooms)
                EXPECT_GE(Vec3Distance(&ball->vPos, &spring->vPos), ball->R + spring->R)
                    << where << ": ball " << i << " starts on a spring";
            // Starts behind i, so each pair is compared once and no ball with itself.
            for (uint32_t j = i + 1; j < g_Balls.GetCount(); ++j)
                EXPECT_GE(Vec3Distance(&ball->vPos, &g_Balls[j]->vPos), ball->R + g_Balls[j]->R)
                    << where << ": balls " << i << " and " << j << " overlap";
        }
    }
}

TEST_F(LevelContentTest, EveryLevelIsFinishedByItsStoredRunBitForBit)
{
    // The stored runs are read under their demonstration keys, which the
    // replay loader looks up in the tutorials database: one made here holds them.
    g_TutorialReplayDB.Open((m_Folder / "runs.replayDB").string().c_str(), 1);
    std::vector<std::pair<const LevelFile*, StoredRun>> runs;
    for (const LevelFile* level : CatalogueLevels()) {
        StoredRun run;
        const fs::path path = StoredRunPath(*level);
        if (!ReadStoredRun(ReadBytes(path), run)) {
            ADD_FAILURE() << path << ": no stored run of " << level->relative;
            // A missing run fails the test, but the other levels are still checked.
            continue;
        }
        EXPECT_EQ(run.key.dwLevelID, level->id) << path;
        EXPECT_EQ(run.key.dwGameUID, kBotGameUID) << path;
        EXPECT_EQ(run.key.dwPlayerUID, kBotPlayerUID) << path;
        EXPECT_EQ(run.key.dwDate, kBotDate) << path;
        EXPECT_EQ(run.key.dwTime, static_cast<uint32_t>(run.frames) * 4u) << path << ": the time counts the steps";
        g_TutorialReplayDB.Add(run.key, run.blob.data(), static_cast<uint32_t>(run.blob.size()), 1);
        ASSERT_TRUE(g_TutorialReplayDB.Has(run.key)) << path;
        runs.push_back({level, run});
    }
    for (const auto& [level, run] : runs) {
        ParseLevelText(level->text.c_str());
        // A run belongs to a ball count, as its key frames store every ball; a level edited to
        // hold more or fewer balls shows up here.
        EXPECT_EQ(run.balls, g_Balls.GetCount()) << level->relative;
        ExpectRunFinishes(level->relative, level->text, run.key, run.frames);
    }
}

TEST_F(LevelContentTest, TutorialDatabaseInThePackFinishesTheTutorialsInStepWithTheirHints)
{
    ASSERT_NE(g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler), nullptr);
    ASSERT_EQ(g_TutorialReplayDB.Open("Levels\\tutorials.replayDB", 1), 1);
    ASSERT_EQ(g_TutorialReplayDB.GetCount(), 3u);
    // When each demonstration may end: after the last hint that precedes the
    // finish has begun, and before the last hint has run out.
    const float windows[3][2] = {{17.5f, 30.0f}, {7.5f, 20.0f}, {10.0f, 30.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        const ReplayIndexEntry* entry = g_TutorialReplayDB.GetEntry(i);
        ASSERT_NE(entry, nullptr);
        const RecordKey key = entry->key;
        // The entries must come in the order of the tutorial ids, since windows, pictures and the
        // checks by index below all use the same i.
        EXPECT_EQ(key.dwLevelID, kTutorialLevelIDs[i]);
        EXPECT_EQ(key.dwGameUID, 1u);
        EXPECT_EQ(key.dwPlayerUID, 2u);
        EXPECT_EQ(key.dwDate, 3u);
        const LevelFile* level = FindLevel(key.dwLevelID);
        ASSERT_NE(level, nullptr);
        // The level as the game reads it: from the pack.
        std::string packed;
        {
            std::string path = "Levels\\" + level->relative;
            // Names in the pack are looked up with backslashes, while relative has '/'.
            std::replace(path.begin(), path.end(), '/', '\\');
            CFilePtr file(g_FileSystem.Open(path.c_str(), "rb"));
            ASSERT_TRUE(file) << level->relative << " is not in the pack";
            packed.resize(file->Size());
            ASSERT_EQ(file->Read(packed.data(), static_cast<uint32_t>(packed.size())), packed.size());
        }
        // The picture of the tutorial window.
        char szPicture[32];
        std::snprintf(szPicture, sizeof(szPicture), "Levels/tuti%02u.tga", i + 1);
        EXPECT_TRUE(g_FileSystem.Exists(szPicture)) << szPicture;

        const int frames = static_cast<int>(key.dwTime / 4);
        Playback playback;
        // Plays on the packed text rather than the source text, so the level that is tested is the
        // one in the pack.
        ExpectRunFinishes(level->relative, packed, key, frames, &playback);
        const std::vector<int8_t>& samples = playback.samples;
        // Where the first ball is while a hint speaks of holding it: by its
        // circle in the cup of the walls' tutorial from 4 s to 7.5 s, in the
        // first hole from 4 s to 8 s in the holes' tutorial.
        const auto firstBallAt = [&](float t) {
            // Turns a time into an index of halfSeconds: 7.5 s gives 15.5, cut to 15, less 1 is
            // 14, the state after 15 half seconds. The time must be at least 0.5, or the
            // subtraction wraps round.
            const size_t index = static_cast<size_t>(t * 2.0f + 0.5f) - 1;
            EXPECT_LT(index, playback.halfSeconds.size()) << level->relative;
            // A run that ended early, or a playback that failed, gives a ball at the origin
            // instead of a read past the end.
            const BallBits ball = index < playback.halfSeconds.size() ? playback.halfSeconds[index][0] : BallBits{};
            return Vec3{ball.v[0], ball.v[1], 0.0f};
        };
        // Puts the level's objects back for the distance checks; the ball states in playback are
        // copies and are not touched by it.
        ParseLevelText(packed.c_str());
        if (i == 1) {
            for (float t : {4.0f, 5.0f, 6.0f, 7.0f, 7.5f}) {
                const Vec3 ball = firstBallAt(t);
                EXPECT_LE(Vec3Distance(&ball, &g_Finishes[0]->vPos), 1.0f) << "held by the cup's walls at " << t << " s";
            }
        }
        if (i == 2) {
            for (float t : {4.0f, 6.0f, 8.0f}) {
                const Vec3 ball = firstBallAt(t);
                EXPECT_LT(Vec3Distance(&ball, &g_Holes[0]->vPos), g_Holes[0]->R) << "in the first hole at " << t << " s";
            }
        }
        const float seconds = static_cast<float>(key.dwTime) * 0.001f;
        EXPECT_GE(seconds, windows[i][0]) << level->relative;
        EXPECT_LE(seconds, windows[i][1]) << level->relative;
        if (i == 0) {
            // Left and right while the first hint shows, then up and down.
            for (size_t s = 0; s + 1 < samples.size(); s += 2) {
                // s / 2 is the sample's number and samples are 0.02 s apart: s = 620 is sample
                // 310, at 6.2 s. From 12 s on, both directions are free.
                const float t = static_cast<float>(s / 2) * 0.02f;
                if (t < 6.2f) {
                    EXPECT_EQ(samples[s + 1], 0) << "up/down tilt at " << t << " s";
                } else if (t < 12.0f) {
                    EXPECT_EQ(samples[s], 0) << "left/right tilt at " << t << " s";
                }
            }
        }
    }
}

TEST_F(LevelContentTest, ThePackCarriesEveryCatalogueLevelWithCarriageReturnLineEnds)
{
    ASSERT_NE(g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler), nullptr);
    for (const LevelFile* level : CatalogueLevels()) {
        std::string path = "Levels\\" + level->relative;
        std::replace(path.begin(), path.end(), '/', '\\');
        CFilePtr file(g_FileSystem.Open(path.c_str(), "rb"));
        ASSERT_TRUE(file) << path << " is not in the pack";
        std::string bytes(file->Size(), '\0');
        ASSERT_EQ(file->Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
        // The last two bytes are cut out next, which needs a file of at least that length.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << path << ": the last line has its line end";
        for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
            EXPECT_TRUE(at > 0 && bytes[at - 1] == '\r') << path << ": a line feed without carriage return";
        // Carriage returns are taken out of both texts, so the source may have either kind of line
        // end and only the content is compared.
        std::string unixText = bytes;
        unixText.erase(std::remove(unixText.begin(), unixText.end(), '\r'), unixText.end());
        std::string source = level->text;
        source.erase(std::remove(source.begin(), source.end(), '\r'), source.end());
        EXPECT_EQ(unixText, source) << path << ": the packed level differs from its source";
    }
    // The editor's level lies beside the program, where the editor can save over it.
    EXPECT_FALSE(g_FileSystem.Exists("Levels\\Edited Levels\\editor.lev"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(ZENTHAR_GAME_DIR) / "Levels" / "Edited Levels" / "editor.lev"));
}

TEST_F(LevelContentTest, TheBotPlaysLevelsAgainToTheSameBytes)
{
    // A level of the plain search and the holes tutorial with its paced plan.
    for (uint32_t id : {0x80010002u, kTutorialLevelIDs[2]}) {
        const LevelFile* level = FindLevel(id);
        ASSERT_NE(level, nullptr);
        const BotRun run = Bot_PlayLevel(level->text, level->id, BotOptions());
        ASSERT_TRUE(run.bFinished) << level->relative << ": " << run.message;
        const std::string stored = ReadBytes(StoredRunPath(*level));
        // Compares the whole file, header and packed stream, so any change in the bot's choices,
        // the physics or the packing shows here.
        EXPECT_EQ(std::string(run.replay.begin(), run.replay.end()), stored) << level->relative;
        // Rounds up to whole samples of two bytes: 1001 ticks give 201 samples and 402 bytes.
        EXPECT_EQ(run.samples.size(), static_cast<size_t>((run.nTicks + 4) / 5) * 2) << level->relative;
    }
}
