// qpc: compiles a script source into a compiled unit (.QPU) next to it.
//   qpc SOURCE
// On an error prints "file:line:column: text" (the text in the terminal's
// encoding) and exits with 1; 64 for a command line it cannot take.
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "compiler/parser/scriptcompiler.h"
#include "platform/system/cmdline.h"
#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "scriptlib/core/builtin_rows.h"
#include "platform/system/hostreport.h"
#include "platform/system/signals.h"
#include "platform/system/terminal.h"

namespace {

constexpr const char* kUsage =
    "usage: qpc SOURCE\n"
    "  compiles the script source SOURCE into a compiled unit (.QPU) beside it;\n"
    "  an error is printed as SOURCE:line:column: text\n";

}  // namespace

int main(int argc, char** argv) {
  SetHostReportSink(PrintReportOnStandardError);
  FailWritesPastFileSizeLimit();
  CommandLine cl;
  if (const std::optional<int> end = ReadCommandLine(argc, argv, {{"qpc", kUsage}, {}, 1, 1, "source file"}, cl))
    return *end;
  const std::string source = cl.operands[0];
  // The compiler's view of the built-ins: their code and storage belong to
  // the program that loads the unit, not to the compiler.
  BuiltinRegistrars registrars;
  registrars.helpers = &RegisterHelperSignatures;
  registrars.routines = &RegisterRoutineSignatures;
  registrars.variables = &RegisterVariableSignatures;
  CompileOutput out;
  // Used units not found beside the source come from the Modules folder beside qpc.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string exe(self, static_cast<size_t>(n));
    out.modulesFolder = exe.substr(0, exe.find_last_of('/')) + "/Modules";
  }
  // The compiler reads and writes beside the source by its host name.
  const std::string host = HostPath(source);
  if (!CompileSource(host.empty() ? source : host, registrars, out)) {
    WriteErrorLine(source + ":" + std::to_string(out.errors.Line()) + ":" + std::to_string(out.errors.Column()) +
                   ": " + out.errors.Text());
    return 1;
  }
  return 0;
}
