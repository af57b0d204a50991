// The playing state's frame: entering and leaving, the start of a run, the
// per-frame order of input, pop-ups, simulation and the end of a run, and the
// drawing of the playing screen.
#include "app/states/Game.h"

#include "app/StateMachine.h"
#include "app/screens/Menu.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/ReplayDB.h"
#include "graphics/Cursor.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"
#include "input/Controllers.h"
#include "input/Input.h"
#include "online/NetDialog.h"
#include "sound/Sound.h"
#include "world/Level.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "scene/Mesh.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"

gsGame g_Game;

bool g_bWatchingReplay = false;
bool g_bTutorialPrompt = false;
int g_nTutorial = -1;
int g_nTutorialWindow = 0;
Texture* g_pTutorialPicture = nullptr;
int g_nLocalChartPos = -1;
int g_nGlobalChartPos = -1;
float g_fReplaySpeed = 1.0f;
bool g_bDragReplaySpeed = false;
float g_fLastSeekTime = -1.0f;
float g_fBuiltDetail = 0.0f;
uint32_t g_nBuiltBallMode = 0;

namespace {

constexpr uint32_t kControllerButton1 = 2;  // pressed bit of controller button 1
constexpr uint32_t kPopupShade = 0x004872;  // RGB of the veil over the snapshot
constexpr float kMenuButtonX = 0.0f;
constexpr float kMenuButtonLowY = 22.0f;      // above the bottom edge
constexpr float kMenuButtonWatchingY = 70.0f;  // above the timeline's 48 pixels

// The copy g_pReplayRecord points at when it names a chart entry.
RecordKey g_ChosenRecord = {};

GameGuiCalls g_Gui;

void ReleaseTutorialPicture()
{
    if (g_pTutorialPicture) {
        ReleaseTexture(g_pTutorialPicture);
        g_pTutorialPicture = nullptr;
    }
}

void LayoutMenuButton()
{
    if (!g_Gui.pfnMenuButtonLayout)
        return;
    const float bottom = g_bWatchingReplay ? kMenuButtonWatchingY : kMenuButtonLowY;
    g_Gui.pfnMenuButtonLayout(kMenuButtonX, static_cast<float>(g_dwScreenHeight) - bottom);
}

float PanelProgress()
{
    return g_Gui.pfnGetPanelProgress ? g_Gui.pfnGetPanelProgress() : 0.0f;
}

bool PanelShown()
{
    return g_Gui.pfnIsPanelShown && g_Gui.pfnIsPanelShown();
}

void SwitchScreen(EGameScreen screen)
{
    if (g_Gui.pfnSwitchScreen)
        g_Gui.pfnSwitchScreen(screen);
}

void SetPanel(EGamePopup popup)
{
    if (g_Gui.pfnSetPanel)
        g_Gui.pfnSetPanel(popup);
}

void OpenPanel()
{
    if (g_Gui.pfnOpenPanel)
        g_Gui.pfnOpenPanel();
}

void ClosePanel()
{
    if (g_Gui.pfnClosePanel)
        g_Gui.pfnClosePanel();
}

void UpdateGuiFrame()
{
    if (g_Gui.pfnUpdateGuiFrame)
        g_Gui.pfnUpdateGuiFrame();
}

bool EscapeOrRightClick()
{
    return g_Input.WasKeyPressed(DIK_ESCAPE) || g_Input.bMousePressed[1];
}

bool ControllerButton1Pressed()
{
    return (g_dwControllerPressed & kControllerButton1) != 0;
}

bool NetTaskRunning()
{
    return g_CurrentNetDialog != nullptr;
}

// The mesh detail changed in the options of a pop-up: the meshes are built
// anew, and the time the build took is not simulated.
void RebuildMeshesForDetail()
{
    if (g_fBuiltDetail == g_Options.fDetail)
        return;
    g_fBuiltDetail = g_Options.fDetail;
    ReleaseLevelMeshes();
    BuildLevelGeometry();
    TimerUpdate();
}

// The menu check of a running frame: Escape, a right click, the " Menu "
// button or controller button 1 pause the run under a pop-up.
void MenuCheck()
{
    bool bMenuButton = g_Gui.pfnMenuButtonHover && g_Gui.pfnMenuButtonHover() && g_Input.bMousePressed[0];
    if (ControllerButton1Pressed()) {
        bMenuButton = true;
        g_dwControllerPressed = 0;
    }
    if (NetTaskRunning() || !(EscapeOrRightClick() || bMenuButton))
        return;
    RequestGuiSound(kGuiSoundCancel);
    PauseSimulation();
    (void)GrabBackBuffer();  // without a snapshot the veil covers the last frame
    TimerUpdate();
    if (g_bWatchingReplay && !g_bTutorialPrompt) {
        SetPanel(EGamePopup::Watching);
        SwitchScreen(EGameScreen::RecordsChart);
    } else {
        SetPanel(EGamePopup::Playing);
        SwitchScreen(EGameScreen::None);
    }
    OpenPanel();
    UpdateGuiFrame();
}

// A start from within the state (restart after the end of a run).
void RestartFromPopup()
{
    g_Game.m_nMode = kGameModePlay;
    g_Game.StartLevel();
    g_Game.DrawScene();
    (void)GrabBackBuffer();
    SwitchScreen(EGameScreen::None);
    ClosePanel();
}

// The frame of a shown pop-up.
void PopupFrame()
{
    if (g_Gui.pfnLayoutScreens)
        g_Gui.pfnLayoutScreens();
    UpdateGuiFrame();
    if (g_bRunOver) {
        // Once the run is over only the items and controller button 1 (a
        // restart) leave the pop-up.
        if (ControllerButton1Pressed())
            RestartFromPopup();
        return;
    }
    if (!NetTaskRunning() && (EscapeOrRightClick() || ControllerButton1Pressed())) {
        RequestGuiSound(kGuiSoundCancel);
        RebuildMeshesForDetail();
        const bool bSteppedBack = g_Gui.pfnCurrentScreenBack && g_Gui.pfnCurrentScreenBack();
        if (!bSteppedBack) {
            ClosePanel();
            SwitchScreen(EGameScreen::None);
        }
    }
    // The run goes on only once the panel has slid shut.
    if (PanelProgress() == 0.0f)
        ResumeSimulation();
}

// The end of a run, one second of run time after it: the tutorial window
// after its demonstration, the timeout pop-up, or the filing and the finished
// or after-replay pop-up.
void RunEndFrame()
{
    if (g_bWatchingReplay && IsTutorialReplay()) {
        g_Game.ShowTutorialWindow(2);
        PauseSimulation();
        return;
    }
    if (g_bTimeout) {
        g_Game.DrawScene();
        PauseSimulation();
        (void)GrabBackBuffer();
        TimerUpdate();
        SwitchScreen(EGameScreen::None);
        SetPanel(EGamePopup::Timeout);
        OpenPanel();
        UpdateGuiFrame();
        return;
    }
    if (!g_Replay.IsPlaying())
        Game_FileFinishedRun();
    RequestGuiSound(kGuiSoundCancel);
    PauseSimulation();
    (void)GrabBackBuffer();
    TimerUpdate();
    if (g_bWatchingReplay) {
        if (g_Gui.pfnResetRecordsChartView)
            g_Gui.pfnResetRecordsChartView();
        SwitchScreen(EGameScreen::RecordsChart);
        SetPanel(EGamePopup::ReplayEnd);
    } else {
        SwitchScreen(EGameScreen::LevelComplete);
        SetPanel(EGamePopup::Finished);
    }
    OpenPanel();
    UpdateGuiFrame();
}

// The frame without a pop-up.
void RunningFrame()
{
    if (g_nTutorialWindow != 0) {
        g_Game.UpdateTutorialWindow();
        MenuCheck();
        return;
    }
    if (IsSimulationPaused())
        return;
    if (g_Replay.IsPlaying()) {
        float rect[4];
        Game_GetReplaySpeedRect(rect);
        const float width = static_cast<float>(g_dwScreenWidth);
        const float height = static_cast<float>(g_dwScreenHeight);
        const float timelineWidth = static_cast<float>(g_nTimelineWidth);
        const float trackX = width / 2.0f - timelineWidth / 2.0f + 15.0f;
        const float trackLength = timelineWidth - 30.0f;
        const float x = static_cast<float>(g_Input.nCursorX);
        const float y = static_cast<float>(g_Input.nCursorY);
        if (g_Input.bMouseReleased[0])
            g_bDragReplaySpeed = false;
        if (g_Input.bMousePressed[0] && y >= height - 40.0f && y <= height - 24.0f && x >= trackX - 15.0f &&
            x <= trackX + trackLength + 15.0f && trackLength > 0.0f) {
            const float length = g_Replay.GetTime();
            float t = length * (x - trackX) / trackLength;
            t = t < 0.0f ? 0.0f : (t > length ? length : t);
            // The last seek is not remembered (g_fLastSeekTime stays -1): a
            // second click on the same spot after the replay played on must
            // go back there again.
            if (t != g_fLastSeekTime)
                Game_SeekReplay(t);
        }
        if (g_Input.bMousePressed[0] && x >= rect[0] && x <= rect[2] && y >= rect[1] && y <= rect[3])
            g_bDragReplaySpeed = true;
        Game_UpdateReplaySpeed(g_Input.fMouseDX);
    }
    UpdateWorldFrame();
    // While the run goes on, the menu check ends the frame: the end-of-run
    // steps below read g_fFinalTime, which belongs to an earlier run until
    // this one is over.
    if (!g_bRunOver) {
        MenuCheck();
        return;
    }
    if (g_fRunTime - g_fFinalTime <= g_fRunEndDelay)
        return;
    RunEndFrame();
}

}  // namespace

