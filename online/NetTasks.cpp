// The online tasks' runs: the exchanges in order, the restart after a resend
// request, the final status and the fade-out.
#include "online/NetTasks.h"

#include "foundation/Chunk.h"
#include "foundation/Log.h"
#include "gamedata/Config.h"
#include "gamedata/Level.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Updates.h"
#include "online/DownloadFile.h"
#include "online/HttpClient.h"
#include "online/NetGuiLock.h"
#include "online/NetProtocol.h"
#include "online/NetServer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

// Runs the online tasks on their dialogs. Each Run fills a ChunkWriter with a request and passes
// it to Exchange, which sends it and hands the reply to ProcessReplyChunks; a nonzero result ends
// the attempt and travels up unchanged. A resend result leads through Restart to one more attempt
// with the same client and writer. The last result then picks the final status, the dialog fades
// out, and screen changes are queued for the main thread.
CNetSyncDialog g_NetSync;
CNetDownloadDialog g_NetDownload;
CNetReplayDialog g_NetReplay;

namespace {

// One exchange: send, receive, then the reply in the pass given. 0 when it
// went through; otherwise the task's result.
int Exchange(CNetDialog& dialog, CHttpClient& client, const ChunkWriter& writer, CNetReply& reply, int commit,
             ENetExchange exchange = ENetExchange::Other)
{
    Options& options = dialog.TaskOptions();
    // Counted before the transfer, so a request that fails or is cancelled is included in the
    // total.
    options.nBytesSent += static_cast<uint32_t>(writer.GetLength());
    const std::string url = NetServer_PageUrl(kNetSyncPage);
    const uint32_t state = DoHTTP(dialog, client, url.c_str(), writer.GetData(), writer.GetLength(), reply);
    options.nBytesReceived += static_cast<uint32_t>(reply.GetSize());
    // bCancel is tested as well as the state: a cancel that arrives just as the transfer completes
    // must still keep the reply from being processed.
    if (state == kHttpCancelled || dialog.bCancel.load())
        return kNetResultCancelled;
    if (state != kHttpDone)
        return kNetResultNotConnected;
    return ProcessReplyChunks(dialog, reply, commit, exchange);
}

// The restart after the server's first resend request.
void Restart(CNetDialog& dialog)
{
    // Called between the two attempts of a Run, before the next attempt adds its steps again.
    dialog.ResetSyncLists();
    dialog.GetProgress().ClearSteps();
    dialog.ResetProgress();
    dialog.nPackUpdate = 0;
}

// Login and registration, shared by the synchronisation and the pack download.
int LoginAndRegister(CNetDialog& dialog, CHttpClient& client, ChunkWriter& writer, bool bEmptyLogin)
{
    BuildLoginRequest(writer, dialog);
    // An empty writer means there is nothing to send for this stage, so the exchange is skipped
    // and the stage counts as passed.
    if (writer.GetLength()) {
        const int result = Exchange(dialog, client, writer, dialog.netread1, 1, ENetExchange::Login);
        // Exchange has already processed the reply. The buffer is emptied because the registration
        // and the synchronisation's phase 1 receive into netread1 too.
        dialog.netread1.Clear();
        // Stands before the result check, so the synchronisation drops the code after a failed
        // login as well. The pack download passes false and keeps it.
        if (bEmptyLogin) {
            CNetGuiLockGuard guiLock;  // the account screens show the typed code
            dialog.loginStr[0] = 0;
        }
        // A failed exchange ends the task at once; what its reply applied saved itself.
        if (result != 0)
            return result;
        SaveConfig();
    }
    // Both IDs must be nonzero before the register request is built, whether or not a login was
    // just sent.
    if (installUID == 0 || gameUID == 0)
        return kNetResultFailed;
    BuildRegisterRequest(writer, dialog);
    if (writer.GetLength()) {
        const int result = Exchange(dialog, client, writer, dialog.netread1, 1, ENetExchange::Register);
        dialog.netread1.Clear();
        if (result != 0)
            return result;
        SaveConfig();
    }
    return 0;
}

int RunSyncOnce(CNetSyncDialog& dialog, CHttpClient& client, ChunkWriter& writer)
{
    Options& options = dialog.TaskOptions();
    dialog.CompleteStep();
    dialog.GetProgress().ClearSteps();
    // Step sizes come from the times of earlier runs, with a floor of 1 so that a stored time of 0
    // still gives a step some width. The first step covers login and phase 1, and the others use
    // the subphase time.
    dialog.AddStep(std::max(1.0f, options.fTaskTimes[2]));
    dialog.AddStep(std::max(1.0f, options.fTaskTimes[3]));
    dialog.AddStep(std::max(1.0f, options.fTaskTimes[3]));
    dialog.WaitShown();
    if (dialog.bCancel.load())
        return kNetResultCancelled;

    int result = LoginAndRegister(dialog, client, writer, true);
    if (result != 0)
        return result;
    // Tested again because the registration exchange may have run since LoginAndRegister checked
    // it.
    if (gameUID == 0)
        return kNetResultFailed;

    BuildPhase1Request(writer, dialog);
    // The commit argument is 0 here and in the exchanges below, while login and registration pass
    // 1. These replies are not cleared afterwards: netread1, netread1b and netread2 keep them in
    // the dialog.
    result = Exchange(dialog, client, writer, dialog.netread1, 0, ENetExchange::Hello);
    if (result != 0)
        return result;
    BuildPhase1BRequest(writer, dialog);
    if (writer.GetLength()) {
        result = Exchange(dialog, client, writer, dialog.netread1b, 0, ENetExchange::Hello);
        if (result != 0)
            return result;
    }
    dialog.CompleteStep();
    // Averages the new time with the stored one, so older runs lose half their weight each time: a
    // stored 4 and a measured 2 give 3.
    options.fTaskTimes[2] = (dialog.TimeSince() + options.fTaskTimes[2]) * 0.5f;

    const int subphases = PlanPhase3(dialog);
    for (int i = 0; i < subphases; ++i) {
        BuildSubphaseRequest(writer, dialog, i, subphases);
        if (writer.GetLength()) {
            result = Exchange(dialog, client, writer, dialog.netread2[i], 0);
            if (result != 0)
                return result;
        }
        // Reached for a subphase with nothing to send too, so its step still completes and its
        // short time enters the average.
        dialog.CompleteStep();
        options.fTaskTimes[3] = (dialog.TimeSince() + options.fTaskTimes[3]) * 0.5f;
    }
    return kNetResultOk;
}

// The common ending: every step complete, the bar updated.
void CompleteAllSteps(CNetDialog& dialog)
{
    // Discards the downloads, so the pack download has to call FinishDownload before it gets here.
    ClearDownloads();
    dialog.GetProgress().CompleteAll();
    dialog.UpdateProgress(0.0f);
}

}  // namespace

