// A test build of the program: the game itself, started as usual, with a
// script that plays it through the test seams. The script moves the pointer,
// presses buttons and types, steps the game's clock by 16 ms a frame, feeds a
// stored run's tilt bytes to the live physics as the player's input, saves
// screenshots and writes what it saw to a results file. Players never run
// this program: it is built only with the tests, and the variables it reads
// (ZENTHAR_TEST_SCENARIO, ZENTHAR_TEST_OUT, ZENTHAR_TEST_RUN) mean nothing to
// the game's own program.
//
// Scenarios:
//   play   a first run: welcome, the profile "Tester", the main menu, the first
//          level (a tutorial: its window first, then "Play"), the stored run as
//          live input, the level-complete window, Records, Replay to its end,
//          Back, Exit, Yes.
//   chart  a later run: the main menu, the first level's records chart, Exit, Yes.
//   tour   every window of the playing screen once, for a look at the pictures.
// With ZENTHAR_TEST_TRACE set, every step taken is noted with its frame.
#include "app/Main.h"
#include "app/MainFrame.h"
#include "app/ProgramSeams.h"
#include "app/StateMachine.h"
#include "app/screens/LevelComplete.h"
#include "app/screens/LevelSelect.h"
#include "app/screens/MainMenu.h"
#include "app/screens/Menu.h"
#include "app/screens/PlayerScreens.h"
#include "app/screens/PopupMenus.h"
#include "app/screens/Quit.h"
#include "app/screens/RecordsChart.h"
#include "app/screens/Welcome.h"
#include "app/states/Game.h"
#include "app/states/Tutorial.h"
#include "foundation/Matrix.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "gamedata/Bytes.h"
#include "gamedata/Level.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Primitives.h"
#include "gui/Screen.h"
#include "input/Input.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/PlatformWindow.h"
#include "tools/levelbot/LevelBot.h"
#include "world/FieldObjects.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Step = std::function<bool()>;

constexpr uint64_t kFrameMs = 16;
constexpr int kMaxFrames = 20000;  // about 5 minutes of game time: the run is stuck

std::vector<Step> g_aScript;
size_t g_nStep = 0;
int g_nFrames = 0;
uint64_t g_nClockMs = 1000;
int32_t g_nPointerX = 400;
int32_t g_nPointerY = 300;
std::string g_sOut;
FILE* g_pResults = nullptr;
bool g_bClosing = false;
// A screenshot the frame's end writes, with its notes.
std::string g_sShotPending;
std::function<void(FILE*)> g_fnShotNotes;

void Note(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* szFormat, ...)
{
    if (!g_pResults)
        return;
    va_list args;
    va_start(args, szFormat);
    std::vfprintf(g_pResults, szFormat, args);
    va_end(args);
    std::fputc('\n', g_pResults);
    std::fflush(g_pResults);
}

void Close()
{
    if (!g_bClosing)
        Window_PostMessage(g_hWnd, WM_CLOSE, 0, 0);
    g_bClosing = true;
}

void Fail(const char* szWhy)
{
    Note("error %s (step %zu, frame %d)", szWhy, g_nStep, g_nFrames);
    Close();
}

// ---- The stored run as live tilt input

