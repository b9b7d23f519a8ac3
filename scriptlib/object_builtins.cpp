/*
 * Binds TRENDTOREPORT to a body that passes two string arguments and one integer to TrendToReport.
 */
#include "scriptlib/object_builtins.h"

#include "objects/reports/reportlinks.h"

namespace {

void TrendToReportB(BuiltinCall& call) { TrendToReport(call.Str(0), call.Str(1), call.Int(2)); }

const FigureBuiltinBody kBodies[] = {
    {"TRENDTOREPORT", TrendToReportB},
};

}  // namespace

std::span<const FigureBuiltinBody> ObjectBuiltinBodies() { return kBodies; }
