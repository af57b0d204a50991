// Crash and error reports in the test mode: each case crashes a child process on
// purpose and reads the report file it left.
#include "app/BugReport.h"

#include "foundation/ErrorReport.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNull()
{
    volatile int* volatile pNull = nullptr;
    return *pNull;
}

__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero(int divisorValue)
{
    volatile int dividend = 7;
    volatile int divisor = divisorValue;
    volatile int quotient = dividend / divisor;
    return quotient;
}

// Runs off the end of the stack; the frame's array keeps the compiler from
// turning the recursion into a loop, and the limit is never reached.
volatile int g_nRecursionLimit = 1 << 30;

__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int depth)
{
    if (depth >= g_nRecursionLimit)
        return 0;
    volatile char frame[512];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void ThrowBoom()
{
    throw std::runtime_error("boom");
}

// An exception that leaves a noexcept function ends in std::terminate.
void LetExceptionEscape() noexcept
{
    ThrowBoom();
}

std::atomic<bool> g_bSecondFault{false};

// Makes a second thread fault while the first report is being built.
void FaultingPlayerWriter(void (*pfnLine)(unsigned int, const char*))
{
    pfnLine(1000, "Tester");
    g_bSecondFault = true;
    usleep(100 * 1000);
}

int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class BugReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_sFile = ::testing::TempDir() + "zenthar-report-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(m_sFile.c_str());
        setenv("ZENTHAR_REPORT_FILE", m_sFile.c_str(), 1);
        setenv("ZENTHAR_REPORT_MODE", "file", 1);
    }
    void TearDown() override { std::remove(m_sFile.c_str()); }

    std::string Report() const
    {
        std::ifstream file(m_sFile);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_sFile;
};

TEST_F(BugReportTest, NullReadIsAnAccessViolationWithEverySection)
{
    EXPECT_DEATH(
        {
            InstallCrashHandler();
            LogPrintf("FUNC:   gsGame.Init()\n");
            ReadNull();
        },
        "");
    const std::string report = Report();
    EXPECT_EQ(report.rfind("BugReport\n---------\nBuild:\t1.0.0.0\nVendor:1\n\n", 0), 0u) << report;
    EXPECT_NE(report.find(" caused an Access Violation in module "), std::string::npos) << report;
    EXPECT_NE(report.find("Read from location 00000000 caused an access violation.\n"), std::string::npos);
    EXPECT_NE(report.find("SIGSEGV (11)"), std::string::npos);
    for (const char* szSection : {"\nRegisters:\nRAX=", "\nBytes at CS:EIP:\n", "\n\nStack dump:\n",
                                  "\nModule list: names, addresses, sizes, time stamps and file times:\n",
                                  "\nGame Information\n", "FUNC:   gsGame.Init()\n", "\nDirectX\n",
                                  "\nSystem Informations\n", "\nDate:\t", "\nOS:\tLinux", "\nCPU:\t", "\nMEM:\t",
                                  "\nDX:\t"})
        EXPECT_NE(report.find(szSection), std::string::npos) << szSection;
    EXPECT_EQ(report.find("gid="), std::string::npos) << "nothing from which the login can be derived";
    EXPECT_EQ(report.find("iid="), std::string::npos);
    EXPECT_EQ(CountOf(report, "BugReport\n"), 1);
}

TEST_F(BugReportTest, OtherFaultsAreDescribed)
{
    struct Case {
        const char* szWhat;
        void (*pfnCrash)();
        const char* szExpected;
    };
    const Case cases[] = {
        {"divide by zero", [] { DivideByZero(0); }, " caused an Integer Divide by Zero in module "},
        {"abort", [] { std::abort(); }, " caused Unknown exception type in module "},
        {"uncaught exception", LetExceptionEscape, " caused a C++ Exception in module "},
    };
    for (const Case& c : cases) {
        std::remove(m_sFile.c_str());
        EXPECT_DEATH(
            {
                InstallCrashHandler();
                c.pfnCrash();
            },
            "")
            << c.szWhat;
        const std::string report = Report();
        EXPECT_NE(report.find(c.szExpected), std::string::npos) << c.szWhat << "\n" << report.substr(0, 300);
        EXPECT_EQ(report.find("Read from location"), std::string::npos) << c.szWhat;
    }
    EXPECT_NE(Report().find("std::terminate: boom\n"), std::string::npos);
}

// Without an alternate stack in the thread the handler could not run at all and
// the process would end without a report.
TEST_F(BugReportTest, AStackOverflowInAnotherThreadIsReported)
{
    EXPECT_DEATH(
        {
            InstallCrashHandler();
            std::thread overflowing([] { (void)Recurse(0); });
            overflowing.join();
        },
        "");
    const std::string report = Report();
    EXPECT_NE(report.find(" caused a Stack Overflow in module "), std::string::npos) << report.substr(0, 300);
    EXPECT_EQ(report.find("caused an access violation."), std::string::npos);
    EXPECT_NE(report.find("\nSystem Informations\n"), std::string::npos) << "the report was finished";
}

TEST_F(BugReportTest, ASecondFaultMakesNoSecondReport)
{
    EXPECT_DEATH(
        {
            InstallCrashHandler();
            BugReport_SetPlayerWriter(FaultingPlayerWriter);
            std::thread second([] {
                while (!g_bSecondFault)
                    usleep(1000);
                ReadNull();
            });
            second.detach();
            ReadNull();
        },
        "");
    const std::string report = Report();
    EXPECT_EQ(CountOf(report, "BugReport\n"), 1) << report.substr(0, 400);
    EXPECT_NE(report.find("[1000] Tester\n"), std::string::npos);
    EXPECT_NE(report.find("\nSystem Informations\n"), std::string::npos) << "the first report was finished";
}

TEST_F(BugReportTest, AnErrorIsReportedOnceWithItsMessage)
{
    EXPECT_EXIT(
        {
            InstallCrashHandler();
            ErrorReport("Could not reset the Direct3D device.\r\n\r\nThis application will now exit.");
            ErrorReport("a second error");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string report = Report();
    EXPECT_EQ(report.rfind("Error Report\n------------\nBuild:\t1.0.0.0\n\n\n\nError\n-----\n"
                           "Could not reset the Direct3D device.\r\n\r\nThis application will now exit.\n\n\n",
                           0),
              0u)
        << report.substr(0, 300);
    EXPECT_EQ(report.find("a second error"), std::string::npos);
    EXPECT_EQ(CountOf(report, "Error Report\n"), 1);
}

TEST(BugReportText, AnEmptyLogHasNoLogBlock)
{
    g_LogRing.ResetForTests();
    std::string text(64 * 1024, '\0');
    text.resize(BugReport_BuildErrorReport(nullptr, text.data(), text.size()));
    EXPECT_NE(text.find("-----\nUnknown\n"), std::string::npos) << "a null message reads Unknown";
    EXPECT_EQ(text.find("\nLog ("), std::string::npos);
    LogPrintf("one line\n");
    text.assign(64 * 1024, '\0');
    text.resize(BugReport_BuildErrorReport("x", text.data(), text.size()));
    EXPECT_NE(text.find("\nLog (9,9)\n\n-------------------\none line\n"), std::string::npos) << text;
}

}  // namespace
