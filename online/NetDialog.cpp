// The online task framework: starting a task on its thread, the dialog clock
// and fades, status timing, cancel and the one HTTP exchange of every task.
#include "online/NetDialog.h"

#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "gamedata/Config.h"
#include "gamedata/Options.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Texture.h"
#include "gui/Screen.h"
#include "gui/Tooltip.h"
#include "gui/WindowManager.h"
#include "online/DownloadFile.h"
#include "online/HttpClient.h"
#include "online/NetGuiLock.h"
#include "online/NetMainQueue.h"
#include "platform/os/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

// Runs one online task at a time on its own thread while the main thread shows and animates its
// dialog. Start claims g_CurrentNetDialog, copies the options, opens the window and launches
// ThreadProc, which calls Run and then posts the ending to the main thread. The main thread must
// keep calling Advance, because the task's status and fade waits follow a clock that moves only
// there. It must also keep calling NetDialog_ApplyFinished, which runs the posted ending, sets
// bFinished and returns the counters to g_Options. Cancelling sets a flag that the task has to
// poll, while shutdown also cuts the waits short.
std::atomic<CNetDialog*> g_CurrentNetDialog{nullptr};
std::atomic<float> g_fNetClock{0.0f};
// Serves two purposes: the clock time at which a fade began, and, during a final status, the time
// at which its hold ends.
std::atomic<float> g_fNetFadeStart{0.0f};
std::atomic<float> g_fNetStatusEnd{0.0f};
// 0 places the dialog above the screen, 1 at its centre; Layout turns the values between into a
// height.
std::atomic<float> g_fNetFade{0.0f};

namespace {

constexpr float kStatusHoldSeconds = 1.0f;
constexpr uint32_t kEscapeKey = 27;
constexpr double kMinimumShowSeconds = 0.7;

std::atomic<int> g_nSleepSliceMs{100};
// Set while the program shuts down: every wait of a task ends at once.
std::atomic<bool> g_bShuttingDown{false};

// The dialogs are global objects of other files: the list outlives every one
// of them (it is never destroyed), whatever the order of the destructors at exit.
std::mutex& DialogsLock()
{
    // Created on first use, so a dialog constructed during static initialisation finds the lock
    // ready even if this file's own globals come later.
    static std::mutex* s_pLock = new std::mutex();
    return *s_pLock;
}
std::vector<CNetDialog*>& Dialogs()  // guarded by DialogsLock()
{
    static std::vector<CNetDialog*>* s_pDialogs = new std::vector<CNetDialog*>();
    return *s_pDialogs;
}

bool ShuttingDown()
{
    return g_bShuttingDown.load();
}

}  // namespace

bool NetDialog_ShuttingDown()
{
    return ShuttingDown();
}

void NetDialog_SetSleepSliceMs(int sliceMs)
{
    g_nSleepSliceMs = sliceMs > 0 ? sliceMs : 100;
}

void NetDialog_Sleep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(g_nSleepSliceMs.load()));
}

CNetDialog::CNetDialog()
{
    std::scoped_lock lock(DialogsLock());
    Dialogs().push_back(this);
}

// Leaving the list comes first: from then on IsLive refuses this dialog's queued jobs, so the end
// of the task has to be run directly below.
CNetDialog::~CNetDialog()
{
    {
        std::scoped_lock lock(DialogsLock());
        Dialogs().erase(std::remove(Dialogs().begin(), Dialogs().end(), this), Dialogs().end());
    }
    if (m_Thread.joinable()) {
        bCancel = 1;
        // The cancel flag alone does not end a sleep that waits for the dialog clock, and this
        // thread cannot advance that clock while it is blocked in join.
        g_bShuttingDown = true;
        m_Thread.join();
        g_bShuttingDown = false;
    }
    // A task that ended without its posted end having run: the window goes here.
    if (m_bCreated)
        FinishOnMainThread();
}

