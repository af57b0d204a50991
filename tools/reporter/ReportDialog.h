// The behaviour of the two report dialogs (crash report and error report), apart
// from their drawing: the e-mail option, sending with the HTTP client, the
// progress timer and the results. The window calls in on clicks and every 50 ms.
#pragma once

#include "online/HttpClient.h"

#include <cstdint>
#include <string>

constexpr int kReportDialogTimerMs = 50;
constexpr int kReportProgressMax = 1000;
constexpr size_t kReportEmailMax = 255;

class CReportDialog {
public:
    // szReport: the report text; szUrl: the address of the report page.
    CReportDialog(const char* szReport, const char* szUrl);
    virtual ~CReportDialog() = default;

    // The check box: the e-mail field is enabled while it is checked.
    void SetEmailChecked(bool bChecked) { m_bEmailChecked = bChecked; }
    bool IsEmailChecked() const { return m_bEmailChecked; }
    // The e-mail field's text (cut at 255 characters).
    void SetEmail(const std::string& email) { m_sEmail = email.substr(0, kReportEmailMax); }
    const std::string& GetEmail() const { return m_sEmail; }

    // Button 1 ("Report Error" / "Try again").
    void OnReportClicked();
    // Button 2 ("Exit" / "Cancel"): stops the request, waits for its worker, closes with 2.
    void OnExitClicked();
    // The 50 ms timer; call only while IsTimerRunning.
    void OnTimer();

    int GetProgress() const { return m_nProgress; }
    bool IsTimerRunning() const { return m_bTimerRunning; }
    const char* GetReportButtonText() const { return m_szReportButton; }
    bool IsReportButtonEnabled() const { return m_bReportButtonEnabled; }
    const char* GetExitButtonText() const { return m_szExitButton; }
    bool IsClosed() const { return m_nResult >= 0; }
    int GetResult() const { return m_nResult; }
    // The text the last send posted (the report, with the e-mail block when checked).
    const std::string& GetSentText() const { return m_sSentText; }
    CHttpClient& GetHttpClient() { return m_Http; }

protected:
    // Shows a message box and returns when it is closed (the window's own box, or
    // a recorded one in tests).
    virtual void ShowMessage(const char* szText, const char* szCaption, bool bError) = 0;

private:
    void Finish(int result);
    void OfferRetry();

    std::string m_sReport;
    std::string m_sUrl;
    std::string m_sEmail;
    std::string m_sSentText;
    bool m_bEmailChecked = false;
    int m_nProgress = 0;
    bool m_bTimerRunning = false;
    const char* m_szReportButton = "Report Error";
    bool m_bReportButtonEnabled = true;
    const char* m_szExitButton = "Exit";
    int m_nResult = -1;
    CHttpClient m_Http;
};

// The success message, with the line that points to the game's web site.
extern const char kReportThanksText[];
