// Report dialog behaviour. The e-mail block is built onto a copy of the report for
// each send, so "Try again" never adds it twice; a request that ran out of time is
// cancelled so that "Try again" can start a new one; Exit waits for the worker.
#include "tools/reporter/ReportDialog.h"

#include <chrono>
#include <thread>

const char kReportThanksText[] =
    "Successfull. We appreciate your help!\n"
    "New versions of the game are announced on the game's web site.";

CReportDialog::CReportDialog(const char* szReport, const char* szUrl)
    : m_sReport(szReport ? szReport : ""), m_sUrl(szUrl ? szUrl : "")
{
}

void CReportDialog::OnReportClicked()
{
    if (IsClosed() || !m_bReportButtonEnabled)
        return;
    m_sSentText = m_sReport;
    if (m_bEmailChecked) {
        m_sSentText += "\n";
        m_sSentText += "\nEmail\n\n";
        m_sSentText += "-------------------\n";
        m_sSentText += "email=" + m_sEmail + "\n";
    }
    if (!m_Http.Request(m_sUrl.c_str(), m_sSentText.data(), m_sSentText.size())) {
        m_szReportButton = "Try again";
        return;
    }
    m_nProgress = 0;
    m_bReportButtonEnabled = false;
    m_szExitButton = "Cancel";
    m_bTimerRunning = true;
}

void CReportDialog::OfferRetry()
{
    m_bTimerRunning = false;
    m_szReportButton = "Try again";
    m_bReportButtonEnabled = true;
}

void CReportDialog::OnTimer()
{
    if (!m_bTimerRunning)
        return;
    m_nProgress += (kReportProgressMax - m_nProgress) / 250 + 1;
    const uint32_t state = m_Http.GetState();
    if (state == kHttpDone) {
        m_nProgress += 100;
        if (m_nProgress >= kReportProgressMax) {
            m_nProgress = kReportProgressMax;
            m_bTimerRunning = false;
            ShowMessage(kReportThanksText, "Report status", false);
            Finish(0);
        }
        return;
    }
    if (state == kHttpFailed || state == kHttpCancelled) {
        m_bTimerRunning = false;
        ShowMessage("Network Error", "Finished", true);
        OfferRetry();
        return;
    }
    if (m_nProgress >= kReportProgressMax) {
        m_nProgress = kReportProgressMax;
        // The request still runs: cancel it, or the client would refuse the next one as busy.
        m_Http.Cancel();
        while (!m_Http.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_bTimerRunning = false;
        ShowMessage("Timeout Error", "Finished", true);
        OfferRetry();
    }
}

void CReportDialog::OnExitClicked()
{
    if (IsClosed())
        return;
    m_bTimerRunning = false;
    m_Http.Cancel();
    // The worker may still hold the report text; wait until it has let go.
    while (!m_Http.IsDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Finish(2);
}

void CReportDialog::Finish(int result)
{
    m_nResult = result;
}
