// The fatal-error report entry point. The report is built and shown once per
// run; later calls only return. Where the report goes is a replaceable sink, so
// that tests can observe it and headless runs never open a dialog.
#pragma once

#include <cstddef>

using ErrorReportSink = void (*)(const char* szText);

// Reports szText once per run through the current sink (later calls are ignored).
void ErrorReport(const char* szText);

// Installs the sink that receives the first report; returns the previous one.
// A null sink restores the default (standard error).
ErrorReportSink ErrorReport_SetSink(ErrorReportSink sink);

// True once a report has been made in this run.
bool ErrorReport_WasReported();

// Test seam: forgets that a report was made, so the next one goes out again.
void ErrorReport_ResetForTests();