// The world's input with the tilt target of each sample tick taken from the
// stored run's bytes: the physics quantises it back to exactly those bytes,
// so the live run follows the stored one tick for tick. Everything else is
// the program's own input.
class CFedTilt final : public IWorldInput {
public:
    int IsKeyDown(int scanCode) override { return m_pNext->IsKeyDown(scanCode); }
    int WasKeyPressed(int scanCode) override { return m_pNext->WasKeyPressed(scanCode); }
    float GetMouseDX() override { return m_bFeeding ? 0.0f : m_pNext->GetMouseDX(); }
    float GetMouseDY() override { return m_bFeeding ? 0.0f : m_pNext->GetMouseDY(); }
    void Update() override { m_pNext->Update(); }
    // Asked first thing at every sample tick of a live run.
    int GetActiveController() override
    {
        if (!m_bFeeding)
            return m_pNext->GetActiveController();
        if (g_nTick % g_nTicksPerSample == 0) {
            const size_t sample = static_cast<size_t>(g_nTick / g_nTicksPerSample) * 2;
            if (sample + 1 < m_aSamples.size()) {
                const float x = Bot_TiltForSample(m_aSamples[sample]);
                const float y = Bot_TiltForSample(m_aSamples[sample + 1]);
                g_vTiltTarget = {x, y, std::sqrt(1.0f - (x * x + y * y))};
            }
        }
        return -1;
    }
    float GetControllerX() override { return m_pNext->GetControllerX(); }
    float GetControllerY() override { return m_pNext->GetControllerY(); }
    int WasControllerButtonPressed(int button) override { return m_pNext->WasControllerButtonPressed(button); }
    void PlayController() override { m_pNext->PlayController(); }

    IWorldInput* m_pNext = nullptr;
    bool m_bFeeding = false;
    std::vector<int8_t> m_aSamples;  // x, y for every fifth tick
};

CFedTilt g_FedTilt;
RecordKey g_StoredKey{};

// The stored run's tilt bytes, decoded from its packed stream for the
// level's ball count.
bool LoadStoredRun(int ballCount)
{
    const char* szPath = std::getenv("ZENTHAR_TEST_RUN");
    std::ifstream file(szPath ? szPath : "", std::ios::binary);
    const std::string blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (blob.size() < kReplayHeaderBytes)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(blob.data());
    g_StoredKey = {GetU32LE(p + 4), GetU32LE(p + 8), GetU32LE(p + 12), GetU32LE(p + 16), GetU32LE(p + 20)};
    std::vector<uint8_t> stream(kReplayStreamBytes);
    uint32_t frames = 0;
    const int64_t length = UnpackReplay(p, blob.size(), g_StoredKey, ballCount, stream.data(), &frames);
    if (length < 0)
        return false;
    g_FedTilt.m_aSamples.clear();
    int8_t tilt[2] = {0, 0};
    size_t at = 0;
    for (uint32_t step = 0; step < frames; step += kReplayStepsPerSample) {
        const bool bKeyFrame = step % kReplayStepsPerKeyFrame == 0;
        const size_t needed = 2 + (bKeyFrame ? 12 + 24 * static_cast<size_t>(ballCount) : 0);
        if (at + needed > static_cast<size_t>(length))
            break;
        tilt[0] = static_cast<int8_t>(static_cast<uint8_t>(tilt[0]) + stream[at]);
        tilt[1] = static_cast<int8_t>(static_cast<uint8_t>(tilt[1]) + stream[at + 1]);
        g_FedTilt.m_aSamples.push_back(tilt[0]);
        g_FedTilt.m_aSamples.push_back(tilt[1]);
        at += needed;
    }
    return !g_FedTilt.m_aSamples.empty();
}

// ---- Steps

Step WaitFor(std::function<bool()> condition)
{
    return condition;
}

Step Frames(int count)
{
    auto left = std::make_shared<int>(count);
    return [left] { return --*left <= 0; };
}

Step Do(std::function<void()> action)
{
    return [action] {
        action();
        return true;
    };
}

void Append(std::vector<Step> steps)
{
    for (Step& step : steps)
        g_aScript.push_back(std::move(step));
}

// The pointer to the centre of the rectangle, then a left press and release.
std::vector<Step> ClickAt(std::function<GuiRect()> rect)
{
    return {
        Do([rect] {
            const GuiRect r = rect();
            g_nPointerX = (r.x1 + r.x2) / 2;
            g_nPointerY = (r.y1 + r.y2) / 2;
        }),
        Frames(3),
        Do([] { InputScript_SetMouseButton(0, true); }),
        Frames(2),
        Do([] { InputScript_SetMouseButton(0, false); }),
        Frames(2),
    };
}