void NetDialog_Shutdown()
{
    g_bShuttingDown = true;
    std::vector<CNetDialog*> dialogs;
    {
        std::scoped_lock lock(DialogsLock());
        // Works on a copy so that the list lock is not held during the joins.
        dialogs = Dialogs();
    }
    for (CNetDialog* pDialog : dialogs) {
        pDialog->bCancel = 1;
        if (pDialog->m_Thread.joinable())
            pDialog->m_Thread.join();
    }
    g_bShuttingDown = false;
    // The joined task has merely queued its ending; running the queue here closes its window and
    // sets bFinished before the counters are collected.
    NetDialog_ApplyFinished();
}

void NetDialog_ApplyFinished()
{
    // The order matters: a posted ending sets bFinished, without which ApplyTaskOptions skips the
    // dialog until the next call.
    NetMain_RunPosted();
    CNetDialog::ApplyAllTaskOptions();
}

void CNetDialog::ApplyAllTaskOptions()
{
    std::scoped_lock lock(DialogsLock());
    for (CNetDialog* pDialog : Dialogs())
        pDialog->ApplyTaskOptions();
}

bool CNetDialog::IsLive(const CNetDialog* pDialog, uint32_t serial)
{
    std::scoped_lock lock(DialogsLock());
    // The pointer is looked up by value before it is followed, so a destroyed dialog is not
    // dereferenced. The serial then rejects jobs left from an earlier task on the same dialog.
    return std::find(Dialogs().begin(), Dialogs().end(), pDialog) != Dialogs().end() &&
           pDialog->m_nTaskSerial.load() == serial;
}

void CNetDialog::PostToMainThread(std::function<void(CNetDialog&)> job)
{
    // Taken when the job is posted, not when it runs: a job posted under serial 4 is dropped once
    // Start has raised the serial to 5.
    const uint32_t serial = m_nTaskSerial.load();
    NetMain_Post([this, serial, job = std::move(job)] {
        if (IsLive(this, serial))
            job(*this);
    });
}

void CNetDialog::ApplyTaskOptions()
{
    if (!m_bOptionsPending || !bFinished.load())
        return;
    // A task thread's settings save reads the block under this lock.
    std::scoped_lock configLock(g_ConfigLock);
    const Options& task = m_TaskOptions;
    // Copies back just the words a task changes. Assigning the whole block would undo any setting
    // the player changed while the task ran.
    g_Options.syncCount = task.syncCount;
    g_Options.nBytesSent = task.nBytesSent;
    g_Options.nBytesReceived = task.nBytesReceived;
    std::copy(std::begin(task.nSyncCounters), std::end(task.nSyncCounters), std::begin(g_Options.nSyncCounters));
    g_Options.nPackDownloadsStarted = task.nPackDownloadsStarted;
    g_Options.nPackDownloadsFinished = task.nPackDownloadsFinished;
    g_Options.fTaskTimes[2] = task.fTaskTimes[2];
    g_Options.fTaskTimes[3] = task.fTaskTimes[3];
    g_Options.ftLastSync = task.ftLastSync;
    m_pOptions = &g_Options;
    m_bOptionsPending = false;
    // A save made during the task wrote the old counters to the file, so a changed save count
    // calls for another save now.
    if (GetConfigSaveCount() != m_nSavesAtStart)
        SaveConfig();
}

