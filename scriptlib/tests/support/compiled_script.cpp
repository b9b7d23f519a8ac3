/*
 * Writes the source into its own temporary folder as name.pas and compiles it with the system
 * registrars into name.QPU. Run then loads that file and runs its main block. Compile must come
 * first, with the same name. Address finds a variable of the loaded program by name; Int and Str
 * read it.
 */
#include "scriptlib/tests/support/compiled_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "compiler/parser/scriptcompiler.h"
#include "scriptlib/core/registration.h"
#include "scriptlib/tests/support/machine_code.h"

bool CompiledScript::Compile(const std::string& source, std::string& error, const std::string& name) {
  std::string path = folder + "/" + name + ".pas";
  // The temporary stream is flushed and closed at the end of this statement, before the compiler
  // opens the file.
  std::ofstream(path, std::ios::binary) << source;
  BuiltinRegistrars reg;
  reg.helpers = &RegisterCompilerHelpers;
  reg.routines = &RegisterSystemRoutines;
  reg.variables = &RegisterSystemVariables;
  CompileOutput out;
  if (CompileSource(path, reg, out)) return true;
  error = out.errors.Text();
  return false;
}

bool CompiledScript::Run(ScriptLoader& loader, std::string& error, const std::string& name) {
  std::string unit = folder + "/" + name + ".QPU";
  loader.LoadQpuFile(unit);
  // A load that set an error yields no program, and that error is returned.
  program = loader.LoaderLastError.empty() ? loader.FindProgram(unit) : nullptr;
  if (!program) {
    error = loader.LoaderLastError;
    return false;
  }
  // A unit, or a program without a main entry, counts as run without executing anything.
  if (program->UnitFlag || !program->MainEntry) return true;
  return loader.CallEntry(program->MainEntry, &error);
}

uint8_t* CompiledScript::Address(const std::string& name) const {
  if (program)
    for (const LoadedVariable& v : program->Variables)
      if (v.entry.name == name) return v.address;
  // An unknown name, or nothing loaded, records a test failure; Int then gives 0 and Str an empty
  // string.
  ADD_FAILURE() << "no variable " << name;
  return nullptr;
}

int32_t CompiledScript::Int(const std::string& name) const {
  int32_t x = 0;
  if (uint8_t* a = Address(name)) std::memcpy(&x, a, 4);
  return x;
}

std::string CompiledScript::Str(const std::string& name) const {
  const uint8_t* a = Address(name);
  // A String is stored as its length byte followed by the text.
  return a ? std::string(reinterpret_cast<const char*>(a + 1), a[0]) : std::string();
}
