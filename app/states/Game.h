// The playing state, a shell until its own code arrives: the menus set its mode
// and the replay they want shown and fade to it; it shows nothing yet.
// Thread: main.
#pragma once

#include "app/State.h"
#include "gamedata/Records.h"

#include <cstdint>

class CLevel;

class gsGame : public gsState {
public:
    using gsState::gsState;

    // (Re)starts the current level in m_nMode (nothing in the shell).
    void StartLevel() {}
    // The world with the replay timeline over it (nothing in the shell).
    void DrawReplayTimeline() {}

    // 0 play (tutorial check), 1 the replay record's replay (tutorial check),
    // 2 play without the check, 3 the replay without the check.
    int32_t m_nMode = 0;
    // The level last played; the level selection scrolls to it and clears it.
    CLevel* m_pLevel = nullptr;
};

extern gsGame g_Game;

constexpr int32_t kGameModePlay = 0;
constexpr int32_t kGameModeReplay = 1;
constexpr int32_t kGameModePlayNoTutorial = 2;
constexpr int32_t kGameModeReplayNoTutorial = 3;

extern bool g_bWatchingReplay;
// The replay shown or offered: the playing state's own copy of a chart entry,
// never a pointer into a chart (a chart moves when it grows and is read anew by
// a refresh, a synchronisation or a replay download). Set with SetReplayRecord.
extern const RecordEntry* g_pReplayRecord;
extern int g_nLocalChartPos;  // places of the last run in both charts; -1 none
extern int g_nGlobalChartPos;

// Points g_pReplayRecord at a copy of *pRecord, or at nothing (null).
void SetReplayRecord(const RecordEntry* pRecord);