int CNetDialog::Start()
{
    ResetTooltipTimer();
    if (g_CurrentNetDialog.load() != nullptr)
        return 0;
    // No task runs, but one that has ended may still be leaving its thread
    // function: join it, so that its counters go back before this task copies them.
    {
        std::scoped_lock lock(DialogsLock());
        for (CNetDialog* pDialog : Dialogs())
            if (pDialog->m_Thread.joinable())
                pDialog->m_Thread.join();
    }
    // Only the counters: what the task posted ran before g_CurrentNetDialog went
    // null, and a screen that starts a task is not the place to run other posts.
    ApplyAllTaskOptions();
    m_nTaskSerial.fetch_add(1);
    {
        std::scoped_lock configLock(g_ConfigLock);
        g_Options.nMaxGlobalRecords = 20;
        g_Options.nMaxReplayRequests = 0;
        // The limits above are set first so that the task's copy holds them too.
        m_TaskOptions = g_Options;
    }
    m_pOptions = &m_TaskOptions;
    m_nSavesAtStart = GetConfigSaveCount();
    ResetSyncLists();
    bSuccess = 0;
    bFinished = 0;
    bThreadEnded = 0;
    bCancel = 0;
    nResult = 0;
    CNetDialog* pExpected = nullptr;
    // Claims the single task slot. A failed claim must point the options back at g_Options, since
    // no task will hand the copy back.
    if (!g_CurrentNetDialog.compare_exchange_strong(pExpected, this)) {
        m_pOptions = &g_Options;
        return 0;
    }
    Create(nullptr, {0, 0, kNetDialogWidth, kNetDialogHeight}, "", true);
    // The screen manager updates this window on frames when the GUI takes no input.
    g_pGuiTaskDialog = this;
    try {
        // Comes after the window, clock, lists and outcome words are set up, because Run may use
        // them at once. If no thread can be made, the handler undoes the window and releases the
        // slot, or later starts would be refused.
        m_Thread = std::thread(&CNetDialog::ThreadProc, this);
    } catch (...) {
        Destroy();
        g_pGuiTaskDialog = nullptr;
        g_CurrentNetDialog = nullptr;
        nAnimState = kNetAnimIdle;
        m_pOptions = &g_Options;
        return 0;
    }
    m_bOptionsPending = true;
    return 1;
}

void CNetDialog::Create(CWindow* parent, const GuiRect& rect, const char* szStatus, bool bCancelButton)
{
    CNetGuiLockGuard guiLock;
    CWindow::Create(rect.x1, rect.y1, rect.x2, rect.y2, parent, kNetDialogStyle);
    Texture* pTexture = GetTexture("Tmap/finish.tga");
    if (pFinishTexture)
        ReleaseTexture(pFinishTexture);
    pFinishTexture = pTexture;
    BringToFront();
    modalWnd = this;
    SetFocus(1);
    if (bCancelButton) {
        const int32_t w = m_rcClient.x2 - m_rcClient.x1;
        const int32_t h = m_rcClient.y2 - m_rcClient.y1;
        // Sits just below the client area, aligned right: with a client width of 400 it spans x
        // 250 to 400 and is 44 high.
        btnCancel.Create(w - 150, h, w, h + 44, this, kNetCancelStyle);
        btnCancel.SetText("Cancel");
        btnCancel.m_bVisible = 1;
    }
    m_Progress.Reset();
    m_dTimeStamp = Os_MonotonicSeconds();
    bShowBar = 1;
    nPackUpdate = 0;
    const Options& options = TaskOptions();
    // The step weights come from stored phase times with a lower bound, so a phase with no time
    // yet still gets a share of the bar. Times of 1.5 and 2.5 give the second step weight 4; two
    // zeros give it 2.
    AddStep(std::max(1.0f, options.fTaskTimes[0]));
    AddStep(std::max(2.0f, options.fTaskTimes[2] + options.fTaskTimes[3]));
    g_fNetClock = 0.0f;
    g_fNetFadeStart = 0.0f;
    g_fNetStatusEnd = 0.0f;
    g_fNetFade = 0.0f;
    nAnimState = kNetAnimFadingIn;
    Layout();
    // The status of a new dialog starts empty, so no earlier hold delays it.
    {
        std::scoped_lock lock(m_StatusLock);
        // Matters because SetStatus runs on the main thread here: waiting out a hold would block
        // the thread that moves the clock.
        m_szStatus[0] = 0;
    }
    SetStatus(szStatus, false);
}

void CNetDialog::Destroy()
{
    CNetGuiLockGuard guiLock;
    if (pFinishTexture)
        ReleaseTexture(pFinishTexture);
    pFinishTexture = nullptr;
    KillFocus();
    CWindow::Destroy();
}

void CNetDialog::ThreadProc()
{
    // The result is stored before the ending is posted, so it is in place when bFinished becomes
    // 1.
    nResult = Run();
    Finish();
}

void CNetDialog::Finish()
{
    // Says only that Run has returned; the window still exists until the main thread runs the
    // posted job.
    bThreadEnded = 1;
    PostToMainThread([](CNetDialog& dialog) { dialog.FinishOnMainThread(); });
}