void SetReplayRecord(const RecordKey* pRecord)
{
    if (!pRecord) {
        g_pReplayRecord = nullptr;
    } else if (pRecord == &g_TutorialRecord) {
        g_pReplayRecord = &g_TutorialRecord;
    } else {
        g_ChosenRecord = *pRecord;
        g_pReplayRecord = &g_ChosenRecord;
    }
    // The replay offered stays in the level's replay database even when a
    // refresh takes its record out of the charts.
    ReplayDB_KeepKey(g_pReplayRecord);
}

void Game_RebuildMeshesForDetail()
{
    RebuildMeshesForDetail();
}

void Game_SetGuiCalls(const GameGuiCalls& calls)
{
    g_Gui = calls;
}

const GameGuiCalls& Game_GetGuiCalls()
{
    return g_Gui;
}

int32_t gsGame::Init()
{
    LogPrintf("FUNC:   gsGame.Init()\n");
    g_fBuiltDetail = g_Options.fDetail;
    g_nBuiltBallMode = g_Options.nBallMode;
    Game_InstallSceneHooks();
    InitLevelScene();
    if (g_Gui.pfnSetInGameLayout)
        g_Gui.pfnSetInGameLayout(1);
    if (g_Gui.pfnSetPanelOpen)
        g_Gui.pfnSetPanelOpen(0);
    SwitchScreen(EGameScreen::None);
    g_vTableTilt = {0.0f, 0.0f, 1.0f};
    g_vTiltInput = {0.0f, 0.0f, 1.0f};
    g_vGravity = {0.0f, 0.0f, -9.81f};
    g_fLastSeekTime = -1.0f;
    ApplyPendingLevel();
    ReleaseLevelMeshes();
    if (g_pCurrentLevel && g_pCurrentLevel->LoadLevel()) {
        BuildLevelGeometry();
        TimerInit();
        // Forced, so that the level's music starts again even when it plays already.
        g_Music.Play(g_szMusic, 1);
        StartLevel();
        if (g_Gui.pfnResetCursorIdle)
            g_Gui.pfnResetCursorIdle();
        if (g_Gui.pfnUpdateGameCursor)
            g_Gui.pfnUpdateGameCursor();
        FadeIn();
    } else {
        LogPrintf("gsGame: no level to play\n");
        ChangeState(&g_Menu);
    }
    return 0;
}

