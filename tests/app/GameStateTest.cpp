// The playing state on the recording device with an injected clock: a run
// that ends in a finish circle is filed into both charts with its replay, a
// timeout files nothing, and each kind of start sets the watching flag, the
// mode, the counters and the recorder as it should.
#include "tests/gamedata/GameDataTestUtil.h"
#include "tests/graphics/resources/FontFiles.h"
#include "tests/support/RecordingTestDevice.h"

#include "app/StateMachine.h"
#include "app/MainFrame.h"
#include "app/WorldLinks.h"
#include "app/states/Game.h"
#include "foundation/ErrorReport.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "input/Controllers.h"
#include "input/Input.h"
#include "platform/accel/PlatformAccel.h"
#include "platform/input/PlatformInput.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/Storage.h"
#include "gamedata/WorldLink.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "scene/Mesh.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kGameUID = 77;
constexpr uint32_t kPlayerUID = 1001;
constexpr uint64_t kFrameMicroseconds = 50000;  // 20 frames a second

uint64_t g_qwClock = 0;
uint64_t FakeClock()
{
    return g_qwClock;
}

// What the playing state asked of the GUI, in order.
std::vector<std::string> g_GuiCalls;
bool g_bPanelShown = false;

const char* PopupName(EGamePopup popup)
{
    switch (popup) {
    case EGamePopup::Playing:
        return "playing";
    case EGamePopup::Watching:
        return "watching";
    case EGamePopup::Finished:
        return "finished";
    case EGamePopup::ReplayEnd:
        return "replay end";
    case EGamePopup::Timeout:
        return "timeout";
    }
    return "?";
}

const char* ScreenName(EGameScreen screen)
{
    switch (screen) {
    case EGameScreen::None:
        return "none";
    case EGameScreen::LevelComplete:
        return "level complete";
    case EGameScreen::RecordsChart:
        return "records chart";
    }
    return "?";
}

GameGuiCalls FakeGui()
{
    GameGuiCalls calls;
    calls.pfnSetPanel = [](EGamePopup popup) { g_GuiCalls.push_back(std::string("panel ") + PopupName(popup)); };
    calls.pfnSwitchScreen = [](EGameScreen screen) {
        g_GuiCalls.push_back(std::string("screen ") + ScreenName(screen));
    };
    calls.pfnOpenPanel = [] {
        g_GuiCalls.push_back("open");
        g_bPanelShown = true;
    };
    calls.pfnClosePanel = [] {
        g_GuiCalls.push_back("close");
        g_bPanelShown = false;
    };
    calls.pfnIsPanelShown = [] { return g_bPanelShown ? 1 : 0; };
    calls.pfnGetPanelProgress = [] { return g_bPanelShown ? 1.0f : 0.0f; };
    return calls;
}

