// The playing state's shell and the replay choice the menus hand it.
#include "app/states/Game.h"

gsGame g_Game;

bool g_bWatchingReplay = false;
const RecordEntry* g_pReplayRecord = nullptr;
int g_nLocalChartPos = -1;
int g_nGlobalChartPos = -1;

namespace {

RecordEntry g_ReplayRecordCopy{};

}  // namespace

void SetReplayRecord(const RecordEntry* pRecord)
{
    if (!pRecord) {
        g_pReplayRecord = nullptr;
        return;
    }
    g_ReplayRecordCopy = *pRecord;
    g_pReplayRecord = &g_ReplayRecordCopy;
}
