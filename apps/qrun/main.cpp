// qrun: loads a compiled program, runs its main block once (START_PROG set)
// and prints its variables of simple types as NAME=value lines, in the
// terminal's encoding.
//   qrun FILE.QPU
// A run-time error of other code than the program's main block (a unit it
// loads with QPLOAD, a task it calls with CALLTASK, a routine it hands over
// as a hook) is told with that unit's name. Names and texts from files are
// shown with their control characters escaped.
// Exit status: 0 done, 1 the unit did not load, 2 the main block was
// aborted by a run-time error, or other code of a unit had one (the
// variables are printed all the same), 64 a command line it cannot take.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "runtime/screens/runcycle.h"
#include "scriptlib/builtins/library/program_start.h"
#include "scriptlib/core/library_vars.h"
#include "scriptlib/core/loader.h"
#include "scriptlib/core/variable_listing.h"
#include "platform/system/hostreport.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"

namespace {

// Run-time errors of compiled code other than the program's own main block:
// the units it used at its load, the units it loads (QPLOAD), tasks it calls
// by name, routines it handed over as hooks. The program goes on after them.
class LoadedUnitErrors : public UnitCallObserver {
 public:
  void CallStarting(const TProgRun&, UnitCallKind) override {}
  void CallEnded(TProgRun& unit, UnitCallKind, const std::string& error) override {
    if (error.empty()) return;
    WriteErrorLine("qrun: " + unit.Name + ": run-time error: " + error);
    told = true;
  }
  bool told = false;
};

constexpr const char* kUsage =
    "usage: qrun FILE.QPU\n"
    "  runs the compiled program's main block once and prints its variables as\n"
    "  NAME=value lines\n";

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  FailWritesPastFileSizeLimit();
  CommandLine cl;
  if (const std::optional<int> end = ReadCommandLine(argc, argv, {{"qrun", kUsage}, {}, 1, 1, "compiled unit"}, cl))
    return *end;
  ScriptLoader loader;
  StartMediaEngine();
  SnapshotDateTime();  // the date and time variables, as the screen run time fills them
  const std::string file = cl.operands[0];
  LoadedUnitErrors loadedUnits;
  loader.CallObserver = &loadedUnits;
  loader.LoadQpuFile(file);
  TProgRun* unit = loader.LoaderLastError.empty() ? loader.FindProgram(file) : nullptr;
  if (!unit) {
    WriteErrorLine("qrun: " + (loader.LoaderLastError.empty() ? std::string("the unit did not load")
                                                              : loader.LoaderLastError));
    return 1;
  }
  // A UNIT ran its main block while it loaded (an error there is told as
  // its unit's); a PROGRAM runs it here, its one run being its first.
  bool ok = true;
  if (!loadedUnits.told && !unit->UnitFlag && unit->MainEntry) {
    LibraryVars.START_PROG = 1;
    ok = loader.CallEntry(unit->MainEntry);
    LibraryVars.START_PROG = 0;
  }
  loader.CallObserver = nullptr;
  for (const std::string& line : SimpleVariableLines(*unit)) WriteOutputLine(line);
  StopMediaEngine();
  if (!ok) {
    WriteErrorLine("qrun: run-time error: " + loader.LastRunError);
    return 2;
  }
  return loadedUnits.told ? 2 : 0;
}