std::vector<Step> TypeText(const std::string& text)
{
    std::vector<Step> steps;
    for (char c : text) {
        steps.push_back(Do([c] { g_Input.OnChar(c); }));
        steps.push_back(Frames(2));
    }
    return steps;
}

bool MenusReady()
{
    return g_pCurState == &g_Menu && !IsFading() && g_pPanel && !IsPanelMoving();
}

bool GameReady()
{
    return g_pCurState == &g_Game && !IsFading();
}

bool PopupReady(const CScreen* pPopup)
{
    return GameReady() && g_pPanel == pPopup && GetPanelState() == kPanelOpen;
}

GuiRect ItemRect(const CPopupMenu& menu, const char* szText)
{
    for (int i = 0; i < menu.m_nItemCount; ++i)
        if (std::string(menu.m_aItems[i].m_szText) == szText)
            return menu.m_aItems[i].m_rcScreen;
    Fail((std::string("no item ") + szText).c_str());
    return {};
}

GuiRect LabelRect(const CMenuList& list, int label)
{
    if (label < 0 || static_cast<uint32_t>(label) >= list.m_Labels.GetCount()) {
        Fail("no such label");
        return {};
    }
    const GuiRect r = list.m_Labels[static_cast<uint32_t>(label)].m_rcRect;
    const int32_t x = list.RowOriginX();
    const int32_t y = list.RowOriginY();
    return {r.x1 + x, r.y1 + y, r.x2 + x, r.y2 + y};
}

// The level selection's row of the first tutorial level; bIcon: its records icon.
GuiRect FirstLevelRow(bool bIcon)
{
    const CLevelSelectScreen& list = g_LevelSelectScreen;
    for (int i = 0; i < GetFolderItemCount(); ++i) {
        const CLevelPackNode* pItem = GetFolderItem(i);
        if (!pItem || !pItem->pLevel || pItem->pLevel->GetID() != g_TutorialLevelIDs[0])
            continue;
        const int32_t x = list.RowOriginX();
        const int32_t y = list.RowOriginY() + (i + list.m_bBackRow) * kLevelRowHeight;
        if (bIcon)
            return {x + 4, y + 4, x + 24, y + 24};
        return {x + 200, y + 10, x + 300, y + 50};
    }
    Fail("the first level is not in the top folder");
    return {};
}

// The chart's first row as "<player> <ms> <has replay>", or "none".
std::string FirstRow()
{
    const RecordEntry* pRow = g_RecordsChart.GetRowEntry(0);
    if (!pRow)
        return "none";
    char szName[80] = "";
    (void)GetPlayerName(pRow->dwGameUID, pRow->dwPlayerUID, szName);  // an unknown player keeps the empty name
    return std::string(szName) + " " + std::to_string(pRow->dwTime) + " " + std::to_string(pRow->bHasReplay);
}

// ---- Screenshots and what they show

Vec3 ScreenOf(const Vec3& tablePoint)
{
    Vec3 world = tablePoint;
    TransformPoint(&world, &g_matTable);
    Vec3 screen;
    ProjectToScreen(&screen, &world);
    return screen;
}