int CNetSyncDialog::Run()
{
    auto pClient = std::make_unique<CHttpClient>();
    ChunkWriter writer(kNetSyncWriterCapacity);
    SetStatus("Synchronizing...", true);
    // Counters 0 and 1 hold the starts and successes of runs with dwSyncLevUID 0; counters 2 and 3
    // hold the same for the other runs.
    if (dwSyncLevUID == 0)
        ++TaskOptions().nSyncCounters[0];
    else
        ++TaskOptions().nSyncCounters[2];

    int result = kNetResultOk;
    // The first resend request restarts the run and a second one becomes a failure, so a server
    // that keeps asking cannot hold the task in this loop.
    for (int attempt = 0;; ++attempt) {
        result = RunSyncOnce(*this, *pClient, writer);
        if (result != kNetResultResend)
            break;
        if (attempt > 0) {
            result = kNetResultFailed;
            break;
        }
        Restart(*this);
    }

    {
        // LoginAndRegister clears the code just after a login exchange. A run that was cancelled
        // earlier or had no login to send still holds it, so it is cleared here on every outcome.
        CNetGuiLockGuard guiLock;
        loginStr[0] = 0;
    }
    bSuccess = 0;
    switch (result) {
    case kNetResultNotConnected:
        SetFinalStatus("Not connected", true);
        break;
    case kNetResultFailed:
        SetFinalStatus("Failed", true);
        break;
    case kNetResultCancelled:
        SetFinalStatus("Cancelled", true);
        break;
    case kNetResultWrongLogin:
        SetFinalStatus("Wrong login", true);
        // bSuccess is 1 although the login was refused, so a caller that must tell this from a
        // finished synchronisation has to look at the returned result.
        bSuccess = 1;
        break;
    case kNetResultDuplicatedName:
        SetFinalStatus("Duplicated name", true);
        bSuccess = 1;
        break;
    case kNetResultOk:
        bSuccess = 1;
        SetFinalStatus("Ok", false);
        if (dwSyncLevUID == 0)
            ++TaskOptions().nSyncCounters[1];
        else
            ++TaskOptions().nSyncCounters[3];
        UpdateLastSync(*this);
        break;
    // Turns any other code into kNetResultFailed, so the caller receives one of the results listed
    // above.
    default:
        SetFinalStatus("Failed", true);
        result = kNetResultFailed;
        break;
    }
    CompleteAllSteps(*this);
    if (result == kNetResultWrongLogin || result == kNetResultDuplicatedName) {
        WaitFinalStatus();
        // The screen switch is window code: the main thread does it, and keeps
        // the dialog on top of the new screen.
        PostToMainThread([result](CNetDialog& dialog) {
            // The result is captured by value because this function may execute after Run has
            // returned.
            CNetGuiLockGuard guiLock;
            if (NetGui_GetScreenHooks().pShowResultScreen)
                NetGui_GetScreenHooks().pShowResultScreen(result);
            if (dialog.m_bCreated)
                dialog.BringToFront();
        });
    }
    FadeOut(false);
    return result;
}

