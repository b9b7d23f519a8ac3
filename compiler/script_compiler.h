// The one-pass script compiler: reads a program's source and emits x86 code
// and the tables of a compiled unit as it parses.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/compile_errors.h"
#include "compiler/symbols.h"
#include "runtime/qpu_format.h"

struct CompileOutput {
  QpuUnit unit;
  CompileErrorState errors;
  bool ok() const { return !errors.HasError(); }
};

// Compiles source text (Windows-1252) into out.unit. On an error out.errors
// holds the first one with its line and column, and the unit is unusable.
void CompileScriptText(const std::string& source, const BuiltinRegistrars& builtins,
                       CompileOutput& out);

// Compiles the file and writes its .QPU next to it. On an error no unit is
// left behind (a stale one is removed) and false is returned.
bool CompileSource(const std::string& sourcePath, const BuiltinRegistrars& builtins,
                   CompileOutput& out);
