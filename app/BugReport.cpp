// Report building and delivery. The crash report is built inside the signal
// handler into memory reserved at start-up (no allocation, no locks: the log ring
// is read without its lock); the error report into a static buffer of its own, so
// that an exhausted heap can still be reported.
#include "app/BugReport.h"

#include "foundation/ErrorReport.h"
#include "foundation/Folders.h"
#include "foundation/Log.h"
#include "gamedata/Players.h"
#include "graphics/DXBase.h"
#include "online/NetServer.h"
#include "platform/os/CrashSignals.h"
#include "platform/os/CrashText.h"
#include "platform/os/Process.h"
#include "platform/window/PlatformWindow.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kErrorReportCapacity = 256 * 1024;

bool g_bFileMode = false;
char g_szReportFile[4096] = "";
char g_szPendingFile[4096] = "";  // handed to the reporter program
char g_szReporterPath[4096] = "";
char g_szServerHost[256] = "";
char g_szServerPort[16] = "";
char g_szDirectXLine[128] = "DX:\tUnknown version of DirectX installed\n";
char g_szDisplays[2048] = "";
char g_LogCopy[LogRing::kCapacity + 1];
char g_ErrorReport[kErrorReportCapacity];
BugReportPlayerWriter g_pfnPlayerWriter = nullptr;
// Set when the program has begun its exit: the log, the players and the system
// report are then being destroyed, so a late report leaves them out.
std::atomic<bool> g_bExiting{false};
CCrashText* g_pPlayerText = nullptr;

void AppendPlayerLine(unsigned int playerUid, const char* szName)
{
    if (!g_pPlayerText)
        return;
    g_pPlayerText->AppendChar('[');
    g_pPlayerText->AppendUDec(playerUid);
    g_pPlayerText->Append("] ");
    g_pPlayerText->Append(szName);
    g_pPlayerText->AppendChar('\n');
}

// The account's game id and the installation id are left out: the GAME CODE
// login is made from the game id, and a report must not hand out a login.
void WriteGameSection(CCrashText& text)
{
    text.Append("\nGame Information\n\n------------------\n");
    if (g_bExiting.load())
        return;
    g_pPlayerText = &text;
    for (PlayerProfile* pProfile : g_LocalPlayers)
        if (pProfile)
            AppendPlayerLine(pProfile->dwPlayerUID, pProfile->szName);
    g_pPlayerText = nullptr;
    if (g_pfnPlayerWriter) {
        g_pPlayerText = &text;
        g_pfnPlayerWriter(AppendPlayerLine);
        g_pPlayerText = nullptr;
    }
    const size_t logBytes = Log_CopyForReport(g_LogCopy, sizeof(g_LogCopy));
    if (logBytes > 0) {
        text.Append("\nLog (");
        text.AppendUDec(g_LogRing.GetUsed());
        text.AppendChar(',');
        text.AppendUDec(g_LogRing.GetTotal());
        text.Append(")\n\n-------------------\n");
        text.AppendBytes(g_LogCopy, logBytes);
        text.Append("\n");
    }
    text.Append("\nDirectX\n\n-------------------\n");
    // The system-report text in its current state; read without a lock.
    text.AppendBytes(reinterpret_cast<const char*>(g_SysReport.GetData()), g_SysReport.GetLength());
    text.Append("\n");
}

void WriteSystemSection(CCrashText& text)
{
    text.Append("\nSystem Informations\n\n-------------------\n");
    Crash_WriteSystemLines(text);
    text.Append(g_szDirectXLine);
    text.Append(g_szDisplays);
}

// Hands a finished report on: to the report file in the test mode, else to the
// reporter program (which shows the dialog); waits for the reporter to end.
void DeliverReport(const char* szKind, const char* pText, size_t length)
{
    if (g_bFileMode) {
        if (!Crash_AppendToFile(g_szReportFile, pText, length) || !Crash_AppendToFile(g_szReportFile, "\n", 1))
            Process_WriteStderr("Zenthar: the report could not be written.\n");
        return;
    }
    if (!Process_WriteNewFile(g_szPendingFile, pText, length)) {
        Process_WriteStderr("Zenthar: the report could not be written.\n");
        return;
    }
    const char* arguments[] = {g_szReporterPath, szKind, g_szPendingFile, g_szServerHost, g_szServerPort, nullptr};
    if (Process_RunAndWait(g_szReporterPath, arguments) != 0) {
        // No reporter: at least the report file stays in the data folder.
        Process_WriteStderr("Zenthar: the report is in ");
        Process_WriteStderr(g_szPendingFile);
        Process_WriteStderr("\n");
    }
}