void CNetDialog::FinishOnMainThread()
{
    {
        CNetGuiLockGuard guiLock;
        if (m_bCreated)
            Destroy();
    }
    if (g_pGuiTaskDialog == this)
        g_pGuiTaskDialog = nullptr;
    if (g_CurrentNetDialog.load() == this)
        g_CurrentNetDialog = nullptr;
    // Set last: a screen that sees it can rely on the window being gone and the task slot free for
    // another Start.
    bFinished = 1;
}

void CNetDialog::Update()
{
    Advance(g_FrameDelta);
}

void CNetDialog::Advance(float frameSeconds)
{
    const float clock = g_fNetClock.load() + frameSeconds;
    g_fNetClock = clock;
    const float v = std::min(1.0f, (clock - g_fNetFadeStart.load()) / kNetFadeSeconds);
    const uint32_t state = nAnimState.load();
    if (state == kNetAnimFadingIn) {
        const float rest = 1.0f - v;
        // A cubic that starts fast and settles gently: 0.35 s into the 0.7 s fade, v is 0.5 and
        // the fade is already 0.875.
        const float fade = 1.0f - rest * rest * rest;
        g_fNetFade = fade;
        uint32_t expected = kNetAnimFadingIn;
        if (fade >= 1.0f)
            nAnimState.compare_exchange_strong(expected, kNetAnimShown);
    } else if (state == kNetAnimFadingOut) {
        // The mirror of the fade-in, slow at first: halfway through, cube is 0.125 and the dialog
        // is still at 0.875.
        const float cube = v * v * v;
        g_fNetFade = 1.0f - cube;
        uint32_t expected = kNetAnimFadingOut;
        if (cube >= 1.0f)
            nAnimState.compare_exchange_strong(expected, kNetAnimClosed);
    } else if (state != kNetAnimShown && state != kNetAnimFinalStatus) {
        // Idle and closed keep the dialog off screen. The shown and final-status states leave the
        // fade as it was.
        g_fNetFade = 0.0f;
    }
    Layout();
}

void CNetDialog::Layout()
{
    if (!m_bCreated)
        return;
    const auto width = static_cast<int32_t>(g_dwScreenWidth);
    const auto height = static_cast<int32_t>(g_dwScreenHeight);
    // On a screen 600 high the lift runs from 400 at fade 0 to 0 at fade 1. A window 72 high thus
    // moves from y -136, where the button below it is hidden too, to y 264.
    const auto lift = static_cast<int32_t>((static_cast<float>(height) * 0.5f + 100.0f) * (1.0f - g_fNetFade.load()));
    const GuiRect& r = m_rcWindow;
    const int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
    const int32_t x1 = width / 2 - w / 2;
    const int32_t y1 = height / 2 - lift - h / 2;
    if (x1 != r.x1 || y1 != r.y1)
        SetRect(x1, y1, x1 + w, y1 + h);
}

void TickCurrentNetDialog(float frameSeconds)
{
    if (CNetDialog* pDialog = g_CurrentNetDialog.load())
        pDialog->Advance(frameSeconds);
}

void TickCurrentNetDialog()
{
    TickCurrentNetDialog(g_FrameDelta);
}

void CNetDialog::RequestCancel()
{
    // Raises a flag and returns; the task notices it through ShouldStop or in DoHTTP's polling. A
    // click that arrives after the task has ended does nothing.
    if (g_CurrentNetDialog.load() == this)
        bCancel = 1;
}

int CNetDialog::OnMessage(uint32_t message, uint32_t p1, uint32_t)
{
    switch (message) {
    case GM_CHILDCLICKED:
        if (p1 != GuiParam(&btnCancel))
            return 0;
        if (CNetDialog* pCurrent = g_CurrentNetDialog.load())
            pCurrent->RequestCancel();
        btnCancel.m_bVisible = 0;
        return 1;
    case GM_KEYDOWN:
        // Escape goes through the button's own message, so both ways of cancelling also hide the
        // button.
        if (p1 == kEscapeKey)
            SendMessage(GM_CHILDCLICKED, GuiParam(&btnCancel), 0);
        return 1;  // every other key-down is swallowed as well
    default:
        return 0;
    }
}

