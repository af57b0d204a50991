// zenthar-reporter <crash|error> <report file> <host> <port>: shows the report
// dialog for a report the game wrote and sends it if the player wishes. The report
// file is deleted once the dialog has closed.
#include "online/NetServer.h"
#include "tools/reporter/ReporterWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The error message of an error report: the lines between "Error\n-----\n" and
// the two empty lines after it.
std::string ErrorMessageOf(const std::string& report)
{
    const std::string head = "\nError\n-----\n";
    const size_t start = report.find(head);
    if (start == std::string::npos)
        return "Unknown";
    const size_t from = start + head.size();
    const size_t end = report.find("\n\n\n", from);
    return report.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zenthar-reporter <crash|error> <report file> <host> <port>\n");
        return 2;
    }
    const bool bCrash = std::strcmp(argv[1], "crash") == 0;
    std::ifstream file(argv[2], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "zenthar-reporter: cannot read %s\n", argv[2]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    file.close();
    const std::string report = text.str();
    const long port = std::strtol(argv[4], nullptr, 10);
    NetServer_SetAddress(argv[3], port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0);
    const std::string url = NetServer_PageUrl(kNetBugReportPage);
    const int result = Reporter_RunDialog(bCrash ? EReportKind::Crash : EReportKind::Error, report,
                                          bCrash ? std::string() : ErrorMessageOf(report), url);
    if (result < 0) {
        std::fprintf(stderr, "zenthar-reporter: no window could be opened; the report stays in %s\n", argv[2]);
        return 1;
    }
    std::remove(argv[2]);
    return 0;
}