std::string ReadSourceFile(const std::string& relative)
{
    const char* szRoot = std::getenv("ZENTHAR_SOURCE_DIR");
    std::ifstream in(std::string(szRoot ? szRoot : ".") + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Scripted mouse motion for a recorded run: circles of changing size, so the
// balls roll into the wall, the spring, the magnet and the wind.
class CScriptedMouse final : public IWorldInput {
public:
    float GetMouseDX() override { return 0.05f * std::sin(static_cast<float>(m_nFrame) * 0.071f); }
    float GetMouseDY() override { return 0.05f * std::cos(static_cast<float>(m_nFrame) * 0.053f); }
    int m_nFrame = 0;
};

// What the physics holds after a tick, compared bit for bit.
struct WorldSnapshot {
    std::vector<float> values;
    bool operator==(const WorldSnapshot& other) const
    {
        return values.size() == other.values.size() &&
               std::memcmp(values.data(), other.values.data(), values.size() * sizeof(float)) == 0;
    }
};

WorldSnapshot TakeSnapshot()
{
    WorldSnapshot snapshot;
    auto add = [&](const Vec3& v) { snapshot.values.insert(snapshot.values.end(), {v.x, v.y, v.z}); };
    for (const CBall* pBall : g_Balls) {
        add(pBall->vPos);
        add(pBall->vVel);
    }
    add(g_vTableTilt);
    add(g_vTiltInput);
    snapshot.values.push_back(static_cast<float>(g_TiltSample[0]));
    snapshot.values.push_back(static_cast<float>(g_TiltSample[1]));
    return snapshot;
}

class GameState : public CGameDataTest {
protected:
    void SetUp() override
    {
        CGameDataTest::SetUp();
        m_PreviousSink = RecordingTestDevice_Prepare();
        // The levels' collision sounds are not in the test's pack.
        ErrorReport_SetSink([](const char*) {});
        RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600);
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        InitMatrixStack(64);
        GameData_InstallReplayHook();
        Main_InstallWorldLinks();
        WorldMeshes_Install();
        g_qwClock = 1000000;
        Timer_SetCounter(FakeClock, 1000000);
        g_GuiCalls.clear();
        g_bPanelShown = false;
        Game_SetGuiCalls(FakeGui());
        g_fSimSpeed = 1.0f;
        g_bShowCongratulations = false;
        g_nLocalChartPos = g_nGlobalChartPos = -1;

        gameUID = kGameUID;
        (void)AssignGameFileIndex(kGameUID);
        AddPlayer("Tester", kPlayerUID);
        // The top folder holds the resting level, a pack folder the others.
        // A shipped level with three balls, a wall, a spring, a magnet and wind.
        const std::string zenith = ReadSourceFile("data/levels/Master/08 Zenith.lev");
        ASSERT_FALSE(zenith.empty());
        WriteFile(Path("Zenthar.dat"),
                  BuildPackImage({{"Levels\\Rest.lev", "levelID 0x00001234\nball 0 0 0.3\nfinish 0 0 1 1\n"},
                                  {"Levels\\Pack\\Far.lev", "levelID 0x00001235\nball -3 -3 0.3\nfinish 3 3 0.5 1\n"},
                                  {"Levels\\Master\\08 Zenith.lev", zenith},
                                  {"Levels\\Apprentice\\01 First Roll.lev",
                                   ReadSourceFile("data/levels/01 First Roll.lev")}}));
        ASSERT_NE(g_FileSystem.Mount(Path("Zenthar.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
        RescanLevels();
        ASSERT_NE(FindLevelByID(0x1234), nullptr);
        SetCurrentFolder("");
    }

    void TearDown() override
    {
        if (g_pCurState == &g_Game)
            (void)g_Game.Close();
        g_pCurState = nullptr;
        Game_SetGuiCalls(GameGuiCalls{});
        SetReplayRecord(nullptr);
        Timer_SetCounter(nullptr, 0);
        World_SetInput(nullptr);
        World_SetOptions(nullptr);
        World_SetGame(nullptr);
        World_SetReplay(nullptr);
        World_SetMesh(nullptr);
        ReleaseLevelMeshes();
        ClearLevel();
        FreeMatrixStack();
        RecordingTestDevice_Release(m_pD3D, "a device object outlived the test");
        ErrorReport_SetSink(m_PreviousSink);
        ErrorReport_ResetForTests();
        g_dwScreenWidth = g_dwScreenHeight = 0;
        gameUID = 0;
        CGameDataTest::TearDown();
    }

    // Enters the playing state on the level, as the state machine does.
    void Enter(uint32_t levelID, int32_t mode)
    {
        SetCurrentLevel(FindLevelByID(levelID));
        g_Game.m_nMode = mode;
        g_pCurState = &g_Game;
        ASSERT_EQ(g_Game.Init(), 0);
        g_GuiCalls.clear();
    }

    // A frame without its drawing, for long stretches of run time.
    static void Step()
    {
        g_qwClock += kFrameMicroseconds;
        (void)g_Game.FrameMove();
    }

    // One frame of the state: its step and its drawing.
    static void Frame()
    {
        g_qwClock += kFrameMicroseconds;
        (void)g_Game.FrameMove();
        if (SUCCEEDED(g_pd3dDevice->BeginScene())) {
            (void)g_Game.Render();
            (void)g_pd3dDevice->EndScene();
        }
    }

    // Frames until the panel opens (at most the given number); the frames run.
    static int FramesUntilPanel(int limit)
    {
        for (int frame = 0; frame < limit; ++frame) {
            Frame();
            if (g_bPanelShown)
                return frame + 1;
        }
        return -1;
    }

    std::string RecordBase(const CLevel& level) const
    {
        char szBase[kRecordPathSize];
        BuildRecordBaseName(szBase, sizeof(szBase), level.GetDirectory(), level.GetName(), level.GetID());
        return szBase;
    }

    // A run on the resting level played to its end and filed.
    void PlayRestingRun()
    {
        Enter(0x1234, kGameModePlay);
        ASSERT_GT(FramesUntilPanel(200), 0);
        (void)g_Game.Close();
        g_pCurState = nullptr;
        g_GuiCalls.clear();
        g_bPanelShown = false;
    }

    WindowHandle m_Window;
    CD3D* m_pD3D = nullptr;
    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(GameState, ARunThatRestsInTheFinishIsFiledInBothChartsWithItsReplay)
{
    Enter(0x1234, kGameModePlay);
    EXPECT_EQ(g_Options.nRunsStarted, 1u);
    EXPECT_TRUE(g_Replay.IsRecording());
    EXPECT_FALSE(g_bWatchingReplay);

    // 1.5 s of countdown, a quarter second in the circle, one second of the
    // end shown: then the filing and the pop-up, not before.
    const int frames = FramesUntilPanel(200);
    ASSERT_GT(frames, 0) << "the run never ended";
    EXPECT_GE(frames, static_cast<int>((1.5f + 0.25f + 1.0f) * 20.0f));
    EXPECT_TRUE(g_bRunOver);
    EXPECT_FALSE(g_bTimeout);
    EXPECT_EQ(g_GuiCalls, (std::vector<std::string>{"screen level complete", "panel finished", "open"}));
    EXPECT_TRUE(IsSimulationPaused());

    EXPECT_EQ(g_Options.nRunsFinished, 1u);
    EXPECT_EQ(g_nLocalChartPos, 0) << "place 1";
    EXPECT_EQ(g_nGlobalChartPos, 0);
    CLevel* pLevel = FindLevelByID(0x1234);
    ASSERT_NE(pLevel, nullptr);
    const CLevelRecords& records = pLevel->GetRecords();
    ASSERT_EQ(records.GetRecordCount(kLocalChart), 1u);
    ASSERT_EQ(records.GetRecordCount(kGlobalChart), 1u);
    const RecordEntry& record = *records.GetRecord(kLocalChart, 0);
    EXPECT_EQ(record.dwLevelID, 0x1234u);
    EXPECT_EQ(record.dwGameUID, kGameUID);
    EXPECT_EQ(record.dwPlayerUID, kPlayerUID);
    // The recorded time counts the ticks to the end of the quarter second.
    EXPECT_EQ(record.dwTime, static_cast<uint32_t>(g_fFinalTime * 1000.0f + 0.5f));
    EXPECT_NEAR(g_fFinalTime, 0.25f, 0.01f);
    EXPECT_TRUE(record.bHasReplay);
    ASSERT_NE(g_pReplayRecord, nullptr) << "the pop-up's Replay offers the run";
    EXPECT_EQ(*g_pReplayRecord, record.GetKey()) << "the key kept by value, not a pointer into the chart";

    // On disk: the local record file and the replay database with the replay.
    const std::string base = RecordBase(*pLevel);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Storage_ReadAll((base + ".0.lrec").c_str(), EStorageFilter::Record, bytes), EStorageRead::Ok);
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZTRC");
    ASSERT_EQ(Storage_ReadAll((base + ".replayDB").c_str(), EStorageFilter::Record, bytes), EStorageRead::Ok);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ZTRD");
    EXPECT_TRUE(pLevel->GetReplayDB().Has(record.GetKey()));

    // The only level of the top folder is finished: the congratulations, once.
    EXPECT_TRUE(g_bShowCongratulations);
    EXPECT_EQ(g_pCurrentPlayer->bFinishedAll, 1u);

    // The pop-up stays until an item is chosen: Escape cannot close it now,
    // and nothing is filed twice.
    for (int i = 0; i < 40; ++i)
        Frame();
    EXPECT_EQ(g_Options.nRunsFinished, 1u);
    EXPECT_EQ(records.GetRecordCount(kLocalChart), 1u);
}

TEST_F(GameState, ATimeoutFilesNothingAndOpensTheTimeoutPopup)
{
    Enter(0x1235, kGameModePlay);
    // 600 s of run time at 20 frames a second, plus the countdown and the end.
    for (int frame = 0; frame < 20 * 605 && !g_bPanelShown; ++frame)
        Step();
    ASSERT_TRUE(g_bPanelShown) << "the run never ended";
    EXPECT_TRUE(g_bTimeout);
    EXPECT_EQ(g_fFinalTime, 600.0f);
    EXPECT_EQ(g_GuiCalls, (std::vector<std::string>{"screen none", "panel timeout", "open"}));
    EXPECT_EQ(g_Options.nRunsFinished, 0u);
    const CLevel* pLevel = FindLevelByID(0x1235);
    EXPECT_EQ(pLevel->GetRecords().GetRecordCount(kLocalChart), 0u);
    EXPECT_EQ(pLevel->GetRecords().GetRecordCount(kGlobalChart), 0u);
    EXPECT_EQ(pLevel->GetReplayDB().GetCount(), 0u);
    const std::string base = RecordBase(*pLevel);
    EXPECT_FALSE(Exists(base + ".0.lrec") || Exists(base + ".grec") || Exists(base + ".replayDB"));
    EXPECT_EQ(g_pReplayRecord, nullptr);
    EXPECT_FALSE(g_bShowCongratulations);
}

TEST_F(GameState, ARunThatIsNotOverNeverFilesAStaleFinalTime)
{
    // A final time from an earlier run lies far behind the run clock.
    g_fFinalTime = 0.0f;
    Enter(0x1235, kGameModePlay);
    for (int i = 0; i < 100; ++i)
        Frame();
    EXPECT_FALSE(g_bRunOver);
    EXPECT_GT(g_fRunTime - g_fFinalTime, g_fRunEndDelay);
    EXPECT_TRUE(g_GuiCalls.empty());
    EXPECT_EQ(g_Options.nRunsFinished, 0u);
    EXPECT_EQ(FindLevelByID(0x1235)->GetReplayDB().GetCount(), 0u);
}

TEST_F(GameState, EachKindOfStartSetsWatchingModeCountersAndRecorder)
{
    PlayRestingRun();
    CLevel* pLevel = FindLevelByID(0x1234);
    ASSERT_EQ(pLevel->GetRecords().GetRecordCount(kLocalChart), 1u);
    const RecordEntry own = *pLevel->GetRecords().GetRecord(kLocalChart, 0);
    // Another player's record, in the global chart only, with its replay stored.
    RecordEntry other = own;
    other.dwPlayerUID = 5555;
    other.dwGameUID = 88;
    {
        uint32_t size = 0;
        RecordKey key = own.GetKey();
        ASSERT_TRUE(pLevel->LoadLevel());  // the replay names the level's ball count
        ASSERT_TRUE(g_Replay.Load(key));
        uint8_t* pBlob = g_Replay.Pack(&size);
        ASSERT_NE(pBlob, nullptr);
        // The key inside the blob names the record it belongs to.
        const RecordKey otherKey = other.GetKey();
        for (int i = 0; i < 5; ++i) {
            const uint32_t words[5] = {otherKey.dwLevelID, otherKey.dwGameUID, otherKey.dwPlayerUID, otherKey.dwDate,
                                       otherKey.dwTime};
            for (int b = 0; b < 4; ++b)
                pBlob[4 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
        pLevel->GetReplayDB().Add(otherKey, pBlob, size, 1);
        memFree(pBlob);
        (void)pLevel->GetRecords().InsertRecord(kGlobalChart, other);
        g_Replay.Stop();
    }
    RecordEntry missing = own;
    missing.dwTime += 1;  // a record whose replay is not stored
    const RecordKey ownKey = own.GetKey();
    const RecordKey otherKey = other.GetKey();
    const RecordKey missingKey = missing.GetKey();

    const struct {
        const char* szWhat;
        int32_t mode;
        const RecordKey* pRecord;
        bool bWatching;
        int32_t finalMode;
        int recorderState;
        uint32_t ownWatched, otherWatched, runsStarted;
    } cases[] = {
        {"play", kGameModePlay, nullptr, false, kGameModePlay, kReplayRecording, 0, 0, 1},
        {"play without the tutorial", kGameModePlayNoTutorial, nullptr, false, kGameModePlayNoTutorial,
         kReplayRecording, 0, 0, 1},
        {"own replay", kGameModeReplay, &ownKey, true, kGameModeReplayNoTutorial, kReplayPlaying, 1, 0, 0},
        {"other's replay", kGameModeReplayNoTutorial, &otherKey, true, kGameModeReplayNoTutorial, kReplayPlaying, 0, 1,
         0},
        {"replay not stored", kGameModeReplayNoTutorial, &missingKey, false, kGameModeReplayNoTutorial,
         kReplayRecording, 0, 0, 1},
        {"no record", kGameModeReplay, nullptr, false, kGameModeReplayNoTutorial, kReplayRecording, 0, 0, 1},
        {"tutorial without its demonstration", kGameModeReplay, &g_TutorialRecord, false, kGameModeReplay,
         kReplayRecording, 0, 0, 1},
    };
    for (const auto& c : cases) {
        const Options before = g_Options;
        SetReplayRecord(c.pRecord);
        Enter(0x1234, c.mode);
        EXPECT_EQ(g_bWatchingReplay, c.bWatching) << c.szWhat;
        EXPECT_EQ(g_Game.m_nMode, c.finalMode) << c.szWhat;
        EXPECT_EQ(g_Replay.GetState(), c.recorderState) << c.szWhat;
        EXPECT_EQ(g_Options.nOwnReplaysWatched - before.nOwnReplaysWatched, c.ownWatched) << c.szWhat;
        EXPECT_EQ(g_Options.nOtherReplaysWatched - before.nOtherReplaysWatched, c.otherWatched) << c.szWhat;
        EXPECT_EQ(g_Options.nRunsStarted - before.nRunsStarted, c.runsStarted) << c.szWhat;
        EXPECT_EQ(g_bShowingReplay, c.bWatching ? 1 : 0) << c.szWhat << ": the camera pulls back";
        (void)g_Game.Close();
        g_pCurState = nullptr;
    }
}

TEST_F(GameState, AFinishedReplayFilesNothingAndShowsTheRecordsChart)
{
    PlayRestingRun();
    CLevel* pLevel = FindLevelByID(0x1234);
    const RecordEntry own = *pLevel->GetRecords().GetRecord(kLocalChart, 0);
    const Options before = g_Options;
    const RecordKey ownKey = own.GetKey();
    SetReplayRecord(&ownKey);
    Enter(0x1234, kGameModeReplay);
    ASSERT_TRUE(g_bWatchingReplay);
    ASSERT_GT(FramesUntilPanel(200), 0);
    EXPECT_EQ(g_GuiCalls, (std::vector<std::string>{"screen records chart", "panel replay end", "open"}));
    EXPECT_EQ(g_Options.nRunsFinished, before.nRunsFinished);
    EXPECT_EQ(pLevel->GetRecords().GetRecordCount(kLocalChart), 1u);
    EXPECT_EQ(pLevel->GetReplayDB().GetCount(), 1u);
    EXPECT_NEAR(g_fFinalTime, own.dwTime * 0.001f, 0.001f);
}

TEST_F(GameState, ASeekGivesTheBallsOfStraightPlaybackBitForBit)
{
    // Record a 20-second run on the shipped level with scripted mouse motion.
    CLevel* pLevel = FindLevelByID(0x80030008);
    ASSERT_NE(pLevel, nullptr);
    SetCurrentLevel(pLevel);
    ASSERT_TRUE(pLevel->LoadLevel());
    ASSERT_EQ(g_Balls.GetCount(), 3u);
    CScriptedMouse mouse;
    World_SetInput(&mouse);
    g_Replay.SetOwner(pLevel, g_pCurrentPlayer);
    g_Replay.StartRecording();
    ResetRun();
    g_bSimPaused = 0;
    g_fStartCountdown = 0.0f;
    g_FrameDelta = 0.02f;
    for (mouse.m_nFrame = 0; mouse.m_nFrame < 1000 && !g_bRunOver; ++mouse.m_nFrame)
        UpdateWorldFrame();
    ASSERT_FALSE(g_bRunOver) << "the script finished the level; it should roll for the whole 20 s";
    g_Replay.Finish();
    const int frames = g_Replay.GetFrameCount();
    ASSERT_GE(frames, 4990) << "20 s of ticks (the float accumulator may keep the last back)";
    ASSERT_TRUE(g_Replay.Save());
    const RecordKey key = g_Replay.GetKey();
    World_SetInput(nullptr);

    // Straight playback, one tick at a time: the state after every tick.
    ASSERT_TRUE(g_Replay.Load(key));
    ResetRun();
    g_fStartCountdown = 0.0f;
    std::vector<WorldSnapshot> straight{TakeSnapshot()};
    while (!g_bRunOver) {
        AdvanceSimulation(1.0f / 250.0f);
        if (g_nTick == static_cast<int>(straight.size()))
            straight.push_back(TakeSnapshot());
    }
    ASSERT_EQ(straight.size(), static_cast<size_t>(frames) + 1);

    // Seeks forward and back, onto and between key frames; after each, the
    // playback goes on from there as straight playback does.
    const float seekTimes[] = {3.7f, 11.2f, 0.9f, 19.5f, 8.0f, 8.0f, 0.0f, 14.004f, 1.0f, 12.999f};
    for (const float t : seekTimes) {
        Game_SeekReplay(t);
        const int ticks = static_cast<int>(t * 250.0f);
        ASSERT_EQ(g_nTick, ticks) << t;
        EXPECT_EQ(g_Replay.GetStep(), ticks) << t;
        EXPECT_TRUE(TakeSnapshot() == straight[static_cast<size_t>(ticks)]) << "seek to " << t << " s";
        EXPECT_NEAR(g_fTickAccumulator, t - static_cast<float>(ticks) / 250.0f, 1e-6f) << t;
        AdvanceSimulation(0.3f);
        ASSERT_LT(static_cast<size_t>(g_nTick), straight.size());
        EXPECT_TRUE(TakeSnapshot() == straight[static_cast<size_t>(g_nTick)]) << "playing on after " << t << " s";
    }
}

TEST_F(GameState, EveryTiltControllerSteersTheTable)
{
    // The plug-in "TiltBoard Deluxe" lies beside the test program (a variant
    // without buttons: the others' scripted presses restart and pause).
    const std::string position = Path("accel_position");
    Accel_SetPath(position.c_str());
    InputScript_Enable(true);
    ASSERT_EQ(g_Input.Init(nullptr, nullptr), 0);
    g_Input.Activate(1);

    // Each controller tilts the table its own way: x to the right turns the
    // tilt target towards -x, y up towards +y.
    const struct {
        const char* szController;
        int expectedX, expectedY;  // signs of the tilt target after the run started
    } cases[] = {
        {"", 1, -1},          // the mouse, moved left and up every frame
        {"ThinkPad", -1, -1},  // tilted right and towards the player after its centre
        {"Joystick", -1, -1},  // stick right and down (SDL's y grows downwards)
        {"TiltBoard Deluxe", -1, -1},  // the plug-in reads +0.25 after one run start, and -0.5 for y
    };
    for (const auto& c : cases) {
        std::ofstream(position) << "(100,-7)\n";
        InputScript_SetJoystick(true, 0, 0, 0);
        DllControllers_Init(c.szController);
        ASSERT_EQ(g_nActiveController >= 0, c.szController[0] != 0) << c.szController << " did not start";
        Enter(0x1235, kGameModePlayNoTutorial);
        for (int frame = 0; frame < 12; ++frame)
            Step();  // the accelerometer takes its centre from its first samples
        std::ofstream(position) << "(169,-50)\n";
        InputScript_SetJoystick(true, 16000, 16000, 0);
        for (int frame = 0; frame < 50; ++frame) {
            if (g_nActiveController < 0)
                InputScript_MoveMouse(-4, -4, 0);
            Step();
        }
        EXPECT_EQ(g_fStartCountdown, 0.0f) << c.szController;
        EXPECT_EQ(g_vTiltTarget.x > 0.0f ? 1 : -1, c.expectedX) << c.szController;
        EXPECT_EQ(g_vTiltTarget.y > 0.0f ? 1 : -1, c.expectedY) << c.szController;
        EXPECT_NE(g_vTiltTarget.x, 0.0f) << c.szController;

        if (std::string(c.szController) == "Joystick") {
            // Button 0 restarts the run, button 1 pauses it under the playing pop-up.
            InputScript_SetJoystick(true, 0, 0, 0x1);
            Step();
            EXPECT_GT(g_fStartCountdown, 1.0f) << "button 0 restarts";
            for (int frame = 0; frame < 40; ++frame)
                Step();
            InputScript_SetJoystick(true, 0, 0, 0x0);
            Step();
            InputScript_SetJoystick(true, 0, 0, 0x2);
            Step();
            EXPECT_EQ(g_GuiCalls, (std::vector<std::string>{"panel playing", "screen none", "open"}));
            EXPECT_TRUE(IsSimulationPaused());
        }
        (void)g_Game.Close();
        g_pCurState = nullptr;
        g_GuiCalls.clear();
        g_bPanelShown = false;
        DllControllers_Close();
    }
    g_Input.Activate(0);
    g_Input.Close();
    InputScript_Enable(false);
    Accel_SetPath(nullptr);
}

// A state whose frame is one colour.
class CColourState : public gsState {
public:
    using gsState::gsState;
    int32_t Render() override
    {
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
        return 0;
    }
};

uint32_t BackBufferPixel(int32_t x, int32_t y)
{
    CD3DSurface* pBack = nullptr;
    if (FAILED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        return 0;
    D3DLOCKED_RECT locked{};
    uint32_t pixel = 0;
    if (SUCCEEDED(pBack->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        (void)pBack->UnlockRect();
    }
    pBack->Release();
    return pixel & 0x00FFFFFF;
}

TEST_F(GameState, ThePausedScreenShowsTheLastFrameWithItsTwoLines)
{
    // A big font whose every printable glyph is 8 texels wide.
    TestFont big;
    big.strTexture = "big.tga";
    big.nSpacing = 0;
    for (int c = 33; c < 127; ++c)
        big.glyphs[c] = {0, 0, 8, 14};
    WriteFile(Path("tmap/big.fnt"), MakeFnt(big));
    WriteFile(Path("tmap/big.tga"), MakeSolidTga(64, 64, 0xFFFFFFFF, 32));
    g_FontBig.Load("tmap/big.fnt");
    ASSERT_TRUE(g_FontBig.IsLoaded());

    CD3DSurface* pBack = nullptr;
    ASSERT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBack), D3D_OK);
    (void)pBack->GetDesc(&CDXBase::m_BackBufferDesc);
    CDXBase::m_d3dBackBuffer = pBack;
    ASSERT_EQ(Restore2D(), S_OK);
    CColourState colour;
    g_pCurState = &colour;
    ASSERT_EQ(Main_Init(), 0);

    // Losing the focus draws one more frame and keeps it.
    Main_PAUSE();
    (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(BackBufferPixel(400, 300), 0u);
    g_bHasFocus = false;
    D3DRec_ClearLog();
    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    EXPECT_EQ(Main_RenderPaused(), 0);
    (void)g_pd3dDevice->EndScene();
    EXPECT_EQ(BackBufferPixel(400, 300), 0x336699u) << "the snapshot is back on the screen";
    EXPECT_EQ(BackBufferPixel(5, 595), 0x336699u);

    // The darkening rectangle, then the two centred lines 50 pixels apart.
    bool bDark = false;
    std::vector<std::pair<int, float>> lines;  // glyphs, top
    std::vector<float> centres;
    for (const D3DRecordingDraw& draw : D3DRec_GetDraws()) {
        if (draw.dwFvf != kScreenVertexFvf || draw.aVertices.empty())
            continue;
        std::vector<ScreenVertex> v(draw.nVertexCount);
        std::memcpy(v.data(), draw.aVertices.data(), v.size() * sizeof(ScreenVertex));
        if (v[0].diffuse == 0xBF000000u)
            bDark = true;
        else if (draw.type == D3DPT_TRIANGLELIST && v.size() % 6 == 0 && v[0].diffuse == 0xFFFFFFFFu) {
            lines.emplace_back(static_cast<int>(v.size() / 6), v[0].y);
            centres.push_back((v[0].x + v[v.size() - 5].x) / 2.0f);
        }
    }
    EXPECT_TRUE(bDark);
    // "PAUSED..." has 9 glyphs; "Click to continue!" 16 and two spaces of 5.
    EXPECT_EQ(lines, (std::vector<std::pair<int, float>>{{9, 275.0f}, {16, 325.0f}}));
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_FLOAT_EQ(centres[0], 400.0f);
    EXPECT_FLOAT_EQ(centres[1], 400.0f);
    EXPECT_EQ(g_FontBig.m_nAlign, 0u) << "the alignment goes back to left";

    g_bHasFocus = true;
    (void)Main_Close();
    g_pCurState = nullptr;
    CDXBase::m_d3dBackBuffer = nullptr;
    pBack->Release();
    Invalidate2D();
    g_FontBig.Release();
    TextureCache_ResetForTests();
}

TEST_F(GameState, TimelineClicksSeekAndTheSpeedGoesInQuarters)
{
    // The level bot's 21-second run of a shipped level, under a key of its own
    // (the bot's runs carry the tutorials' key).
    CLevel* pLevel = FindLevelByID(0x80010001);
    ASSERT_NE(pLevel, nullptr);
    std::string blob = ReadSourceFile("data/replays/01 First Roll.replay");
    ASSERT_GT(blob.size(), 44u);
    RecordKey ownKey{0x80010001, 1, 2, 4, 0};
    std::memcpy(&ownKey.dwTime, blob.data() + 20, 4);
    std::memcpy(blob.data() + 16, &ownKey.dwDate, 4);
    pLevel->GetReplayDB().Add(ownKey, blob.data(), static_cast<uint32_t>(blob.size()), 1);
    ASSERT_TRUE(pLevel->GetReplayDB().Has(ownKey));
    InputScript_Enable(true);
    ASSERT_EQ(g_Input.Init(nullptr, nullptr), 0);
    g_Input.Activate(1);
    SetReplayRecord(&ownKey);
    Enter(0x80010001, kGameModeReplay);
    ASSERT_TRUE(g_bWatchingReplay);
    for (int frame = 0; frame < 35; ++frame)
        Step();  // past the countdown
    const float length = g_Replay.GetTime();
    ASSERT_GT(length, 0.0f);
    EXPECT_EQ(g_nTimelineWidth, 675) << "800 x 540 / 640";

    auto click = [](int x, int y) {
        g_Input.SetMousePosition(x, y);
        InputScript_SetMouseButton(0, true);
        Step();
        InputScript_SetMouseButton(0, false);
        Step();
    };
    // The track runs from 77.5 to 722.5; a click up to 15 pixels beyond either end counts.
    // A click's frame seeks, then plays on for the frame (at most 13 ticks of 50 ms).
    for (int again = 0; again < 2; ++again) {
        click(63, 600 - 32);
        EXPECT_LE(g_Replay.GetStep(), 26) << "the left end seeks to the start, each time";
        EXPECT_FALSE(g_bRunOver);
        for (int frame = 0; frame < 3; ++frame)
            Step();
    }
    const int before = g_Replay.GetStep();
    click(400, 600 - 60);
    EXPECT_GT(g_Replay.GetStep(), before) << "above the track: no seek, the replay plays on";
    click(737, 600 - 32);
    EXPECT_TRUE(g_bRunOver) << "beyond the right end seeks to the full length";
    EXPECT_EQ(g_fLastSeekTime, -1.0f);

    // A press on the speed label, then the drag: the speed moves by 4 per
    // unit of mouse motion and runs in quarters from 0.25 to 4.
    float rect[4];
    Game_GetReplaySpeedRect(rect);
    const struct {
        int dx;
        float speed;      // the setting
        float simSpeed;   // what the simulation runs at
    } drags[] = {{10, 1.2f, 1.25f}, {20, 1.6f, 1.5f}, {200, 4.0f, 4.0f}, {-1000, 0.25f, 0.25f}, {14, 0.53f, 0.5f}};
    g_fReplaySpeed = 1.0f;
    g_Input.SetMousePosition(static_cast<int>(rect[0]) + 10, static_cast<int>(rect[1]) + 10);
    InputScript_SetMouseButton(0, true);
    Step();
    EXPECT_TRUE(g_bDragReplaySpeed);
    for (const auto& d : drags) {
        InputScript_MoveMouse(d.dx, 0, 0);
        Step();
        EXPECT_NEAR(g_fReplaySpeed, d.speed, 1e-5f) << d.dx;
        EXPECT_EQ(g_fSimSpeed, d.simSpeed) << d.dx;
    }
    InputScript_SetMouseButton(0, false);
    Step();
    EXPECT_FALSE(g_bDragReplaySpeed);
    InputScript_MoveMouse(100, 0, 0);
    Step();
    EXPECT_EQ(g_fSimSpeed, 0.5f) << "the speed stays once the button is up";
    g_fSimSpeed = 1.0f;
    g_fReplaySpeed = 1.0f;
    g_Input.Activate(0);
    g_Input.Close();
    InputScript_Enable(false);
}

}  // namespace
