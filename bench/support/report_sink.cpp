// Linked into every benchmark program: what its code has to tell (a setting
// it cannot use, such as a KOV_PPC386 that names no program) reaches the
// standard error, as every other program's does.
#include "platform/system/hostreport.h"

namespace {
const bool kReportsShown = (SetHostReportSink(PrintReportOnStandardError), true);
}  // namespace