// Where the first ball and the table's corners lie on the screen.
void NoteTable(FILE* pFile)
{
    const Vec3 corners[4] = {{-5.0f, -5.0f, 0.0f}, {5.0f, -5.0f, 0.0f}, {5.0f, 5.0f, 0.0f}, {-5.0f, 5.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        const Vec3 s = ScreenOf(corners[i]);
        std::fprintf(pFile, "corner %d %d %d\n", i, static_cast<int>(s.x), static_cast<int>(s.y));
    }
    if (!g_Balls.IsEmpty()) {
        const CBall* pBall = g_Balls[0];
        const Vec3 centre = ScreenOf(pBall->vPos);
        const Vec3 edge = ScreenOf({pBall->vPos.x + pBall->R, pBall->vPos.y, pBall->vPos.z});
        std::fprintf(pFile, "ball %d %d %d\n", static_cast<int>(centre.x), static_cast<int>(centre.y),
                     static_cast<int>(std::fabs(edge.x - centre.x) + 0.5f));
    }
}

Step Shot(const std::string& name, std::function<void(FILE*)> notes = {})
{
    return Do([name, notes] {
        g_sShotPending = name;
        g_fnShotNotes = notes;
    });
}

void FrameEnd()
{
    if (g_sShotPending.empty())
        return;
    const std::string path = g_sOut + "/" + g_sShotPending + ".ppm";
    if (!Seams_WriteBackBuffer(path.c_str()))
        Note("error screenshot %s not written", g_sShotPending.c_str());
    if (FILE* pFile = std::fopen((g_sOut + "/" + g_sShotPending + ".txt").c_str(), "w")) {
        if (g_fnShotNotes)
            g_fnShotNotes(pFile);
        (void)std::fclose(pFile);  // a lost note only loses a check
    }
    Note("shot %s", g_sShotPending.c_str());
    g_sShotPending.clear();
}

// ---- The scenarios

void BuildPlayScenario()
{
    // The first run: the welcome panel and the first-player page.
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_WelcomePanel; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_NewPlayerScreen; }));
    Append(TypeText("Tester"));
    Append(ClickAt([] { return LabelRect(g_NewPlayerScreen, 0); }));
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_MainMenu && g_pCurrentPlayer; }));
    g_aScript.push_back(Do([] { Note("profile %s", g_pCurrentPlayer->szName); }));
    Append(ClickAt([] { return g_MainMenu.m_aItems[0].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pScreen == &g_LevelSelectScreen; }));
    g_aScript.push_back(Frames(30));  // the list settles
    Append(ClickAt([] { return FirstLevelRow(false); }));

    // The tutorial's window, then "Play".
    g_aScript.push_back(WaitFor([] { return GameReady() && g_nTutorialWindow == 1; }));
    g_aScript.push_back(Do([] { Note("tutorial window %d", g_nTutorial); }));
    g_aScript.push_back(Frames(10));
    Append(ClickAt([] { return g_TutorialPlayButton.m_rcRect; }));

    // The live run with the stored run's tilt.
    g_aScript.push_back(WaitFor([] { return GameReady() && g_nTutorialWindow == 0 && g_Replay.IsRecording(); }));
    g_aScript.push_back(Do([] {
        if (!LoadStoredRun(static_cast<int>(g_Balls.GetCount())))
            Fail("the stored run cannot be read");
        g_FedTilt.m_bFeeding = true;
        g_nPointerX = 780;  // the pointer out of the way of the " Menu " button
        g_nPointerY = 40;
    }));
    g_aScript.push_back(WaitFor([] { return g_fRunTime > 3.0f; }));
    g_aScript.push_back(Shot("level", NoteTable));
    g_aScript.push_back(WaitFor([] { return g_bRunOver != 0; }));
    g_aScript.push_back(Do([] {
        g_FedTilt.m_bFeeding = false;
        Note("run over %d timeout %d final %.3f stored %.3f", g_bRunOver, g_bTimeout, g_fFinalTime,
             static_cast<double>(g_StoredKey.dwTime) * 0.001);
    }));

    // The level-complete window beside the finished pop-up.
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_FinishedPopup) && g_pScreen == &g_LevelCompleteWnd; }));
    g_aScript.push_back(Frames(20));
    g_aScript.push_back(Do([] {
        char szLocal[16];
        char szGlobal[16];
        const RecordKey key = g_Replay.GetKey();
        const CLevelRecords& records = g_pCurrentLevel->GetRecords();
        FormatPlace(szLocal, sizeof szLocal, LevelComplete_FindPlace(records, kLocalChart, key));
        FormatPlace(szGlobal, sizeof szGlobal, LevelComplete_FindPlace(records, kGlobalChart, key));
        Note("complete local %s global %s", szLocal, szGlobal);
    }));
    g_aScript.push_back(Shot("complete", [](FILE* pFile) {
        const CLevelCompleteWnd& w = g_LevelCompleteWnd;
        std::fprintf(pFile, "content %d %d %d %d\n", w.ContentX(), w.ContentY(), w.ContentX() + 360,
                     w.ContentY() + 400);
    }));

    // Records, then the run's replay from the pop-up, to its end.
    Append(ClickAt([] { return ItemRect(g_FinishedPopup, "Records"); }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_RecordsChart; }));
    g_aScript.push_back(Do([] { Note("chart rows %d first %s", g_RecordsChart.m_nChartRows, FirstRow().c_str()); }));
    Append(ClickAt([] { return ItemRect(g_FinishedPopup, "Replay"); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && g_bWatchingReplay && g_Replay.IsPlaying() && !IsPanelShown(); }));
    g_aScript.push_back(Do([] { g_nPointerX = 780; g_nPointerY = 40; }));
    g_aScript.push_back(WaitFor([] { return g_fRunTime > 2.0f; }));
    g_aScript.push_back(Shot("timeline", [](FILE* pFile) {
        int32_t x0 = 0;
        int32_t track = 0;
        Timeline_GetTrack(&x0, &track);
        std::fprintf(pFile, "track %d %d knob %d\n", x0, track, Timeline_PositionOf(g_fRunTime, g_Replay.GetTime()));
        NoteTable(pFile);
    }));
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_ReplayEndPopup) && g_pScreen == &g_RecordsChart; }));
    g_aScript.push_back(Do([] { Note("replay ended %.3f", g_fRunTime); }));
    Append(ClickAt([] { return ItemRect(g_ReplayEndPopup, "Back"); }));

    // The main menu: Exit, Yes.
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_MainMenu; }));
    Append(ClickAt([] { return g_MainMenu.m_aItems[4].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_QuitScreen && !IsPanelMoving(); }));
    Append(ClickAt([] { return LabelRect(g_QuitScreen, kQuitYes); }));
    g_aScript.push_back(Do([] { Note("done"); }));
}

