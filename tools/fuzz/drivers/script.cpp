/*
 * Compiles the input as script text, with the registrars for compiler helpers, system routines and
 * system variables set, into a fresh output.
 */
#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/registration.h"
#include "tools/fuzz/fuzzdriver.h"

void FuzzOne(const uint8_t* data, size_t size) {
  BuiltinRegistrars registrars;
  registrars.helpers = &RegisterCompilerHelpers;
  registrars.routines = &RegisterSystemRoutines;
  registrars.variables = &RegisterSystemVariables;
  CompileOutput out;
  CompileScriptText(std::string(reinterpret_cast<const char*>(data), size), registrars, out, "/nonexistent");
}
