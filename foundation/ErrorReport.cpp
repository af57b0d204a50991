// Once-per-run error reporting through a replaceable sink.
#include "foundation/ErrorReport.h"

#include <atomic>
#include <cstdio>

namespace {

// Passes the first report of a run to an atomically replaceable sink and drops the later ones.
void DefaultSink(const char* szText)
{
    std::fprintf(stderr, "Zenthar error report:\n%s\n", szText ? szText : "");
}

std::atomic<ErrorReportSink> g_ReportSink{DefaultSink};
std::atomic<bool> g_bReported{false};

}  // namespace

void ErrorReport(const char* szText)
{
    // The exchange sets the flag and reads its old value in one step, so of several threads
    // failing together one gets through.
    if (g_bReported.exchange(true))
        return;
    ErrorReportSink sink = g_ReportSink.load();
    sink(szText ? szText : "");
}

ErrorReportSink ErrorReport_SetSink(ErrorReportSink sink)
{
    return g_ReportSink.exchange(sink ? sink : DefaultSink);
}

bool ErrorReport_WasReported()
{
    return g_bReported.load();
}

void ErrorReport_ResetForTests()
{
    g_bReported.store(false);
}
