// The game data's side of the world hooks.
#include "gamedata/WorldLink.h"

#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Replay.h"
#include "foundation/Log.h"
#include "world/Level.h"

namespace {

// Connects the world's hook interfaces to the game data. Replay calls made through the installed
// hook go straight to g_Replay, while the game hooks trim and reread the charts of g_pCurrentLevel
// and store the run's replay. The chart steps do nothing when no level is current.
class CReplayHook final : public IWorldReplay {
public:
    int IsPlaying() override { return g_Replay.IsPlaying(); }
    int IsRecording() override { return g_Replay.IsRecording(); }
    int IsFinished() override { return g_Replay.IsFinished(); }
    int PlayFrame() override { return g_Replay.PlayFrame(); }
    int RecordFrame() override { return g_Replay.RecordFrame(); }
    void Finish() override { g_Replay.Finish(); }
    float GetTime() override { return g_Replay.GetTime(); }
    void Rewind() override { g_Replay.Rewind(); }
};

CReplayHook g_ReplayHook;

}  // namespace

void GameData_InstallReplayHook()
{
    // The world gets a pointer to a static object, so it stays valid while the game runs.
    World_SetReplay(&g_ReplayHook);
}

void CGameDataWorldGame::TruncateGlobalRecords()
{
    if (g_pCurrentLevel)
        (void)g_pCurrentLevel->GetRecords().TruncateGlobalRecords(g_Options.nMaxGlobalRecords, 0);  // no checksum to compare
}

void CGameDataWorldGame::SaveReplay()
{
    if (!g_Replay.Save())
        LogPrintf("CommitRunReplay: the run's replay was not stored\n");
}

void CGameDataWorldGame::RefreshRecords()
{
    if (g_pCurrentLevel)
        g_pCurrentLevel->RefreshRecords();
}

int CLevel::LoadLevel()
{
    LogPrintf("CLevel::LoadLevel(0x%08x,%s,%s,%s)\n", m_dwLevelID, m_szDirectory, m_szFilePath, m_szName);
    // The :: is needed: inside the class, the plain name would find this member, which takes no
    // argument.
    return ::LoadLevel(m_szFilePath);
}