void OnCrash(const CrashContext& context)
{
    g_bCrashReported = true;
    size_t capacity = 0;
    char* pBuffer = Crash_GetReportBuffer(&capacity);
    CCrashText text(pBuffer, capacity);
    text.Append("BugReport\n---------\nBuild:\t1.0.0.0\nVendor:1\n\n");
    Crash_WriteExceptionSection(text, context, Crash_GetProgramName());
    WriteGameSection(text);
    WriteSystemSection(text);
    DeliverReport("crash", text.GetText(), text.GetLength());
}

void OnErrorReport(const char* szMessage)
{
    const size_t length = BugReport_BuildErrorReport(szMessage, g_ErrorReport, sizeof(g_ErrorReport));
    DeliverReport("error", g_ErrorReport, length);
}

void CopyText(char* out, size_t capacity, const char* szText)
{
    std::snprintf(out, capacity, "%s", szText ? szText : "");
}

}  // namespace

void InstallCrashHandler()
{
    g_bFileMode = Process_ReportFileMode();
    // The user's data folder, with the file system's '\\' separators made plain.
    std::string folder = GetUserDataFolder();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string file = Process_ReportFileOverride();
    if (!file.empty())
        CopyText(g_szReportFile, sizeof(g_szReportFile), file.c_str());
    else
        std::snprintf(g_szReportFile, sizeof(g_szReportFile), "%s/Zenthar-report.txt", folder.c_str());
    std::snprintf(g_szPendingFile, sizeof(g_szPendingFile), "%s/Zenthar-pending-report.txt", folder.c_str());
    std::string reporter = Process_GetExecutableFolder();
    reporter.append("/zenthar-reporter");
    CopyText(g_szReporterPath, sizeof(g_szReporterPath), reporter.c_str());
    BugReport_UpdateServerAddress();
    // Runs before the destructors of every object built before this call.
    std::atexit([] { g_bExiting = true; });
    if (!Crash_Install(OnCrash))
        LogPrintf("InstallCrashHandler: not every crash signal is caught\n");
    ErrorReport_SetSink(OnErrorReport);
}

void BugReport_UpdateServerAddress()
{
    CopyText(g_szServerHost, sizeof(g_szServerHost), NetServer_GetHost().c_str());
    std::snprintf(g_szServerPort, sizeof(g_szServerPort), "%u", static_cast<unsigned>(NetServer_GetPort()));
}

void BugReport_SetDirectXVersion(int bDetected, unsigned int dwVersion, const char* szVersion)
{
    if (!bDetected)
        CopyText(g_szDirectXLine, sizeof(g_szDirectXLine), "DX:\tUnknown version of DirectX installed\n");
    else if (dwVersion == 0)
        CopyText(g_szDirectXLine, sizeof(g_szDirectXLine), "DX:\tDirectX not installed.\n");
    else
        std::snprintf(g_szDirectXLine, sizeof(g_szDirectXLine), "DX:\tDirectX %s installed.\n",
                      szVersion ? szVersion : "");
}

void BugReport_GatherDisplays()
{
    std::string lines;
    const int count = Window_GetDisplayCount();
    for (int i = 0; i < count; ++i) {
        char line[320];
        std::snprintf(line, sizeof(line), "Display[%i]:\t%s\nMonitor[0]:\t%s\n", i, Window_GetDisplayName(i),
                      Window_GetDisplayName(i));
        lines += line;
    }
    CopyText(g_szDisplays, sizeof(g_szDisplays), lines.c_str());
}

void BugReport_SetPlayerWriter(BugReportPlayerWriter writer)
{
    g_pfnPlayerWriter = writer;
}

size_t BugReport_BuildErrorReport(const char* szMessage, char* out, size_t capacity)
{
    CCrashText text(out, capacity);
    text.Append("Error Report\n------------\nBuild:\t1.0.0.0\n\n\n\nError\n-----\n");
    text.Append(szMessage ? szMessage : "Unknown");
    text.Append("\n\n\n");
    WriteGameSection(text);
    WriteSystemSection(text);
    return text.GetLength();
}
