// qpc: compiles a script source into a compiled unit (.QPU) next to it.
//   qpc SOURCE
// On an error prints "file:line:column: text" (the text in the terminal's
// encoding) and exits with 1.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "compiler/scriptcompiler.h"
#include "platform/system/encoding.h"
#include "scriptlib/core/builtin_rows.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpc SOURCE\n");
    return 2;
  }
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
  if (!CompileSource(argv[1], registrars, out)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", argv[1], out.errors.Line(), out.errors.Column(),
                 AnsiToTerminal(out.errors.Text()).c_str());
    return 1;
  }
  return 0;
}
