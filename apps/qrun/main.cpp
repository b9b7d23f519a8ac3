// qrun: loads a compiled program, runs its main block once (START_PROG set)
// and prints its variables of simple types as NAME=value lines, in the
// terminal's encoding.
//   qrun FILE.QPU
// Exit status: 0 done, 1 the unit did not load, 2 the main block was
// aborted by a run-time error (the variables are printed all the same), 64
// a command line it cannot take.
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

namespace {

constexpr const char* kUsage =
    "usage: qrun FILE.QPU\n"
    "  runs the compiled program's main block once and prints its variables as\n"
    "  NAME=value lines\n";

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  CommandLine cl;
  if (const std::optional<int> end = ReadCommandLine(argc, argv, {{"qrun", kUsage}, {}, 1, 1, "compiled unit"}, cl))
    return *end;
  ScriptLoader loader;
  StartMediaEngine();
  SnapshotDateTime();  // the date and time variables, as the screen run time fills them
  const std::string file = cl.operands[0];
  loader.LoadQpuFile(file);
  TProgRun* unit = loader.LoaderLastError.empty() ? loader.FindProgram(file) : nullptr;
  if (!unit) {
    std::fprintf(stderr, "qrun: %s\n",
                 loader.LoaderLastError.empty() ? "the unit did not load"
                                                : AnsiToTerminal(loader.LoaderLastError).c_str());
    return 1;
  }
  // A UNIT ran its main block while it loaded; a PROGRAM runs it here, its
  // one run being its first.
  bool ok = loader.LastRunError.empty();
  if (ok && !unit->UnitFlag && unit->MainEntry) {
    LibraryVars.START_PROG = 1;
    ok = loader.CallEntry(unit->MainEntry);
    LibraryVars.START_PROG = 0;
  }
  for (const std::string& line : SimpleVariableLines(*unit)) std::printf("%s\n", AnsiToTerminal(line).c_str());
  StopMediaEngine();
  if (!ok) {
    std::fprintf(stderr, "qrun: run-time error: %s\n", AnsiToTerminal(loader.LastRunError).c_str());
    return 2;
  }
  return 0;
}
