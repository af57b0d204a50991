// The report dialog as a real window: text, the error message in a read-only box
// (error report only), the e-mail check box and field, the progress bar and the
// two buttons, drawn with SDL's renderer and a font rasterised at build time.
#pragma once

#include "tools/reporter/ReportDialog.h"

#include <string>

enum class EReportKind { Crash, Error };

// Runs the dialog until it closes; returns its result (0 sent, 2 exit), or -1
// when no window could be made.
int Reporter_RunDialog(EReportKind kind, const std::string& report, const std::string& message,
                       const std::string& url);
