// CNetDialog: an online task (synchronisation, pack download, replay download)
// running on a task thread of its own, and the small modal dialog in the middle
// of the screen that shows it: a status line, a progress bar, a turning icon
// and a Cancel button, sliding in from above and out again. At most one task
// runs at a time; the screens poll the outcome words.
//
// Threads: the window is the main thread's. The task thread changes no window
// and calls no device, SDL or window code: what it needs done there (the
// screen switches after the task, destroying the dialog) goes to the main
// thread through NetMain_Post. The words the main thread reads while the task
// writes them are atomic; the status line has a lock of its own; the rejected
// name is written under the GUI lock.
#pragma once

#include "foundation/Chunk.h"
#include "gamedata/Options.h"
#include "gamedata/Players.h"
#include "gamedata/Records.h"
#include "gui/Button.h"
#include "gui/Window.h"
#include "online/NetProgress.h"
#include "online/NetReply.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

class CHttpClient;
class Texture;

// nAnimState values.
constexpr uint32_t kNetAnimIdle = 0;
constexpr uint32_t kNetAnimFadingIn = 1;
constexpr uint32_t kNetAnimShown = 2;
constexpr uint32_t kNetAnimFinalStatus = 3;
constexpr uint32_t kNetAnimFadingOut = 4;
constexpr uint32_t kNetAnimClosed = 5;

// Task results.
constexpr int kNetResultOk = 0;
constexpr int kNetResultResend = 1;
constexpr int kNetResultWrongLogin = 2;
constexpr int kNetResultDuplicatedName = 3;
constexpr int kNetResultFailed = -1;
constexpr int kNetResultCancelled = -2;
constexpr int kNetResultNotConnected = -3;

constexpr int kNetSubphaseReaders = 5;
constexpr float kNetFadeSeconds = 0.7f;

// The most player names one task asks the server for, and the most that one
// reply may set: a quarter of the name table, which the settings file holds
// well inside its size limit.
constexpr size_t kMaxSyncNames = kMaxPlayerNames / 4;
static_assert(kMaxSyncNames > 0 && kMaxSyncNames <= kMaxPlayerNames);

// The dialog's window.
constexpr uint32_t kNetDialogStyle = 0x901;  // caption, thick edge
constexpr uint32_t kNetCancelStyle = 0x44002;  // a skinned radio button without edge
constexpr int32_t kNetDialogWidth = 400;
constexpr int32_t kNetDialogHeight = 72;

using NetPair = std::pair<uint32_t, uint32_t>;

class CNetDialog : public CWindow {
public:
    CNetDialog();
    ~CNetDialog() override;

    // Thread: main. Starts the task after the caller set its inputs: 1 started,
    // 0 when another task runs or the thread cannot be made.
    int Start();
    // The task (thread: task); the base does nothing and returns 1.
    virtual int Run() { return 1; }

    // Thread: main. The dialog's window: modal, with the focus and the finish
    // icon, under parent (the root when null), with the Cancel button below it
    // when asked; the progress restarts, the fade begins, the status is set.
    void Create(CWindow* parent, const GuiRect& rect, const char* szStatus, bool bCancelButton);
    using CWindow::Create;  // the plain window's, which that one builds on
    // Thread: main. Gives back the icon and the focus and destroys the window.
    void Destroy() override;
    // Thread: main. The darkened screen, the frame, the status line, the bar
    // and the turning icon; the displayed progress follows its target.
    void Paint() override { Draw(); }
    void Draw();
    // Thread: main. The Cancel button or Escape cancels; every key-down is swallowed.
    int OnMessage(uint32_t message, uint32_t p1, uint32_t p2) override;
    // Thread: main, once a frame: Advance by the frame time.
    void Update() override;
    // Thread: main: the dialog clock, the fade and its states, then Layout.
    void Advance(float frameSeconds);
    // Thread: main. Centres the dialog, lifted by the part of the fade still to come.
    void Layout();
    // Thread: main: the Cancel button or Escape. Only the first counts.
    void RequestCancel();