// Escape pressed and let go on the keyboard device, as the playing state reads it.
std::vector<Step> PressEscape()
{
    return {
        Do([] { InputScript_SetKey(0x01, true); }),
        Frames(2),
        Do([] { InputScript_SetKey(0x01, false); }),
        Frames(2),
    };
}

// Every window of the playing screen once, for a look at the pictures: the
// tutorial window before and after the demonstration, the demonstration with
// its hints, the watching and playing pop-ups, the congratulations (the other
// main levels counted as finished) and the timeout pop-up.
void BuildTourScenario()
{
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pScreen == &g_NewPlayerScreen; }));
    Append(TypeText("Tester"));
    Append(ClickAt([] { return LabelRect(g_NewPlayerScreen, 0); }));
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pScreen == &g_LevelSelectScreen; }));
    g_aScript.push_back(Frames(30));
    g_aScript.push_back(Shot("levels"));
    Append(ClickAt([] { return FirstLevelRow(false); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && g_nTutorialWindow == 1; }));
    g_aScript.push_back(Frames(20));
    g_aScript.push_back(Shot("tutorial1"));
    g_aScript.push_back(Do([] {
        const GuiRect r = g_TutorialWatchButton.m_rcRect;
        g_nPointerX = (r.x1 + r.x2) / 2;
        g_nPointerY = (r.y1 + r.y2) / 2;
    }));
    g_aScript.push_back(Frames(40));
    g_aScript.push_back(Shot("tutorial1-hover"));
    Append(ClickAt([] { return g_TutorialWatchButton.m_rcRect; }));
    g_aScript.push_back(Do([] { g_nPointerX = 780; g_nPointerY = 40; }));
    for (float t : {1.0f, 8.0f, 14.0f, 19.0f}) {
        g_aScript.push_back(WaitFor([t] { return g_bWatchingReplay && g_fRunTime > t; }));
        g_aScript.push_back(Shot("demo-" + std::to_string(static_cast<int>(t))));
    }
    g_aScript.push_back(WaitFor([] { return g_nTutorialWindow == 2; }));
    g_aScript.push_back(Frames(10));
    g_aScript.push_back(Shot("tutorial2"));
    Append(PressEscape());
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_WatchingPopup); }));
    g_aScript.push_back(Frames(5));
    g_aScript.push_back(Shot("watching"));
    Append(ClickAt([] { return ItemRect(g_WatchingPopup, "Replay"); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && !IsPanelShown(); }));
    g_aScript.push_back(Frames(10));
    g_aScript.push_back(Do([] { Note("replay from the watching pop-up: window %d watching %d", g_nTutorialWindow, g_bWatchingReplay); }));
    g_aScript.push_back(Shot("watching-replay"));
    g_aScript.push_back(WaitFor([] { return g_nTutorialWindow != 0; }));
    Append(ClickAt([] { return g_TutorialPlayButton.m_rcRect; }));
    g_aScript.push_back(WaitFor([] { return GameReady() && g_nTutorialWindow == 0 && g_Replay.IsRecording(); }));
    g_aScript.push_back(Frames(60));
    Append(PressEscape());
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_PlayingPopup); }));
    g_aScript.push_back(Shot("playing"));
    Append(ClickAt([] { return ItemRect(g_PlayingPopup, "Continue"); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && !IsPanelShown() && !IsSimulationPaused(); }));
    // Restart, so that the stored run starts from the run's first tick.
    Append(PressEscape());
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_PlayingPopup); }));
    g_aScript.push_back(Do([] {
        // Every other main level counts as finished by this player.
        for (int i = 0; i < GetFolderItemCount(); ++i) {
            CLevelPackNode* pItem = GetFolderItem(i);
            if (!pItem || !pItem->pLevel || pItem->pLevel == g_pCurrentLevel)
                continue;
            RecordEntry entry{};
            entry.Set({pItem->pLevel->GetID(), gameUID, g_pCurrentPlayer->dwPlayerUID, 1, 99000});
            (void)pItem->pLevel->GetRecords().InsertRecord(kLocalChart, entry);
        }
    }));
    // A restart in mode 0 opens the window again: the player has no record yet.
    Append(ClickAt([] { return ItemRect(g_PlayingPopup, "Restart"); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && !IsPanelShown() && g_nTutorialWindow == 1; }));
    Append(ClickAt([] { return g_TutorialPlayButton.m_rcRect; }));
    g_aScript.push_back(WaitFor([] { return GameReady() && g_nTutorialWindow == 0 && g_Replay.IsRecording(); }));
    g_aScript.push_back(Do([] {
        if (!LoadStoredRun(static_cast<int>(g_Balls.GetCount())))
            Fail("the stored run cannot be read");
        g_FedTilt.m_bFeeding = true;
    }));
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_FinishedPopup); }));
    g_aScript.push_back(Do([] { g_FedTilt.m_bFeeding = false; }));
    g_aScript.push_back(Frames(20));
    g_aScript.push_back(Shot("congratulations"));
    Append(ClickAt([] { return LabelRect(g_CongratulationsWnd, 0); }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_LevelCompleteWnd; }));
    g_aScript.push_back(Frames(20));
    g_aScript.push_back(Do([] {
        g_nPointerX = g_LevelCompleteWnd.ContentX() + 180;
        g_nPointerY = g_LevelCompleteWnd.ContentY() + 275;
    }));
    g_aScript.push_back(Frames(40));
    g_aScript.push_back(Shot("complete-hover"));
    Append(ClickAt([] { return ItemRect(g_FinishedPopup, "Restart"); }));
    g_aScript.push_back(WaitFor([] { return GameReady() && !IsPanelShown() && g_Replay.IsRecording() && g_fStartCountdown <= 0.0f; }));
    g_aScript.push_back(Do([] { g_fRunTime = 599.5f; }));
    g_aScript.push_back(WaitFor([] { return PopupReady(&g_TimeoutPopup); }));
    g_aScript.push_back(Frames(5));
    g_aScript.push_back(Shot("timeout"));
    Append(ClickAt([] { return ItemRect(g_TimeoutPopup, "Back"); }));
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_MainMenu; }));
    Append(ClickAt([] { return g_MainMenu.m_aItems[4].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_QuitScreen && !IsPanelMoving(); }));
    Append(ClickAt([] { return LabelRect(g_QuitScreen, kQuitYes); }));
    g_aScript.push_back(Do([] { Note("done"); }));
}

