// The playing state's run rules with a life of their own: filing a finished
// live run, seeking in a replay by simulating it again, the replay speed, and
// the world scene's hooks for the playing screen.
#include "app/states/Game.h"

#include "foundation/Log.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Replay.h"
#include "gamedata/ReplayDB.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Font.h"
#include "gui/ClickSounds.h"
#include "gui/Skin.h"
#include "gui/WindowManager.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "scene/WorldScene.h"

#include <algorithm>
#include <cmath>

namespace {

// The speed control: a label right of the timeline's panel, above it.
constexpr float kSpeedRectWidth = 144.0f;
constexpr float kSpeedRectRight = 16.0f;  // from the right edge
constexpr float kSpeedRectTop = 84.0f;    // from the bottom edge
constexpr float kSpeedRectBottom = 56.0f;

int SceneWatching()
{
    return g_bWatchingReplay ? 1 : 0;
}

int SceneTutorialDemo()
{
    return IsTutorialReplay() ? 1 : 0;
}

float SceneReplayTime()
{
    return g_Replay.GetTime();
}

void SceneSkinFrame(int panel, float x0, float y0, float x1, float y1)
{
    const CSkinFrame& frame = panel == kHudNamePanel ? g_skinNamePanel : g_skinTimePanel;
    frame.Draw(x0, y0, x1, y1, 0);
}

void SceneClick()
{
    g_sndClickLeftRight.Play();
}

const char* SceneLevelName()
{
    return g_Game.m_pLevel ? g_Game.m_pLevel->GetName() : "";
}

// Whether the current player has finished every level of the top folder.
bool FinishedEveryTopLevel(const PlayerProfile& player)
{
    int levels = 0;
    int finished = 0;
    const int count = GetFolderItemCount();
    for (int i = 0; i < count; ++i) {
        const CLevelPackNode* pNode = GetFolderItem(i);
        if (!pNode || pNode->IsFolder() || !pNode->pLevel)
            continue;
        ++levels;
        if (pNode->pLevel->GetRecords().FindRecordByPlayer(kLocalChart, gameUID, player.dwPlayerUID))
            ++finished;
    }
    return levels == finished;  // an empty folder counts as finished
}

}  // namespace

void Game_FileFinishedRun()
{
    // The charts and the replay database are shared with the online task,
    // which changes them under the GUI lock.
    GuiLock();
    ++g_Options.nRunsFinished;
    RecordEntry entry;
    entry.Set(g_Replay.GetKey());
    CLevel* pLevel = g_Game.m_pLevel;
    if (pLevel) {
        CLevelRecords& records = pLevel->GetRecords();
        g_nLocalChartPos = records.InsertRecord(kLocalChart, entry);
        g_nGlobalChartPos = records.InsertRecord(kGlobalChart, entry);
        CommitRunReplay();
        // The refresh of the commit read the charts anew: look the entry up in them.
        const RecordKey key = entry.GetKey();
        SetReplayRecord(records.FindRecord(kLocalChart, key) ? &key : nullptr);
    } else {
        g_nLocalChartPos = g_nGlobalChartPos = -1;
        SetReplayRecord(nullptr);
    }
    PlayerProfile* pPlayer = g_pCurrentPlayer;
    if (pPlayer && !pPlayer->bFinishedAll && GetCurrentFolderPath()[0] == '\0' && FinishedEveryTopLevel(*pPlayer)) {
        pPlayer->bFinishedAll = 1;
        SaveConfig();
        g_bShowCongratulations = true;
    }
    GuiUnlock();
}

void Game_SeekReplay(float t)
{
    ResetRun();
    g_nTick = 0;
    g_fRunTime = 0.0f;
    g_fStartCountdown = 0.0f;
    const float ticksPerSecond = static_cast<float>(g_nTicksPerSecond);
    const float tickSeconds = 1.0f / ticksPerSecond;
    const int ticks = static_cast<int>(t * ticksPerSecond);
    // The part of t short of a whole tick waits in the accumulator.
    g_fTickAccumulator = t - static_cast<float>(ticks) / ticksPerSecond;
    const int keyFrame = g_Replay.FindKeyFrame(ticks);
    // The ticks before the last key frame only follow the replayed input: the
    // key frame then puts the table and the balls where they were.
    g_bSilentSim = 1;
    for (int i = 0; i < ticks; ++i) {
        if (i < keyFrame)
            UpdateTableTilt(tickSeconds);
        else
            (void)SimulatePhysicsTick(tickSeconds);  // past the end nothing is simulated
        g_nTick += 1;
        g_fRunTime += tickSeconds;
    }
    g_bSilentSim = 0;
    if (g_Replay.GetStep() != g_nTick)
        LogPrintf("### BUG2 ### %i!=%i\n", g_Replay.GetStep(), g_nTick);
    (void)CheckFinish();  // sets the end of the replay when the seek reached it
}

void Game_UpdateReplaySpeed(float mouseDX)
{
    if (!g_bDragReplaySpeed)
        return;
    g_fReplaySpeed = std::clamp(g_fReplaySpeed + mouseDX * 4.0f, 0.25f, 4.0f);
    // The speed the simulation runs at is the setting rounded to a quarter.
    g_fSimSpeed = std::floor((g_fReplaySpeed + 0.125f) * 4.0f) * 0.25f;
}

void Game_GetReplaySpeedRect(float* pRect)
{
    const float width = static_cast<float>(g_dwScreenWidth);
    const float height = static_cast<float>(g_dwScreenHeight);
    pRect[0] = width - kSpeedRectRight - kSpeedRectWidth;
    pRect[1] = height - kSpeedRectTop;
    pRect[2] = width - kSpeedRectRight;
    pRect[3] = height - kSpeedRectBottom;
}

void Game_DrawReplaySpeed()
{
    float rect[4];
    Game_GetReplaySpeedRect(rect);
    g_FontSmall.SetAlign(2);
    g_FontSmall.PrintfAt(rect[2], rect[1] + 4.0f, "Speed: %.2fx", g_fSimSpeed);
    g_FontSmall.SetAlign(0);
}

void Game_InstallSceneHooks()
{
    WorldSceneHooks hooks;
    hooks.pfnIsWatchingReplay = SceneWatching;
    hooks.pfnIsTutorialDemo = SceneTutorialDemo;
    hooks.pfnReplayTime = SceneReplayTime;
    hooks.pfnDrawSkinFrame = SceneSkinFrame;
    hooks.pfnPlayClick = SceneClick;
    hooks.pfnLevelName = SceneLevelName;
    WorldScene_SetHooks(hooks);
}
