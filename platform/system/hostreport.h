// What one of our libraries has to tell the user (why the bus did not open,
// a table it refused) goes to the program that loaded it, which prints it
// as its own. A program takes such reports by defining and exporting the
// function kHostReportSymbol names (the real-time engine does); in any
// other program the report is a line on the standard error.
#pragma once
#include <string>

// The host's side: `from` names the library file that reports, `text` is the
// report (terminal encoding, no line end).
extern "C" {
typedef void KovHostReportFn(const char* from, const char* text);
}
constexpr const char* kHostReportSymbol = "KovHostReport";

// Hands a report to the host, named by the file that holds this code.
void ReportToHost(const std::string& text);
