// qrun: loads a compiled program, runs its main block once and prints its
// variables of simple types as NAME=value lines, in the terminal's encoding.
//   qrun FILE.QPU
// Exit status: 0 done, 1 the unit did not load, 2 the main block was
// aborted by a run-time error (the variables are printed all the same).
#include <cstdio>
#include <string>

#include "scriptlib/core/loader.h"
#include "platform/system/encoding.h"
#include "scriptlib/core/variable_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qrun FILE.QPU\n");
    return 1;
  }
  ScriptLoader loader;
  std::string file = argv[1];
  loader.LoadQpuFile(file);
  TProgRun* unit = loader.LoaderLastError.empty() ? loader.FindProgram(file) : nullptr;
  if (!unit) {
    std::fprintf(stderr, "qrun: %s\n",
                 loader.LoaderLastError.empty() ? "the unit did not load"
                                                : AnsiToTerminal(loader.LoaderLastError).c_str());
    return 1;
  }
  // A UNIT ran its main block while it loaded; a PROGRAM runs it here.
  bool ok = loader.LastRunError.empty();
  if (ok && !unit->UnitFlag && unit->MainEntry) ok = loader.CallEntry(unit->MainEntry);
  for (const std::string& line : SimpleVariableLines(*unit)) std::printf("%s\n", AnsiToTerminal(line).c_str());
  if (!ok) {
    std::fprintf(stderr, "qrun: run-time error: %s\n", AnsiToTerminal(loader.LastRunError).c_str());
    return 2;
  }
  return 0;
}