void BuildChartScenario()
{
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_MainMenu && g_pCurrentPlayer; }));
    g_aScript.push_back(Do([] { Note("profile %s", g_pCurrentPlayer->szName); }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_LevelSelectScreen; }));
    g_aScript.push_back(Frames(30));
    Append(ClickAt([] { return FirstLevelRow(true); }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_RecordsChart && !IsPanelMoving(); }));
    g_aScript.push_back(Frames(20));
    g_aScript.push_back(Do([] { Note("chart rows %d first %s", g_RecordsChart.m_nChartRows, FirstRow().c_str()); }));
    g_aScript.push_back(Shot("chart"));
    // A right click on the chart: back to the level selection.
    g_aScript.push_back(Do([] { InputScript_SetMouseButton(1, true); }));
    g_aScript.push_back(Frames(2));
    g_aScript.push_back(Do([] { InputScript_SetMouseButton(1, false); }));
    g_aScript.push_back(WaitFor([] { return MenusReady() && g_pPanel == &g_MainMenu; }));
    Append(ClickAt([] { return g_MainMenu.m_aItems[4].m_rcScreen; }));
    g_aScript.push_back(WaitFor([] { return g_pScreen == &g_QuitScreen && !IsPanelMoving(); }));
    Append(ClickAt([] { return LabelRect(g_QuitScreen, kQuitYes); }));
    g_aScript.push_back(Do([] { Note("done"); }));
}

