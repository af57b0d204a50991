// The playing state: a level played or a replay of it shown, from the level's
// load to the filing of a finished run. Each frame it steps the timer, the
// input, the controller and the simulation, watches for the end of the run,
// files a finished live run into both charts and the replay database, and
// opens the pop-up menus, the level-complete window, the tutorial window and
// the replay timeline. Thread: main.
#pragma once

#include "app/State.h"
#include "gamedata/Records.h"
#include "gui/GameScreen.h"

#include <cstddef>
#include <cstdint>

class CLevel;
class CScreen;
class Texture;

class gsGame : public gsState {
public:
    using gsState::gsState;
    int32_t Init() override;
    int32_t Close() override;
    int32_t FrameMove() override;
    int32_t Render() override;

    // (Re)starts the current level in m_nMode. Callers set m_nMode (and for a
    // replay g_bWatchingReplay and the replay record) first.
    void StartLevel();
    // The playing screen without the GUI.
    void DrawScene();

    // The tutorials: the check at a start, the window and its hints.
    void TutorialCheck();
    void ShowTutorialWindow(int kind);
    void UpdateTutorialWindow();
    void DrawTutorialWindow();
    void DrawTutorialOverlay();

    // The replay timeline: its scale, and the world with the timeline over it.
    void UpdateTimelineScale();
    void DrawReplayTimeline();

    // 0 play (tutorial check), 1 the replay record's replay (tutorial check;
    // becomes 3 unless it is the tutorial's), 2 play without the check,
    // 3 the replay without the check.
    int32_t m_nMode = 0;
    CLevel* m_pLevel = nullptr;
};

extern gsGame g_Game;

constexpr int32_t kGameModePlay = 0;
constexpr int32_t kGameModeReplay = 1;
constexpr int32_t kGameModePlayNoTutorial = 2;
constexpr int32_t kGameModeReplayNoTutorial = 3;

// ---- State of the playing screen (reset or set by StartLevel unless noted)

extern bool g_bWatchingReplay;
// The replay shown or offered (g_pReplayRecord), the tutorial's record and
// the congratulations flag live with the GUI's game-screen helpers
// (gui/GameScreen.h). g_pReplayRecord points at g_TutorialRecord, at the
// playing screen's own copy of a chart entry's key, or at nothing. Chart
// entries are copied, never pointed at: a chart moves in memory when it grows
// and is read anew by a refresh, a synchronisation or a replay download. Set
// it with SetReplayRecord.
extern bool g_bTutorialPrompt;        // this start opened the tutorial window
extern int g_nTutorial;               // 0..2 on the tutorial levels, -1 elsewhere
extern int g_nTutorialWindow;         // 0 none, 1 before the replay, 2 after it
extern Texture* g_pTutorialPicture;
extern int g_nLocalChartPos;          // places of the last run; -1 none
extern int g_nGlobalChartPos;
extern float g_fReplaySpeed;          // 0.25 .. 4
extern bool g_bDragReplaySpeed;
extern float g_fLastSeekTime;         // s; -1 after Init
extern int g_nTimelineWidth;          // px: screen width x 540 / 640
extern float g_fTimelineStep;         // s between two marks of the timeline
extern float g_fBuiltDetail;          // the options the level meshes were built with
extern uint32_t g_nBuiltBallMode;

// Points g_pReplayRecord at the tutorial record, at a copy of *pRecord (a
// chart entry's key), or at nothing (null).
void SetReplayRecord(const RecordKey* pRecord);
// When "Detail" changed since the level meshes were built: builds them anew and
// steps the frame timer once, so that the build time is not simulated.
void Game_RebuildMeshesForDetail();

// ---- What the playing state asks of the GUI

// The screens shown beside a pop-up menu.
enum class EGameScreen { None, LevelComplete, RecordsChart };
// The pop-up menus.
enum class EGamePopup { Playing, Watching, Finished, ReplayEnd, Timeout };

// The screen manager, the tooltips, the cursor auto-hide and the " Menu "
// button, as the playing state calls them. Each may be null: that step then
// does nothing and a query answers 0 (no panel shown, slide closed).
struct GameGuiCalls {
    void (*pfnSetInGameLayout)(int bInGame) = nullptr;
    void (*pfnSetPanelOpen)(int bOpen) = nullptr;  // at once, no slide
    void (*pfnSwitchScreen)(EGameScreen screen) = nullptr;
    int (*pfnIsPanelShown)() = nullptr;
    // The desktop over the whole screen, the panel and the current screen laid out.
    void (*pfnLayoutScreens)() = nullptr;
    void (*pfnUpdateGuiFrame)() = nullptr;
    void (*pfnClosePanel)() = nullptr;
    float (*pfnGetPanelProgress)() = nullptr;  // 0 closed .. 1 open
    void (*pfnSetPanel)(EGamePopup popup) = nullptr;
    void (*pfnOpenPanel)() = nullptr;
    // The current screen's back step (an item chosen with none); 1 when there
    // was a screen and it stepped back.
    int (*pfnCurrentScreenBack)() = nullptr;
    void (*pfnResetRecordsChartView)() = nullptr;
    void (*pfnGuiRender)() = nullptr;
    void (*pfnUpdateTooltipTimer)() = nullptr;
    void (*pfnUpdateTooltip)() = nullptr;
    void (*pfnResetCursorIdle)() = nullptr;
    void (*pfnUpdateGameCursor)() = nullptr;
    // The " Menu " text button: laid out at its left-edge anchor, its hover
    // flag, and its hover fade stepped and drawn.
    void (*pfnMenuButtonLayout)(float x, float y) = nullptr;
    int (*pfnMenuButtonHover)() = nullptr;
    void (*pfnMenuButtonDraw)(float frameSeconds) = nullptr;
};
void Game_SetGuiCalls(const GameGuiCalls& calls);
// The program's GUI calls and the catalogue's notice of a new current level
// (which forgets the remembered chart places). Once at start-up.
void Game_InstallHooks();
// The screens and pop-up menus behind the names above, given by their owners
// (the pop-up menus, the level-complete window, the records chart). Until one
// is given, its name shows an empty panel or no screen.
void Game_SetScreen(EGameScreen screen, CScreen* pScreen);
void Game_SetPopup(EGamePopup popup, CScreen* pPopup);
const GameGuiCalls& Game_GetGuiCalls();

// ---- Pieces of the state with a rule of their own (exposed for tests)

// Files the finished live run: counters, both charts, the replay, the replay
// record and the all-levels check. Under the GUI lock.
void Game_FileFinishedRun();
// Simulates the replay again from its start up to t seconds, silently.
void Game_SeekReplay(float t);
// The replay speed drag and the simulation speed it gives.
void Game_UpdateReplaySpeed(float mouseDX);
// The rectangle whose left press starts the speed drag (x1, y1, x2, y2).
void Game_GetReplaySpeedRect(float* pRect);
// The speed control's label (while a replay is shown).
void Game_DrawReplaySpeed();
// Seconds between two marks of a timeline of that width (px) for a replay of
// that length (s): the first step that leaves 50 px between marks, at most 1800.
float Timeline_StepFor(int timelineWidth, float length);
// The timeline's track: its left end (x, px) and its length (px).
void Timeline_GetTrack(int32_t* pX0, int32_t* pLength);
// The track position of a run time in a replay of the length; the left end
// for a replay without length.
int32_t Timeline_PositionOf(float seconds, float length);
// A mark's label for whole seconds: "%is", "%im%is" or "%ih%im%is".
void Timeline_FormatMark(char* szOut, size_t size, float seconds);
// Installs the world scene's hooks for the playing screen.
void Game_InstallSceneHooks();
