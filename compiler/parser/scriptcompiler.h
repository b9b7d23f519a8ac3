// The one-pass script compiler: reads a program's source and emits x86 code
// and the tables of a compiled unit as it parses.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/front/compileerrors.h"
#include "compiler/front/symbols.h"
#include "runtime/stores/qpuformat.h"

struct CompileOutput {
  // Input: where used units are looked for after the source's folder.
  std::string modulesFolder;
  // Input: the unit is the global variables' (MVARGLOB), whose data other
  // processes map and write.
  bool sharedGlobals = false;
  QpuUnit unit;
  // The bit-reference lines, written as the .REF file.
  std::vector<std::string> refLines;
  CompileErrorState errors;
  bool ok() const { return !errors.HasError(); }
};

// Compiles source text (Windows-1252) into out.unit. On an error out.errors
// holds the first one with its line and column, and the unit is unusable.
void CompileScriptText(const std::string& source, const BuiltinRegistrars& builtins,
                       CompileOutput& out, const std::string& sourceFolder = ".");

// The largest source read: no script comes near it.
inline constexpr uint64_t kMaxSourceBytes = 16u << 20;

// Compiles the file and writes its .QPU and .REF next to it. On an error no unit is
// left behind (a stale one is removed) and false is returned.
bool CompileSource(const std::string& sourcePath, const BuiltinRegistrars& builtins,
                   CompileOutput& out);

// Whether the source is the global variables' unit (out.sharedGlobals).
bool IsGlobalVariablesSource(const std::string& sourcePath);
// Writes the unit of a compile of the source's text (CompileScriptText) as
// CompileSource would: its .QPU and .REF next to the source. A text can so be
// compiled before it replaces the file, and a failed compile touches nothing.
// False with the error in out.errors.
bool WriteCompiledUnit(const std::string& sourcePath, CompileOutput& out);

// Where each argument of a call to a built-in travels (the compiler's side
// of the calling convention), for checks against the gate's side.
struct CallArgPlace {
  int8_t reg = -1;      // 0 EAX, 1 EDX, 2 ECX, -1 pushed
  uint16_t offset = 0;  // from the lowest pushed byte, when pushed
};
struct CallParamShape {
  CallArgPlace value, extra;
  bool twoSlots = false;
  uint8_t realBytes = 0;  // 12 for a value Real, 8 for a value Double
};
struct CallShape {
  std::vector<CallParamShape> params;
  bool hasStringResult = false;
  CallArgPlace stringResult;
  uint32_t popBytes = 0;
};
// params: (by value, type code) in declaration order.
CallShape PlanScriptCall(const std::vector<std::pair<bool, uint8_t>>& params, uint8_t resultType,
                         bool isFunction, bool stdcall = false);
