// What one of our libraries has to tell the user (why the bus did not open,
// a table it refused, a setting it could not use) goes to the program that
// runs it, which decides where it is printed or shown. No library writes to
// the standard error itself.
//
// A report goes to the sink the program installed in the copy of this code
// that reports (every program of ours installs PrintReportOnStandardError in
// its own). A library linked with a copy of its own (the exchange library)
// has no sink there: its reports go to the function kHostReportSymbol names
// when the program that loaded it defines and exports one (the real-time
// engine does). Without either a report is printed nowhere; the last one can
// still be asked for (LastHostReport).
#pragma once
#include <string>

// The host's side: `from` names the library file that reports, `text` is the
// report: one line of system text (Windows-1252), without its line end. The
// host shows it through its terminal writer (terminal.h), which escapes its
// control characters and converts it.
extern "C" {
typedef void KovHostReportFn(const char* from, const char* text);
}
constexpr const char* kHostReportSymbol = "KovHostReport";

// Where a program takes the reports of the code linked into it: `text` is one
// report, a line of system text without its line end. nullptr: none.
using HostReportSink = void (*)(const std::string& text);
// Installs the sink and returns the one before.
HostReportSink SetHostReportSink(HostReportSink sink);
// The sink the programs install: each report as a line on the standard
// error, through the terminal writer.
// It lives here, beside the channel, because every program (the applications,
// the tools, the tests' main) installs the same one and platform is the one
// room they all link.
void PrintReportOnStandardError(const std::string& text);

// The program defines and exports the function kHostReportSymbol names.
bool HostTakesReports();
// This copy's reports go to the host program (a library's copy, with no sink
// of its own): the host names the program and the library in its line.
bool ReportsGoToTheHost();

// Hands a report to the host, named by the file that holds this code.
void ReportToHost(const std::string& text);
// The last report handed over in this copy of the code; empty when none.
std::string LastHostReport();