void gsGame::StartLevel()
{
    m_pLevel = g_pCurrentLevel;
    ReleaseTutorialPicture();
    if (m_nMode == kGameModeReplay && !IsTutorialReplay())
        m_nMode = kGameModeReplayNoTutorial;
    g_bTutorialPrompt = false;
    if (m_nMode == kGameModePlay || m_nMode == kGameModeReplay)
        TutorialCheck();
    g_bWatchingReplay = false;
    if (g_bTutorialPrompt) {
        ShowTutorialWindow(1);
        PauseSimulation();
    } else {
        g_nTutorialWindow = 0;
        g_bWatchingReplay = m_nMode == kGameModeReplay || m_nMode == kGameModeReplayNoTutorial;
        ResumeSimulation();
    }

    if (g_bWatchingReplay) {
        g_Replay.SetOwner(m_pLevel, g_pCurrentPlayer);
        if (g_pReplayRecord && g_Replay.Load(*g_pReplayRecord)) {
            UpdateTimelineScale();
            const bool bOwn =
                m_pLevel && m_pLevel->GetRecords().FindRecord(kLocalChart, *g_pReplayRecord) != nullptr;
            if (bOwn)
                ++g_Options.nOwnReplaysWatched;
            else
                ++g_Options.nOtherReplaysWatched;
        } else {
            g_bWatchingReplay = false;
        }
    }
    if (!g_bWatchingReplay) {
        ++g_Options.nRunsStarted;
        g_Replay.SetOwner(m_pLevel, g_pCurrentPlayer);
        g_Replay.StartRecording();
    }
    // The camera pulls back while a replay is shown.
    g_bShowingReplay = g_bWatchingReplay ? 1 : 0;
    ResetRun();
    LayoutMenuButton();
}