int CNetDownloadDialog::Run()
{
    auto pClient = std::make_unique<CHttpClient>();
    ChunkWriter writer(kNetSyncWriterCapacity);
    CNetReply reply;
    bSuccess = 0;
    ClearDownloads();
    LogPrintf("\n\n#################### NETWORK REGISTER PLAYER ####################\n");
    SetStatus("Downloading...", true);
    ++TaskOptions().nPackDownloadsStarted;

    int result = kNetResultOk;
    for (int attempt = 0;; ++attempt) {
        CompleteStep();
        GetProgress().ClearSteps();
        AddStep(std::max(1.0f, TaskOptions().fTaskTimes[2]));
        // Sized for both the login and transfer averages, doubled, with a floor of 4: averages of
        // 1.5 and 2 give 7.
        AddStep(std::max(4.0f, 2.0f * (TaskOptions().fTaskTimes[2] + TaskOptions().fTaskTimes[3])));
        WaitShown();
        result = bCancel.load() ? kNetResultCancelled : LoginAndRegister(*this, *pClient, writer, false);
        if (result == kNetResultOk) {
            CompleteStep();
            // Emptied on each attempt. If the pack has no folder or its name is refused, the path
            // stays empty, and the Ok case below then ends as a failure.
            szDownloadPath[0] = 0;
            const char* szFolder = GetUpdateFolder(dwPackID);
            if (szFolder)
                (void)BuildPackPath(szFolder, szDownloadPath, sizeof szDownloadPath);  // an unsafe name leaves it empty
            BuildDownloadRequest(writer, *this);
            result = Exchange(*this, *pClient, writer, reply, 1, ENetExchange::Hello);
            if (result == kNetResultOk)
                CompleteStep();
        }
        if (result != kNetResultResend)
            break;
        if (attempt > 0) {
            result = kNetResultFailed;
            break;
        }
        Restart(*this);
    }

    switch (result) {
    case kNetResultNotConnected:
        SetFinalStatus("Not connected", true);
        break;
    case kNetResultCancelled:
        SetFinalStatus("Cancelled", true);
        break;
    case kNetResultOk:
        // A processed reply is not enough for success: there must be a target path, and
        // FinishDownload must accept it.
        if (szDownloadPath[0] && FinishDownload(szDownloadPath)) {
            SetFinalStatus("Ok", false);
            bSuccess = 1;
            ++TaskOptions().nPackDownloadsFinished;
        } else {
            SetFinalStatus("Failed", false);
        }
        break;
    case kNetResultWrongLogin:
        break;  // the last status fades out; the screens see the result
    default:
        result = kNetResultFailed;
        SetFinalStatus("Failed", true);
        break;
    }
    CompleteAllSteps(*this);
    FadeOut(false);
    // The screen shows the new state: a switch the main thread makes.
    const bool bSucceeded = bSuccess.load() != 0;
    // Copied along with the success flag, so the posted function works with this run's values even
    // if the dialog's members change before the main thread gets to it.
    const uint32_t dwPack = dwPackID;
    PostToMainThread([bSucceeded, dwPack](CNetDialog&) {
        CNetGuiLockGuard guiLock;
        const char* szFolder = GetUpdateFolder(dwPack);
        if (bSucceeded && szFolder && NetGui_GetScreenHooks().pSelectPackFolder) {
            std::string folder(szFolder);
            // Cuts the name at its last dot: "pack.v2.zip" becomes "pack.v2", and a name without a
            // dot stays whole.
            const size_t dot = folder.rfind('.');
            if (dot != std::string::npos)
                folder.resize(dot);
            NetGui_GetScreenHooks().pSelectPackFolder(folder.c_str());
        }
        if (NetGui_GetScreenHooks().pRefreshScreen)
            NetGui_GetScreenHooks().pRefreshScreen();
    });
    return result;
}