void CNetDialog::SetStatus(const char* szText, bool bHold)
{
    bool bHasStatus;
    {
        std::scoped_lock lock(m_StatusLock);
        bHasStatus = m_szStatus[0] != 0;
    }
    // Waits out the previous text's hold, not the new one's: a text held at clock 2.0 makes the
    // next call sleep until 3.0. The status lock is free meanwhile, so GetStatus can still read
    // the line.
    while (bHasStatus && g_fNetClock.load() < g_fNetStatusEnd.load() && !ShuttingDown())
        NetDialog_Sleep();
    {
        std::scoped_lock lock(m_StatusLock);
        snprintf(m_szStatus, sizeof m_szStatus, "%s", szText ? szText : "");
    }
    g_fNetStatusEnd = g_fNetClock.load() + (bHold ? kStatusHoldSeconds : 0.0f);
}

void CNetDialog::SetFinalStatus(const char* szText, bool bHold)
{
    while (g_fNetClock.load() < g_fNetStatusEnd.load() && !ShuttingDown())
        NetDialog_Sleep();
    {
        std::scoped_lock lock(m_StatusLock);
        snprintf(m_szStatus, sizeof m_szStatus, "%s", szText ? szText : "");
    }
    {
        // The Cancel button goes with the final status (a flag: no window code runs here).
        CNetGuiLockGuard guiLock;
        btnCancel.m_bVisible = 0;
    }
    // Records the end of the hold for WaitFinalStatus: at clock 5.0 a held text stays until the
    // clock has passed 6.0.
    g_fNetFadeStart = g_fNetClock.load() + (bHold ? kStatusHoldSeconds : 0.0f);
    nAnimState = kNetAnimFinalStatus;
}

void CNetDialog::GetStatus(char* szOut, size_t capacity) const
{
    if (!szOut || capacity == 0)
        return;
    std::scoped_lock lock(m_StatusLock);
    snprintf(szOut, capacity, "%s", m_szStatus);
}

// Measures real time, not the dialog clock, so it ends even when no frames are drawn.
void CNetDialog::WaitMinimumTime()
{
    const double start = Os_MonotonicSeconds();
    while (Os_MonotonicSeconds() - start <= kMinimumShowSeconds && nAnimState.load() != kNetAnimClosed &&
           !ShuttingDown())
        NetDialog_Sleep();
}

void CNetDialog::WaitShown()
{
    // Must come before SetFinalStatus or FadeOut: once either has changed the state, shown does
    // not return until the dialog is created again.
    while (nAnimState.load() != kNetAnimShown && !ShuttingDown())
        NetDialog_Sleep();
}

void CNetDialog::WaitFinalStatus()
{
    // The comparison includes equality, so even a final status without a hold stays until the
    // clock has moved on at least once.
    while (nAnimState.load() == kNetAnimFinalStatus && g_fNetClock.load() <= g_fNetFadeStart.load() &&
           !ShuttingDown())
        NetDialog_Sleep();
}

void CNetDialog::FadeOut(bool bMinimumOnly)
{
    WaitFinalStatus();
    // The start is written before the state. In the other order, a frame in between would measure
    // the fade from the old start and could close the dialog at once.
    g_fNetFadeStart = g_fNetClock.load();
    nAnimState = kNetAnimFadingOut;
    if (bMinimumOnly) {
        WaitMinimumTime();
        return;
    }
    while (nAnimState.load() != kNetAnimClosed && !ShuttingDown())
        NetDialog_Sleep();
}

float CNetDialog::TimeSince()
{
    const double now = Os_MonotonicSeconds();
    // Subtracts as doubles and narrows afterwards, which keeps short intervals exact even when the
    // clock value is large.
    const float elapsed = static_cast<float>(now - m_dTimeStamp);
    m_dTimeStamp = now;
    return elapsed;
}

void CNetDialog::ResetProgress()
{
    m_Progress.Reset();
    m_dTimeStamp = Os_MonotonicSeconds();
    bShowBar = 1;
}

