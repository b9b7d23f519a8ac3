// qpc: compiles a script source into a compiled unit (.QPU) next to it.
//   qpc SOURCE
// On an error prints "file:line:column: text" and exits with 1.
#include <cstdio>
#include <string>

#include "compiler/script_compiler.h"
#include "scriptlib/registration.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpc SOURCE\n");
    return 2;
  }
  BuiltinRegistrars registrars;
  registrars.helpers = &RegisterCompilerHelpers;
  registrars.routines = &RegisterSystemRoutines;
  registrars.variables = &RegisterSystemVariables;
  CompileOutput out;
  if (!CompileSource(argv[1], registrars, out)) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", argv[1], out.errors.Line(), out.errors.Column(),
                 out.errors.Text().c_str());
    return 1;
  }
  return 0;
}
