/*
 * Routes the script routines for trend reports, the ladder and grafcet windows and report printing
 * to their object services. Bodies with arguments pass strings and an integer through; WinLadder
 * and WinGrafcet get an owned std::string copy of theirs. The refresh, zoom and clear routines
 * take no arguments and are plain lambdas. The table is exported as ObjectBuiltinBodies, the name
 * that object_builtins.h declares.
 */
#include "scriptlib/builtins/objects/ladder_grafcet_reports.h"

#include "objects/common/reportlinks.h"
#include "objects/grafcet/cadregraf.h"
#include "objects/ladder/cadrelad.h"
#include "objects/reports/screenprinter.h"

namespace {

void TrendToReportB(BuiltinCall& call) { TrendToReport(call.Str(0), call.Str(1), call.Int(2)); }
void WinLadderB(BuiltinCall& call) { WinLadder(std::string(call.Str(0))); }
void WinGrafcetB(BuiltinCall& call) { WinGrafcet(std::string(call.Str(0))); }
void PrintReportB(BuiltinCall& call) { PrintReport(call.Str(0)); }

const FigureBuiltinBody kBodies[] = {
    {"TRENDTOREPORT", TrendToReportB},
    {"WINLADDER", WinLadderB},
    {"WINLADDERREFRESH", [](BuiltinCall&) { WinLadderRefresh(); }},
    {"WINLADDERZOOMIN", [](BuiltinCall&) { WinLadderZoomIn(); }},
    {"WINLADDERZOOMOUT", [](BuiltinCall&) { WinLadderZoomOut(); }},
    {"WINLADDERCLEAR", [](BuiltinCall&) { WinLadderClear(); }},
    {"WINGRAFCET", WinGrafcetB},
    {"WINGRAFCETREFRESH", [](BuiltinCall&) { WinGrafcetRefresh(); }},
    {"WINGRAFCETZOOMIN", [](BuiltinCall&) { WinGrafcetZoomIn(); }},
    {"WINGRAFCETZOOMOUT", [](BuiltinCall&) { WinGrafcetZoomOut(); }},
    {"WINGRAFCETCLEAR", [](BuiltinCall&) { WinGrafcetClear(); }},
    {"PRINTREPORT", PrintReportB},
};

}  // namespace

std::span<const FigureBuiltinBody> ObjectBuiltinBodies() { return kBodies; }