int32_t gsGame::FrameMove()
{
    ClearGuiSound();
    TimerUpdate();
    g_Input.Update();
    if (g_Replay.IsPlaying())
        UpdateTimelineScale();
    LayoutMenuButton();
    if (g_nActiveController >= 0)
        PollController();
    if (PanelShown())
        PopupFrame();
    else
        RunningFrame();
    if (g_Gui.pfnUpdateTooltipTimer)
        g_Gui.pfnUpdateTooltipTimer();
    PlayGuiSound();
    return 0;
}

int32_t gsGame::Render()
{
    if (g_Gui.pfnUpdateGameCursor)
        g_Gui.pfnUpdateGameCursor();
    if (PanelShown()) {
        if (g_pd3dDevice) {
            // Only the depth buffer; the snapshot covers the colour.
            (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            SetViewportLayout(0);
            if (g_pScreenImage)
                (void)g_pScreenImage->CopyToBackBuffer(0, 0);  // without a picture the veil is over black
            const auto alpha = static_cast<uint32_t>(PanelProgress() * 0.85f * 255.0f);
            DrawFilledRect(0.0f, 0.0f, static_cast<float>(g_dwScreenWidth), static_cast<float>(g_dwScreenHeight),
                           (alpha << 24) | kPopupShade);
        }
        if (g_Gui.pfnGuiRender)
            g_Gui.pfnGuiRender();
    } else {
        DrawScene();
    }
    if (g_Gui.pfnUpdateTooltip)
        g_Gui.pfnUpdateTooltip();
    return 0;
}

void gsGame::DrawScene()
{
    if (g_bWatchingReplay) {
        DrawReplayTimeline();
        if (IsTutorialReplay())
            DrawTutorialOverlay();
    } else {
        DrawWorld();
    }
    if (g_nTutorialWindow != 0)
        DrawTutorialWindow();
    if (g_Gui.pfnMenuButtonDraw)
        g_Gui.pfnMenuButtonDraw(g_FrameDelta);
}

int32_t gsGame::Close()
{
    LogPrintf("FUNC:   gsGame.Close()\n");
    ReleaseTutorialPicture();
    g_Replay.Stop();
    g_bShowingReplay = 0;
    ReleaseLevelMeshes();
    ClearLevel();
    PauseSimulation();
    FreeLevelSounds();
    if (g_Gui.pfnSetInGameLayout)
        g_Gui.pfnSetInGameLayout(0);
    SetCursorVisible(true);
    return 0;
}