int CNetReplayDialog::Run()
{
    auto pClient = std::make_unique<CHttpClient>();
    ChunkWriter writer(kNetReplayWriterCapacity);
    CNetReply reply;
    LogPrintf("\n\n#################### NETWORK DOWNLOAD REPLAY ####################\n");
    SetStatus("Downloading replay...", true);

    int result = kNetResultOk;
    for (int attempt = 0;; ++attempt) {
        CompleteStep();
        GetProgress().ClearSteps();
        // One step is enough, since this task sends a single request and does not go through
        // LoginAndRegister.
        AddStep(std::max(1.0f, TaskOptions().fTaskTimes[2]));
        WaitShown();
        if (bCancel.load()) {
            result = kNetResultCancelled;
        } else {
            BuildReplayRequest(writer, *this);
            result = Exchange(*this, *pClient, writer, reply, 1, ENetExchange::Hello);
            if (result == kNetResultOk)
                CompleteStep();
        }
        if (result != kNetResultResend)
            break;
        if (attempt > 0) {
            result = kNetResultFailed;
            break;
        }
        Restart(*this);
    }

    switch (result) {
    case kNetResultNotConnected:
        SetFinalStatus("Not connected", true);
        break;
    case kNetResultCancelled:
        SetFinalStatus("Cancelled", true);
        break;
    case kNetResultOk: {
        bool bHave = false;
        {
            // The lock covers the whole use of the level and record pointers; bHave alone leaves
            // the block.
            CNetGuiLockGuard guiLock;
            if (CLevel* pLevel = FindLevelByID(replayKey.dwLevelID)) {
                const RecordEntry* pRecord = pLevel->GetRecords().FindRecord(kGlobalChart, replayKey);
                bHave = pRecord && pRecord->bHasReplay;
            }
        }
        // Success is judged by the record, not by the exchange: a reply that was processed without
        // giving this record a replay ends as "Missing replay!".
        bSuccess = bHave ? 1 : 0;
        SetFinalStatus(bHave ? "Ok" : "Missing replay!", false);
        break;
    }
    default:
        result = kNetResultFailed;
        SetFinalStatus("Failed", true);
        break;
    }
    // Done directly instead of through CompleteAllSteps, which would also call ClearDownloads.
    GetProgress().CompleteAll();
    UpdateProgress(0.0f);
    FadeOut(true);
    PostToMainThread([](CNetDialog&) {
        CNetGuiLockGuard guiLock;
        if (NetGui_GetScreenHooks().pRefreshScreen)
            NetGui_GetScreenHooks().pRefreshScreen();
    });
    return result;
}

int StartReplayDownload(const RecordKey* pKey)
{
    if (!pKey)
        return 0;
    // The key is copied before Start because Run reads it from the dialog, for the final lookup
    // among others. The caller's key need not outlive this call.
    g_NetReplay.replayKey = *pKey;
    return g_NetReplay.Start();
}
