// The screen printer: PRINTREPORT prints a screen's figures on a printer,
// scaled from screen to printer pixels. Drawn figures print by their kind;
// object frames hand over to the print routine of the object they carry
// (trends, the time-scrolling trend, grids).
#pragma once
#include <string_view>

class TPrinter;

// Gives the named screen one forced cycle, then prints its form's visible
// figures as one job titled "Report - " and the name as given. An unknown
// name prints nothing and shows nothing. Printer errors pass on; the job is
// dropped.
void PrintReportOn(std::string_view formName, TPrinter& printer);
// PRINTREPORT, on the program's printer: a printer error is shown, not raised.
void PrintReport(std::string_view formName);