    // Thread: task. Status line, held at least 1 s of dialog clock when bHold.
    void SetStatus(const char* szText, bool bHold);
    void SetFinalStatus(const char* szText, bool bHold);
    void WaitMinimumTime();
    // Thread: task. Sleeps until the fade-in has finished (or the task was cancelled).
    void WaitShown();
    // Thread: task. Sleeps while a held final status is still to be shown.
    void WaitFinalStatus();
    // Thread: task. Waits out a held final status, starts the fade-out and waits
    // for it to end (or, with bMinimumOnly, at most 0.7 s).
    void FadeOut(bool bMinimumOnly);

    // Progress (either thread).
    void AddStep(float weight) { m_Progress.AddStep(weight); }
    void CompleteStep() { m_Progress.CompleteStep(); }
    void UpdateProgress(float frameSeconds) { m_Progress.Update(frameSeconds, bCancel.load()); }
    CNetProgress& GetProgress() { return m_Progress; }
    // Seconds since the last call (or the dialog's creation); moves the stamp to now.
    float TimeSince();
    // The progress back to nothing, the time stamp at now.
    void ResetProgress();

    // Every planning list, reply reader and open download emptied.
    void ResetSyncLists();
    // Appends the pair to aNamesToRequest unless it is there already or the
    // list holds kMaxSyncNames; in log time, since one reply may name hundreds
    // of thousands of players.
    void AddNameToRequest(const NetPair& pair);
    // Append the key to aReplayUploads, or aDeleteRecords, unless it is there
    // already: a reply that repeats a key costs once.
    void AddReplayUpload(const RecordKey& key);
    void AddDeleteRecord(const RecordKey& key);
    // True once the task was cancelled or the program shuts down: every long
    // loop of the reply processing checks it.
    bool ShouldStop() const;

    // The status line (a copy, safe on any thread).
    void GetStatus(char* szOut, size_t capacity) const;

    // Inputs, set by the screens before Start; the task changes loginStr and
    // dwSyncLevUID only under the GUI lock.
    char loginStr[64] = {};
    uint32_t dwPackID = 0;
    RecordKey replayKey{};
    uint32_t dwSyncLevUID = 0;
    uint32_t bRequestStats = 0;
    char szDownloadPath[260] = {};

    // Outcome, polled by the screens; final once bFinished is 1 (set on the main
    // thread when the dialog's window is gone).
    std::atomic<uint32_t> bSuccess{0};
    std::atomic<uint32_t> nPackUpdate{0};
    std::atomic<uint32_t> bFinished{0};
    std::atomic<uint32_t> bThreadEnded{0};
    std::atomic<int32_t> nResult{0};
    std::atomic<uint32_t> bCancel{0};
    std::atomic<uint32_t> nAnimState{kNetAnimIdle};
    std::atomic<uint32_t> bShowBar{1};
    // Written by the task under the GUI lock; read under it or after bFinished.
    char szRejectedName[64] = {};
    uint32_t dwRejectedUID = 0;

    CButton btnCancel;                 // Thread: main; the task hides it under the GUI lock
    Texture* pFinishTexture = nullptr;  // Thread: main; "Tmap/finish.tga" while the dialog exists

    // Planning lists and reply readers (thread: task).
    std::vector<uint32_t> aUploadedLevels;
    std::vector<uint32_t> aCrcFailedLevels;
    std::vector<NetPair> aPacksToRequest;
    std::vector<NetPair> aNamesToRequest;
    std::vector<RecordKey> aReplayUploads;
    std::vector<RecordKey> aReplayDownloads;
    std::vector<RecordKey> aDeleteRecords;
    CNetReply netread1;
    CNetReply netread1b;
    CNetReply netread2[kNetSubphaseReaders];
    uint32_t bLocalListAcked = 0;
    // Replays this task asked the server for; a replay that arrives unasked is dropped.
    std::vector<RecordKey> aRequestedReplays;

    // True in the pack-download task (a rejected name does not stop it).
    virtual bool IsPackDownload() const { return false; }

    // The options block as this dialog's requests and replies read and count in
    // it: while a task runs, the task's own copy, taken on the main thread by
    // Start, so that the main thread may read and save g_Options meanwhile; the
    // words the task changes (sync count, byte and task counters, phase times,
    // last-sync time) go back to g_Options on the main thread once it finished
    // (NetDialog_ApplyFinished). Otherwise g_Options itself.
    Options& TaskOptions() { return *m_pOptions; }

