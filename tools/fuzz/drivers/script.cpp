#include "compiler/script_compiler.h"
#include "scriptlib/registration.h"
#include "tools/fuzz/fuzz_driver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  BuiltinRegistrars registrars;
  registrars.helpers = &RegisterCompilerHelpers;
  registrars.routines = &RegisterSystemRoutines;
  registrars.variables = &RegisterSystemVariables;
  CompileOutput out;
  CompileScriptText(std::string(reinterpret_cast<const char*>(data), size), registrars, out, "/nonexistent");
}