void RunScript()
{
    static bool s_bWrapped = false;
    if (!s_bWrapped) {
        // The program installed its world input at start-up; the feed goes in front of it.
        g_FedTilt.m_pNext = &World_Input();
        World_SetInput(&g_FedTilt);
        s_bWrapped = true;
    }
    g_nClockMs += kFrameMs;
    ++g_nFrames;
    g_Input.SetMousePosition(g_nPointerX, g_nPointerY);
    if (g_nStep < g_aScript.size() && g_aScript[g_nStep]()) {
        ++g_nStep;
        if (std::getenv("ZENTHAR_TEST_TRACE"))
            Note("step %zu frame %d panel %d paused %d screen %p", g_nStep, g_nFrames, GetPanelState(),
                 IsSimulationPaused(), static_cast<void*>(g_pScreen));
    }

    if (g_nFrames == kMaxFrames)
        Fail("out of time");
}

}  // namespace

int main(int argc, char** argv)
{
    const char* szOut = std::getenv("ZENTHAR_TEST_OUT");
    const char* szScenario = std::getenv("ZENTHAR_TEST_SCENARIO");
    g_sOut = szOut ? szOut : ".";
    g_pResults = std::fopen((g_sOut + "/results.txt").c_str(), "w");
    const std::string scenario = szScenario ? szScenario : "";
    if (scenario == "play") {
        BuildPlayScenario();
    } else if (scenario == "chart") {
        BuildChartScenario();
    } else if (scenario == "tour") {
        BuildTourScenario();
    } else {
        Note("error unknown scenario '%s'", scenario.c_str());
        return 2;
    }
    InputScript_Enable(true);
    InputScript_SetFocus(true);
    Timer_SetCounter([] { return g_nClockMs; }, 1000);
    Main_SetFrameHookForTests(RunScript);
    Seams_SetFrameEndHookForTests(FrameEnd);
    const int result = Main_Run(argc, argv);
    Note("exit %d steps %zu of %zu", result, g_nStep, g_aScript.size());
    if (g_pResults)
        (void)std::fclose(g_pResults);
    return result;
}
