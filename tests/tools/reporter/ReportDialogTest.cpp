// The report dialogs' behaviour against a scripted HTTP peer on 127.0.0.1: success,
// network error, time-out with a working "Try again", Exit while sending, and the
// e-mail block.
#include "tools/reporter/ReportDialog.h"

#include "tests/online/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the dialog without a window: a test clicks Report, the HTTP client sends the request in
// the background, and the test calls OnTimer itself, as the window's timer would. Where an outcome
// is scripted, WaitForState comes before TickUntilStopped, so that the client has finished before
// the ticks use up the progress range. CTestDialog collects the message boxes, which the tests
// then compare together with the button, result and client state.
const char kOkReply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

class CTestDialog : public CReportDialog {
public:
    using CReportDialog::CReportDialog;
    // The messages in the order shown, each as "caption: text", for example "Finished: Network
    // Error".
    std::vector<std::string> m_aMessages;

protected:
    void ShowMessage(const char* szText, const char* szCaption, bool /*bError*/) override
    {
        m_aMessages.push_back(std::string(szCaption) + ": " + szText);
    }
};

// Ticks the timer until it stops, waiting a little between ticks once the server
// is expected to have answered.
void TickUntilStopped(CTestDialog& dialog)
{
    // The bound of 20000 ticks makes a timer that never stops fail the checks that follow instead
    // of hanging the test.
    for (int i = 0; i < 20000 && dialog.IsTimerRunning(); ++i) {
        dialog.OnTimer();
        if (dialog.GetProgress() > 900)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls for at most 500 x 10 ms, about five seconds, and then returns without reporting anything;
// the caller's own checks have to notice that the state was not reached.
void WaitForState(CTestDialog& dialog, uint32_t state)
{
    for (int i = 0; i < 500 && dialog.GetHttpClient().GetState() != state; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(ReportDialog, ASentReportThanksAndCloses)
{
    CLoopbackServer server({{kOkReply}});
    CTestDialog dialog("BugReport\n---------\n", server.Url("/_net/bugreport.php").c_str());
    dialog.SetEmailChecked(true);
    dialog.SetEmail("player@example.org");
    dialog.OnReportClicked();
    EXPECT_FALSE(dialog.IsReportButtonEnabled());
    EXPECT_STREQ(dialog.GetExitButtonText(), "Cancel");
    WaitForState(dialog, kHttpDone);
    TickUntilStopped(dialog);
    EXPECT_TRUE(dialog.IsClosed());
    EXPECT_EQ(dialog.GetResult(), 0);
    EXPECT_EQ(dialog.GetProgress(), kReportProgressMax);
    ASSERT_EQ(dialog.m_aMessages.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(dialog.m_aMessages[0].rfind("Report status: Successfull. We appreciate your help!", 0), 0u);
    const std::vector<std::string> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /_net/bugreport.php HTTP/1.0\r\n", 0), 0u) << requests[0];
    // The leading blank line ends the HTTP headers, so this also proves that the body begins with
    // the report and that the e-mail block follows it.
    EXPECT_NE(requests[0].find("\r\n\r\nBugReport\n---------\n\n\nEmail\n\n-------------------\n"
                               "email=player@example.org\n"),
              std::string::npos)
        << requests[0];
}

TEST(ReportDialog, ANetworkErrorOffersTryAgain)
{
    CLoopbackServer server({{""}});  // closes without an answer
    CTestDialog dialog("report", server.Url("/_net/bugreport.php").c_str());
    dialog.OnReportClicked();
    WaitForState(dialog, kHttpFailed);
    TickUntilStopped(dialog);
    ASSERT_EQ(dialog.m_aMessages.size(), 1u);
    EXPECT_EQ(dialog.m_aMessages[0], "Finished: Network Error");
    EXPECT_STREQ(dialog.GetReportButtonText(), "Try again");
    EXPECT_TRUE(dialog.IsReportButtonEnabled());
    EXPECT_FALSE(dialog.IsClosed());
}

TEST(ReportDialog, ATimeOutCancelsSoThatTryAgainSendsAgain)
{
    // Two entries, because this test sends two requests: the first click and "Try again".
    CLoopbackServer server({{"", true}, {"", true}});  // never answers
    CTestDialog dialog("report", server.Url("/_net/bugreport.php").c_str());
    dialog.SetEmailChecked(true);
    dialog.SetEmail("a@b.c");
    dialog.OnReportClicked();
    // There is no WaitForState here: no answer will come, and the ticks alone must bring the
    // dialog to its time-out.
    TickUntilStopped(dialog);
    ASSERT_EQ(dialog.m_aMessages.size(), 1u);
    EXPECT_EQ(dialog.m_aMessages[0], "Finished: Timeout Error");
    EXPECT_STREQ(dialog.GetReportButtonText(), "Try again");
    EXPECT_TRUE(dialog.GetHttpClient().IsDone()) << "the timed-out request was cancelled";

    dialog.OnReportClicked();
    EXPECT_TRUE(dialog.IsTimerRunning()) << "a new request started";
    EXPECT_FALSE(dialog.IsReportButtonEnabled());
    EXPECT_EQ(dialog.GetHttpClient().GetState(), kHttpBusy);
    const std::string& sent = dialog.GetSentText();
    // The first and the last match are at the same place, so the second click did not append
    // another block to the text kept from the first.
    EXPECT_EQ(sent.find("email="), sent.rfind("email=")) << "the e-mail block is added once";

    // Exit while sending: stops the request and waits for its worker.
    dialog.OnExitClicked();
    EXPECT_TRUE(dialog.IsClosed());
    // Exit gives 2, where a report that was sent gives 0.
    EXPECT_EQ(dialog.GetResult(), 2);
    EXPECT_TRUE(dialog.GetHttpClient().IsDone());
}

TEST(ReportDialog, WithoutTheCheckBoxNoEmailIsSent)
{
    CLoopbackServer server({{kOkReply}});
    CTestDialog dialog("report", server.Url("/_net/bugreport.php").c_str());
    // The address is longer than the field allows and is cut to kReportEmailMax.
    dialog.SetEmail(std::string(300, 'x'));
    EXPECT_EQ(dialog.GetEmail().size(), kReportEmailMax);
    dialog.OnReportClicked();
    // The address is set but the box is not checked, so the text is the bare report. It is
    // available right after the click, without waiting for the server.
    EXPECT_EQ(dialog.GetSentText(), "report");
    dialog.OnExitClicked();
    EXPECT_EQ(dialog.GetResult(), 2);
}

}  // namespace