void CNetDialog::ResetSyncLists()
{
    // Each list is cleared along with its index, since the Add methods compare their sizes to tell
    // whether the two still match.
    aUploadedLevels.clear();
    aCrcFailedLevels.clear();
    aPacksToRequest.clear();
    aNamesToRequest.clear();
    m_NamesIndex.clear();
    aReplayUploads.clear();
    m_UploadsIndex.clear();
    aReplayDownloads.clear();
    aDeleteRecords.clear();
    m_DeletesIndex.clear();
    bLocalListAcked = 0;
    {
        CNetGuiLockGuard guiLock;
        szRejectedName[0] = 0;
        dwRejectedUID = 0;
    }
    netread1.Clear();
    netread1b.Clear();
    for (CNetReply& reader : netread2)
        reader.Clear();
    aRequestedReplays.clear();
    ClearDownloads();
}

void CNetDialog::AddNameToRequest(const NetPair& pair)
{
    // The list may have been filled or emptied directly; then the index follows it.
    if (m_NamesIndex.size() != aNamesToRequest.size()) {
        m_NamesIndex.clear();
        m_NamesIndex.insert(aNamesToRequest.begin(), aNamesToRequest.end());
    }
    // Tested before the insert: adding to the index of a full list would leave it one entry ahead
    // and force a rebuild on the next call.
    if (aNamesToRequest.size() >= kMaxSyncNames)
        return;
    if (m_NamesIndex.insert(pair).second)
        aNamesToRequest.push_back(pair);
}

void CNetDialog::AddUniqueKey(std::vector<RecordKey>& list, std::set<KeyTuple>& index, const RecordKey& key)
{
    // Two keys count as the same when all five fields match; the tuple supplies the ordering that
    // std::set needs.
    auto asTuple = [](const RecordKey& k) { return KeyTuple{k.dwLevelID, k.dwGameUID, k.dwPlayerUID, k.dwDate, k.dwTime}; };
    // The list may have been filled or emptied directly; then the index follows it.
    if (index.size() != list.size()) {
        index.clear();
        for (const RecordKey& entry : list)
            index.insert(asTuple(entry));
    }
    if (index.insert(asTuple(key)).second)
        list.push_back(key);
}

void CNetDialog::AddReplayUpload(const RecordKey& key)
{
    AddUniqueKey(aReplayUploads, m_UploadsIndex, key);
}

void CNetDialog::AddDeleteRecord(const RecordKey& key)
{
    AddUniqueKey(aDeleteRecords, m_DeletesIndex, key);
}

bool CNetDialog::ShouldStop() const
{
    return bCancel.load() || ShuttingDown();
}

uint32_t DoHTTP(CNetDialog& dialog, CHttpClient& client, const char* szUrl, const void* pBody, size_t length,
                CNetReply& reader)
{
    // Emptied first, so a failed or cancelled exchange does not leave an earlier reply to be read.
    reader.Clear();
    const int started = pBody && length ? client.Request(szUrl, pBody, length) : client.Get(szUrl);
    if (!started)
        return 0;
    if (!dialog.bCancel.load()) {
        for (;;) {
            const uint32_t state = client.GetState();
            if (state == kHttpDone || state == kHttpFailed || state == kHttpCancelled || dialog.bCancel.load() ||
                ShuttingDown())
                break;
            NetDialog_Sleep();
        }
    }
    // Cancel turns a busy client cancelled and a finished one failed, so a stop noticed here does
    // not come back as kHttpDone.
    if (dialog.bCancel.load() || ShuttingDown())
        client.Cancel();
    // A cancelled state does not mean the worker has stopped. The client's buffers belong to the
    // worker until IsDone, so even a cancelled exchange waits for it.
    while (!client.IsDone())
        NetDialog_Sleep();
    // Read again because Cancel or the worker may have changed it since the polling loop.
    uint32_t state = client.GetState();
    if (state == kHttpDone) {
        DataBuffer body;
        if (client.TakeResponse(body))
            reader.Take(body);
        else
            state = kHttpFailed;
    }
    if (state == kHttpDone)
        LogPrintf("DoHTTP() out=%i   read=%i\n", static_cast<int>(length), static_cast<int>(reader.GetSize()));
    else
        LogPrintf("DoHTTP() ERROR!  out=%i\n", static_cast<int>(length));
    return state;
}