    // Thread: main. Hands a finished task's counters back to g_Options, and saves
    // the settings when they were saved while the task ran (so the file holds them
    // as it would have had the task written g_Options itself).
    void ApplyTaskOptions();

    // Thread: task. Queues the job for the main thread (NetMain_Post); it runs
    // only while this dialog exists and no later task has started on it.
    void PostToMainThread(std::function<void(CNetDialog&)> job);

private:
    friend void NetDialog_Shutdown();
    friend void NetDialog_ApplyFinished();

    static bool IsLive(const CNetDialog* pDialog, uint32_t serial);
    // Thread: main. The counters of every finished task go back to g_Options.
    static void ApplyAllTaskOptions();
    // Thread: task. Posts the end of the task to the main thread: the window
    // goes, then bFinished.
    void Finish();
    // Thread: main. The posted end of the task.
    void FinishOnMainThread();
    void ThreadProc();

    CNetProgress m_Progress;
    using KeyTuple = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    // Appends the key unless the index (kept in step with the list) holds it.
    static void AddUniqueKey(std::vector<RecordKey>& list, std::set<KeyTuple>& index, const RecordKey& key);

    std::set<NetPair> m_NamesIndex;               // Thread: task; the pairs of aNamesToRequest
    std::set<KeyTuple> m_UploadsIndex;            // Thread: task; the keys of aReplayUploads
    std::set<KeyTuple> m_DeletesIndex;            // Thread: task; the keys of aDeleteRecords
    double m_dTimeStamp = 0.0;                    // Thread: task
    mutable std::mutex m_StatusLock;
    char m_szStatus[256] = {};                    // guarded by m_StatusLock
    std::thread m_Thread;                         // Thread: main
    Options m_TaskOptions{};                      // Thread: the task while it runs, else main
    Options* m_pOptions = &g_Options;             // changed on the main thread while no task runs
    bool m_bOptionsPending = false;               // Thread: main; m_TaskOptions not yet handed back
    uint32_t m_nSavesAtStart = 0;                 // Thread: main
    std::atomic<uint32_t> m_nTaskSerial{0};       // counts the tasks started; set on the main thread
};

// The dialog whose task runs, or null.
extern std::atomic<CNetDialog*> g_CurrentNetDialog;
// The dialog clock and fade, shared by every dialog (seconds).
extern std::atomic<float> g_fNetClock;
extern std::atomic<float> g_fNetFadeStart;
extern std::atomic<float> g_fNetStatusEnd;
extern std::atomic<float> g_fNetFade;

// Thread: main. Update of the running dialog, for frames on which the GUI does
// not step its windows.
void TickCurrentNetDialog(float frameSeconds);
// The same with this frame's time (g_FrameDelta).
void TickCurrentNetDialog();

// Thread: task. One HTTP exchange: posts the body (a GET without one), polls
// until the reply is in, cancelled or failed, and loads a complete reply into
// the reader. Returns the client's final state (kHttpDone ... kHttpCancelled;
// 0 when the request could not be started).
uint32_t DoHTTP(CNetDialog& dialog, CHttpClient& client, const char* szUrl, const void* pBody, size_t length,
                CNetReply& reader);

// True while NetDialog_Shutdown runs: every wait of a task ends at once.
bool NetDialog_ShuttingDown();

// Thread: main, at shutdown: cancels the running task, ends every wait and
// joins every task thread, then hands their counters back. Tasks can be
// started again afterwards.
void NetDialog_Shutdown();

// Thread: main, once a frame (and by Start, TickCurrentNetDialog and
// NetDialog_Shutdown): runs what the task thread posted to the main thread
// (NetMain_Post), then the finish step of every task that has ended: its
// counters go back to g_Options (see CNetDialog::TaskOptions).
void NetDialog_ApplyFinished();

// Test seam: the slice in ms in which the task thread sleeps while it waits (100 by default).
void NetDialog_SetSleepSliceMs(int sliceMs);
void NetDialog_Sleep();
