// The three online tasks: the synchronisation, the level-pack download and the
// replay download, each a CNetDialog with one global instance.
#pragma once

#include "online/NetDialog.h"

class CNetSyncDialog : public CNetDialog {
public:
    int Run() override;
};

class CNetDownloadDialog : public CNetDialog {
public:
    int Run() override;
    bool IsPackDownload() const override { return true; }
};

class CNetReplayDialog : public CNetDialog {
public:
    int Run() override;
};

extern CNetSyncDialog g_NetSync;
extern CNetDownloadDialog g_NetDownload;
extern CNetReplayDialog g_NetReplay;

// Starts the replay download of the record: what CNetDialog::Start returns
// (0 for a null key).
int StartReplayDownload(const RecordKey* pKey);
